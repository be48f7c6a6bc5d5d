// The figures the preview writes, in the job's own units.
#pragma once

#include "app/preview/camera.h"
#include "gcode/job.h"
#include "gcode/move.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace ketrun::preview {

// "MAIN", "V-CLEAN", ...
QString slot_text(gcode::Slot slot);
// A size: "150.000 mm", "5.9055 in".
QString size_text(double mm, gcode::Units units);
// A path's length: "1234.5 mm", "1234.57 m" from 10 m on, "48.60 in".
QString length_text(double mm, gcode::Units units);
// "h:mm:ss", rounded to the second.
QString duration_text(double seconds);
// The job point under the pointer, by the two axes the view shows:
// "X 12.345  Y 6.789 mm"; the isometric view reads the plane Z 0.
QString pointer_text(const Camera& camera, QPointF screen, gcode::Units units);
// The carved depth below Z 0 under the pointer: "depth 0.420 mm".
QString depth_text(double mm, gcode::Units units);
// When the tool passes a point: "at 0:41:07 of 1:52:30".
QString time_text(double seconds, double total);
// The warning for a program end (M2, M30) that stands before the job's last
// piece: where the machine stops and which pieces it never runs.
QString stop_text(const std::vector<gcode::Slot>& piece_slots, gcode::Source end);

}  // namespace ketrun::preview
