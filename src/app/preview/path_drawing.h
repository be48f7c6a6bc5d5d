// The job's paths as a camera sees them: cuts coloured by piece and shaded by
// depth, rapids dashed, arcs smooth at any scale.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/scene.h"
#include "app/preview/switches.h"

#include <QImage>

#include <functional>

namespace ketrun::preview {

// Draws into `image` (Format_RGB32 or Format_ARGB32_Premultiplied, the size
// of the camera's viewport). Consecutive segments shorter than a pixel are
// merged before they are drawn. `stop` is asked now and then whether to give
// up; returns false when it did.
bool draw_paths(QImage& image, const Scene& scene, const Camera& camera, const Switches& switches,
                const std::function<bool()>& stop = {});

}  // namespace ketrun::preview
