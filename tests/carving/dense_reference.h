// The carved surface computed the slow, plain way, as the oracle of the
// carver: every feed move is walked in tiny steps (true arcs, not chords),
// and at each step the tool is stamped onto every pixel around it. Written
// apart from the carver: its own tool profiles, no minimisation.
#pragma once

#include "gcode/arc_geometry.h"
#include "gcode/job_reader.h"
#include "gcode/move.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ketrun::testing {

struct DenseTool {
    char shape = 'v';  // 'v', 'f' (flat) or 'b' (ball)
    double angle = 60, diameter = 12.7;
    // Moves the profile this far outwards (inwards when negative): the tool
    // that cuts at least (at most) as deep as the path moved that far
    // sideways would, for bounding a cut along chords instead of arcs.
    double slack = 0;

    double radius() const { return diameter / 2 + slack; }
    double height(double d) const { return profile(std::clamp(d - slack, 0.0, diameter / 2)); }
    // Beyond this distance the tool, its tip `depth` below the top, cuts nothing below it.
    double reach(double depth) const
    {
        if (depth <= 0)
            return 0;
        const double r = diameter / 2;
        double d = r;
        if (shape == 'v')
            d = std::min(r, depth * std::tan(angle / 2 * std::numbers::pi / 180));
        if (shape == 'b' && depth < r)
            d = std::sqrt(r * r - (r - depth) * (r - depth));
        return std::clamp(d + slack, 0.0, radius());
    }

private:
    double profile(double d) const
    {
        const double r = diameter / 2;
        if (shape == 'f')
            return 0;
        if (shape == 'b')
            return r - std::sqrt(std::max(0.0, r * r - d * d));
        return d / std::tan(angle / 2 * std::numbers::pi / 180);
    }
};

struct DenseMap {
    double origin_x = 0, origin_y = 0, pitch = 0.1;
    int width = 0, height = 0;
    std::vector<double> depth;  // row 0 lowest Y, mm below Z 0

    DenseMap(double ox, double oy, double p, int w, int h)
        : origin_x(ox), origin_y(oy), pitch(p), width(w), height(h), depth(static_cast<std::size_t>(w) * h, 0.0)
    {
    }
    double at(int column, int row) const { return depth[static_cast<std::size_t>(row) * width + column]; }

    void stamp(const DenseTool& tool, const gcode::Point& tip)
    {
        const double reach = tool.reach(-tip.z);
        if (reach <= 0)
            return;
        const int c0 = std::max(0, static_cast<int>(std::ceil((tip.x - reach - origin_x) / pitch)));
        const int c1 = std::min(width - 1, static_cast<int>(std::floor((tip.x + reach - origin_x) / pitch)));
        const int r0 = std::max(0, static_cast<int>(std::ceil((tip.y - reach - origin_y) / pitch)));
        const int r1 = std::min(height - 1, static_cast<int>(std::floor((tip.y + reach - origin_y) / pitch)));
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) {
                const double d = std::hypot(origin_x + column * pitch - tip.x, origin_y + row * pitch - tip.y);
                if (d <= tool.radius()) {
                    double& here = depth[static_cast<std::size_t>(row) * width + column];
                    here = std::max(here, -(tip.z + tool.height(d)));
                }
            }
    }
};

// Points every `step` mm or closer along a move, both ends included.
template <class Visit>
void walk_move(const gcode::Move& move, double step, Visit&& visit)
{
    if (move.kind == gcode::MoveKind::line) {
        if (move.new_path) {
            visit(move.end);
            return;
        }
        const double length = std::hypot(move.end.x - move.start.x, move.end.y - move.start.y, move.end.z - move.start.z);
        const long n = std::max(1L, static_cast<long>(std::ceil(length / step)));
        for (long i = 0; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            visit(gcode::Point{move.start.x + t * (move.end.x - move.start.x), move.start.y + t * (move.end.y - move.start.y),
                               move.start.z + t * (move.end.z - move.start.z)});
        }
        return;
    }
    // An arc: turned about its centre in its plane, the third axis moving evenly.
    double gcode::Point::*axes[3] = {&gcode::Point::x, &gcode::Point::y, &gcode::Point::z};
    if (move.plane == gcode::Plane::zx)
        axes[0] = &gcode::Point::z, axes[1] = &gcode::Point::x, axes[2] = &gcode::Point::y;
    if (move.plane == gcode::Plane::yz)
        axes[0] = &gcode::Point::y, axes[1] = &gcode::Point::z, axes[2] = &gcode::Point::x;
    const auto [a, b, n_axis] = axes;
    const double ra = move.start.*a - move.centre.*a, rb = move.start.*b - move.centre.*b;
    const double radius = std::hypot(ra, rb), first = std::atan2(rb, ra);
    const double sweep = gcode::arc_sweep(move) * (move.clockwise ? -1 : 1);
    const long n = std::max(1L, static_cast<long>(std::ceil(gcode::arc_length(move) / step)));
    for (long i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        gcode::Point p;
        p.*a = move.centre.*a + radius * std::cos(first + sweep * t);
        p.*b = move.centre.*b + radius * std::sin(first + sweep * t);
        p.*n_axis = move.start.*n_axis + t * (move.end.*n_axis - move.start.*n_axis);
        visit(p);
    }
}

// Stamps every feed move it hears of with its piece's tool.
class DenseCarver : public gcode::MoveSink {
public:
    DenseCarver(DenseMap& map, std::vector<DenseTool> tools, double step) : map_(map), tools_(std::move(tools)), step_(step) {}

    void move(const gcode::Move& move) override
    {
        if (move.kind != gcode::MoveKind::line && move.kind != gcode::MoveKind::arc)
            return;
        const DenseTool& tool = tools_.at(move.source.piece);
        walk_move(move, step_, [&](const gcode::Point& p) { map_.stamp(tool, p); });
    }

private:
    DenseMap& map_;
    std::vector<DenseTool> tools_;
    double step_;
};

}  // namespace ketrun::testing
