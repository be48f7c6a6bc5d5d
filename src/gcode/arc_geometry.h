// Arcs as the interpreter gives them: sweep, length, true extremes, and
// points along them for drawing at any tolerance.
#pragma once

#include "gcode/move.h"

#include <functional>

namespace ketrun::gcode {

struct Bounds {
    Point min{1e300, 1e300, 1e300};
    Point max{-1e300, -1e300, -1e300};

    bool empty() const noexcept { return min.x > max.x; }
    void add(const Point& p) noexcept;
    void add(const Bounds& b) noexcept;
};

// A plane's two axes (indices into a point: 0 X, 1 Y, 2 Z) and its normal.
struct PlaneFrame {
    int a, b, normal;
};
PlaneFrame plane_frame(Plane plane);

// The angle the arc turns through, in radians, always positive: a full
// circle (start == end) is 2π, plus 2π per extra turn.
double arc_sweep(const Move& arc);
double arc_radius(const Move& arc);
// The path's length, helix included.
double arc_length(const Move& arc);
// Adds the arc's start, end and every axis extreme it passes to `bounds`.
void add_arc_bounds(const Move& arc, Bounds& bounds);
// Whether the arc, its points rounded to floats as the compact stores keep
// them, still turns through the same angle: a tiny arc whose ends round
// apart or together could become a whole circle, or none.
bool floats_keep_arc(const Move& arc);
// The chord tolerance (mm) for an arc floats don't keep, stored as lines instead.
inline constexpr double float_arc_chord_tolerance = 0.001;
// Calls `point` with points along the arc, from just after its start to its
// end, so that the chords stay within `tolerance` mm of the arc.
void linearise_arc(const Move& arc, double tolerance, const std::function<void(const Point&)>& point);

}  // namespace ketrun::gcode
