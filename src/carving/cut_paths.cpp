/*
 * Hands an arc's chords to a visitor, each starting where the last ended; once it returns false,
 * later points are ignored.
 */
#include "carving/cut_paths.h"

#include "gcode/arc_geometry.h"

namespace ketrun::carving {

bool visit_arc_chords(const gcode::Move& arc, double tolerance, SegmentVisitor& segment)
{
    bool going = true;
    gcode::Point from = arc.start;
    gcode::linearise_arc(arc, tolerance, [&](const gcode::Point& to) {
        if (going)
            going = segment(from, to);
        from = to;
    });
    return going;
}

}  // namespace ketrun::carving
