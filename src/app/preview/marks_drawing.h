// What the preview draws over the paths: the program origin's axes, the box
// around the cuts with its size, and where the tool is changed.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/scene.h"

class QPainter;

namespace ketrun::preview {

void draw_marks(QPainter& painter, const Scene& scene, const Camera& camera);

}  // namespace ketrun::preview
