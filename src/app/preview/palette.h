// The preview's colours: one per piece, shaded by depth, and those of the
// marks drawn over the job.
#pragma once

#include "gcode/job.h"

#include <QColor>

namespace ketrun::preview {

// The legend's colour of a piece: MAIN, V-CLEAN and CLEAN each their own,
// the others gray.
QColor piece_colour(gcode::Slot slot);
// A cut of `slot` at `depth` (0 the shallowest, 1 the deepest): lighter
// near the top, darker below; the legend's colour half way.
QRgb cut_colour(gcode::Slot slot, double depth);

inline const QColor background_colour{255, 255, 255};
inline const QColor rapid_colour{224, 128, 0};
inline const QColor bounds_colour{112, 112, 112};
inline const QColor tool_change_colour{142, 68, 173};
inline const QColor x_axis_colour{210, 40, 40};
inline const QColor y_axis_colour{40, 150, 40};
inline const QColor z_axis_colour{40, 80, 210};

}  // namespace ketrun::preview
