// The three tool shapes as the carver uses them: for a straight segment of
// the tip's path, where along it the cutting surface comes lowest over a
// point. Along a straight move z is linear in the move's parameter t and the
// distance d(t) from the point is convex, and every profile h(d) is
// non-decreasing and convex, so z(t) + h(d(t)) is convex where d <= radius:
// its one stationary point, clamped to that interval, is the exact minimum.
#pragma once

#include "carving/tool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ketrun::carving {

// A straight piece of the tip's path, from a to a + (ux, uy, dz), with what
// every pixel near it needs.
struct PathSegment {
    double ax, ay, az;
    double ux, uy, dz;
    double length2;           // ux² + uy²
    double length;
    double inverse_length2;

    PathSegment(double x0, double y0, double z0, double x1, double y1, double z1)
        : ax(x0), ay(y0), az(z0), ux(x1 - x0), uy(y1 - y0), dz(z1 - z0), length2(ux * ux + uy * uy),
          length(std::sqrt(length2)), inverse_length2(length2 > 0 ? 1 / length2 : 0)
    {
    }
};

// Each profile gives: height(d²); reach(depth) as Tool::reach; reach_along(
// depth at a, depth at b): the ends of a reach growing linearly along the
// segment and never short of the true reach; may_cut(e², room): whether at
// least `e` from the path the surface can come `room` below the segment's
// lowest tip; prepare(segment) once per segment; and stationary(tc, e²):
// the parameter where z + h is lowest, given the parameter tc of the point's
// foot on the path and its distance e from it.
class VProfile {
public:
    explicit VProfile(const Tool& tool)
        : slope_(1 / std::tan(tool.angle * std::numbers::pi / 360)), radius_(tool.radius())
    {
    }

    double height(double d2) const noexcept { return slope_ * std::sqrt(d2); }
    double reach(double depth) const noexcept { return std::min(radius_, depth / slope_); }
    // The cone's reach is linear in the depth until it meets the radius.
    void reach_along(double depth_a, double depth_b, double& ra, double& rb) const noexcept
    {
        ra = depth_a / slope_;
        rb = depth_b / slope_;
        if (std::max(ra, rb) > radius_)
            ra = rb = radius_;
    }
    bool may_cut(double e2, double room) const noexcept { return slope_ * slope_ * e2 < room * room; }
    void prepare(const PathSegment& s) noexcept
    {
        // With s the signed distance along the path from the foot,
        // dz/L + slope * s / sqrt(s² + e²) = 0: s = e * g / sqrt(1 - g²).
        const double g = -s.dz / (slope_ * s.length);
        if (std::abs(g) < 1) {
            along_ = g / std::sqrt(1 - g * g) / s.length;
            monotone_ = 0;
        } else
            monotone_ = s.dz < 0 ? 1 : -1;  // the cut deepens (or rises) faster than the cone
    }
    double stationary(double tc, double e2) const noexcept
    {
        if (monotone_ != 0)
            return monotone_ * std::numeric_limits<double>::infinity();
        return tc + along_ * std::sqrt(e2);
    }

private:
    double slope_;  // height per mm from the axis
    double radius_;
    double along_ = 0;
    int monotone_ = 0;
};

class FlatProfile {
public:
    explicit FlatProfile(const Tool& tool) : radius_(tool.radius()) {}

    double height(double) const noexcept { return 0; }
    double reach(double depth) const noexcept { return depth > 0 ? radius_ : 0; }
    void reach_along(double depth_a, double depth_b, double& ra, double& rb) const noexcept
    {
        ra = rb = reach(std::max(depth_a, depth_b));
    }
    bool may_cut(double, double room) const noexcept { return room > 0; }
    void prepare(const PathSegment& s) noexcept { lowest_end_ = s.dz < 0 ? 1 : -1; }
    double stationary(double, double) const noexcept { return lowest_end_ * std::numeric_limits<double>::infinity(); }

private:
    double radius_;
    int lowest_end_ = 1;
};

class BallProfile {
public:
    explicit BallProfile(const Tool& tool) : r_(tool.radius()) {}

    double height(double d2) const noexcept { return r_ - std::sqrt(std::max(0.0, r_ * r_ - d2)); }
    double reach(double depth) const noexcept
    {
        return depth >= r_ ? r_ : depth > 0 ? std::sqrt(depth * (2 * r_ - depth)) : 0;
    }
    void reach_along(double depth_a, double depth_b, double& ra, double& rb) const noexcept
    {
        ra = rb = reach(std::max(depth_a, depth_b));
    }
    bool may_cut(double e2, double room) const noexcept
    {
        // r - sqrt(r² - e²) < room
        return room >= r_ || r_ * r_ - e2 > (r_ - room) * (r_ - room);
    }
    void prepare(const PathSegment& s) noexcept
    {
        // With w² = r² - e² and m = -dz/L: s / sqrt(w² - s²) = m, so
        // s = w * m / sqrt(1 + m²).
        const double m = -s.dz / s.length;
        along_ = m / std::sqrt(1 + m * m) / s.length;
    }
    double stationary(double tc, double e2) const noexcept
    {
        return tc + along_ * std::sqrt(std::max(0.0, r_ * r_ - e2));
    }

private:
    double r_;
    double along_ = 0;
};

}  // namespace ketrun::carving
