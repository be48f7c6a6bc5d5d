// The whole drawing of a job, as a function of the scene, the camera and the
// switches, onto any painter: what the tests look at pixel by pixel.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/scene.h"
#include "app/preview/switches.h"

class QPainter;

namespace ketrun::preview {

// Fills the camera's viewport with the background, then draws the box around
// the cuts, the paths over it and the marks over them.
void draw_preview(QPainter& painter, const Scene& scene, const Camera& camera, const Switches& switches);

}  // namespace ketrun::preview
