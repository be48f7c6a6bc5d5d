/*
 * Computes the sweep, length, extremes and chord points of an arc in any of the three planes.
 * plane_frame maps the plane to coordinate indices, so the same formulas serve all of them, with
 * the normal axis carrying the helix. Radius and start angle come from the start point and the
 * centre, and arc_sweep settles how far the arc turns; the other functions build on these.
 */
#include "gcode/arc_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ketrun::gcode {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;


double start_angle(const Move& arc, const PlaneFrame& f)
{
    return std::atan2(coord(arc.start, f.b) - coord(arc.centre, f.b), coord(arc.start, f.a) - coord(arc.centre, f.a));
}

// The point at `angle` turned from the start (counter-clockwise positive),
// the helix's linear axis moved in proportion.
Point point_at(const Move& arc, const PlaneFrame& f, double radius, double start, double turned, double fraction)
{
    Point p;
    coord(p, f.a) = coord(arc.centre, f.a) + radius * std::cos(start + turned);
    coord(p, f.b) = coord(arc.centre, f.b) + radius * std::sin(start + turned);
    coord(p, f.normal) = coord(arc.start, f.normal) + (coord(arc.end, f.normal) - coord(arc.start, f.normal)) * fraction;
    return p;
}

}  // namespace

// The axes are ordered so that turning from a to b is counter-clockwise about the positive normal.
// That is why zx puts Z (2) before X (0); swapping them would reverse the arcs of that plane.
PlaneFrame plane_frame(Plane plane)
{
    switch (plane) {
    case Plane::zx: return {2, 0, 1};
    case Plane::yz: return {1, 2, 0};
    case Plane::xy: break;
    }
    return {0, 1, 2};
}

void Bounds::add(const Point& p) noexcept
{
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

void Bounds::add(const Bounds& b) noexcept
{
    // An empty box holds 1e300 and -1e300 as its corners; adding those would stretch this one over
    // everything.
    if (!b.empty()) {
        add(b.min);
        add(b.max);
    }
}

double arc_radius(const Move& arc)
{
    const PlaneFrame f = plane_frame(arc.plane);
    return std::hypot(coord(arc.start, f.a) - coord(arc.centre, f.a), coord(arc.start, f.b) - coord(arc.centre, f.b));
}

double arc_sweep(const Move& arc)
{
    const PlaneFrame f = plane_frame(arc.plane);
    const double a0 = start_angle(arc, f);
    const double a1 = std::atan2(coord(arc.end, f.b) - coord(arc.centre, f.b), coord(arc.end, f.a) - coord(arc.centre, f.a));
    double sweep = arc.clockwise ? a0 - a1 : a1 - a0;
    // The angles from atan2 jump at half a turn. Counter-clockwise from 170 to -170 degrees gives
    // -340, and one full turn more makes it the true 20.
    while (sweep < 0)
        sweep += two_pi;
    // Rounding can leave the ends of a full circle a hair apart, which would read as a sweep of
    // almost nothing, so ends within 1e-9 count as the same point.
    const bool closed = std::hypot(coord(arc.end, f.a) - coord(arc.start, f.a),
                                   coord(arc.end, f.b) - coord(arc.start, f.b)) < 1e-9;
    if (closed || sweep == 0)
        sweep = two_pi;
    return sweep + two_pi * arc.turns;
}

double arc_length(const Move& arc)
{
    const PlaneFrame f = plane_frame(arc.plane);
    const double planar = arc_radius(arc) * arc_sweep(arc);
    // Unrolled, a helix is the slope of a right triangle: a half circle of radius 10 is 31.42
    // long, and with a rise of 5 it is 31.81.
    return std::hypot(planar, coord(arc.end, f.normal) - coord(arc.start, f.normal));
}

void add_arc_bounds(const Move& arc, Bounds& bounds)
{
    bounds.add(arc.start);
    bounds.add(arc.end);
    const PlaneFrame f = plane_frame(arc.plane);
    const double radius = arc_radius(arc);
    const double start = start_angle(arc, f);
    const double sweep = arc_sweep(arc);
    // Each axis extreme lies at a multiple of a quarter turn.
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double angle = quarter * std::numbers::pi / 2;
        // How far the arc must turn from its start to reach this extreme, brought into one turn
        // below. Counter-clockwise from 45 degrees with a sweep of 90, the extreme at 90 is 45
        // away and counts; the one at 180 is 135 away and doesn't.
        double turned = arc.clockwise ? start - angle : angle - start;
        turned = std::fmod(turned, two_pi);
        if (turned < 0)
            turned += two_pi;
        if (turned <= sweep) {
            // The normal coordinate can stay the start's, as both ends, added above, already span
            // the helix's rise.
            Point p = arc.start;
            coord(p, f.a) = coord(arc.centre, f.a) + radius * std::cos(angle);
            coord(p, f.b) = coord(arc.centre, f.b) + radius * std::sin(angle);
            bounds.add(p);
        }
    }
}

void linearise_arc(const Move& arc, double tolerance, const std::function<void(const Point&)>& point)
{
    const PlaneFrame f = plane_frame(arc.plane);
    const double radius = arc_radius(arc);
    const double start = start_angle(arc, f);
    const double sweep = arc_sweep(arc);
    // A chord of angle s stays within r(1 - cos(s/2)) of the arc.
    double step = radius > tolerance ? 2 * std::acos(1 - tolerance / radius) : std::numbers::pi / 2;
    // Even a coarse tolerance gets at least eight chords to a circle. For radius 10 and tolerance
    // 0.001 the step is about 0.0283 radians, so a full circle takes 223 segments.
    step = std::clamp(step, 1e-4, std::numbers::pi / 4);
    const auto segments = static_cast<long>(std::min(std::ceil(sweep / step), 1e6));
    const double direction = arc.clockwise ? -1.0 : 1.0;
    for (long i = 1; i < segments; ++i) {
        const double fraction = static_cast<double>(i) / static_cast<double>(segments);
        point(point_at(arc, f, radius, start, direction * sweep * fraction, fraction));
    }
    // The given end, not a computed one, so the next move starts exactly where the chords stop.
    point(arc.end);
}

namespace {

// A coordinate as a float holds it. Through a volatile: GCC 12 at -O2 turns
// two or more neighbouring double-float-double conversions into none when it
// vectorises them.
double as_float(double v)
{
    const volatile float f = static_cast<float>(v);
    return f;
}

Point rounded(const Point& p) { return {as_float(p.x), as_float(p.y), as_float(p.z)}; }

}  // namespace

bool floats_keep_arc(const Move& arc)
{
    Move stored = arc;
    stored.start = rounded(arc.start);
    stored.end = rounded(arc.end);
    stored.centre = rounded(arc.centre);
    // Near X 100 neighbouring floats are about 0.0000076 apart, so ends 0.000001 apart can round
    // to one point. The stored arc would then sweep a full circle, far beyond the 0.001 radians
    // allowed here.
    return std::abs(arc_sweep(stored) - arc_sweep(arc)) <= 1e-3;
}

}  // namespace ketrun::gcode
