// What the preview draws beside the paths: the box around the cuts beneath
// them; over them the box's size, the program origin's axes and where the
// tool is changed.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/scene.h"

class QPainter;

namespace ketrun::preview {

void draw_bounds_box(QPainter& painter, const Scene& scene, const Camera& camera);
void draw_marks(QPainter& painter, const Scene& scene, const Camera& camera);

}  // namespace ketrun::preview
