#include "carving/carver.h"

#include "carving/tool_profiles.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

namespace ketrun::carving {
namespace {

using gcode::Point;

// Rows go to the workers in turn, this many at a time, so that each gets a
// share of every part of the job.
constexpr std::uint32_t band_rows = 16;
// Segments between two looks at the cancel flag.
constexpr unsigned segments_per_look = 1024;
// Shorter segments are stamped as a point at their lowest end.
constexpr double point_length2 = 1e-12;

// Which rows a worker owns.
struct Share {
    unsigned worker = 0, workers = 1;

    bool owns_band(std::uint32_t band) const noexcept { return band % workers == worker; }
};

// For each row, an x-interval holding every point the tool can cut below
// the top from the path's segment: the points within r(t) of the tip at t,
// r growing linearly from ra to rb. The tip's positions that reach the row
// are a range of t; the interval is theirs widened by their r. Cheaper than
// the exact slice, and the pixels it adds are turned away by the distance test.
class RowSpan {
public:
    RowSpan(const PathSegment& s, double ra, double rb)
        : ax_(s.ax), ay_(s.ay), ux_(s.ux), uy_(s.uy), ra_(ra), dr_(rb - ra)
    {
    }

    bool at(double y, double& low, double& high) const noexcept
    {
        // |y - ay - t uy| <= ra + t dr, as two bounds on t.
        const double dy = y - ay_;
        double from = 0, to = 1;
        if (!bound(uy_ + dr_, dy - ra_, from, to) || !bound(dr_ - uy_, -(ra_ + dy), from, to) || from > to)
            return false;
        const double x0 = ax_ + from * ux_, r0 = ra_ + from * dr_;
        const double x1 = ax_ + to * ux_, r1 = ra_ + to * dr_;
        low = std::min(x0 - r0, x1 - r1);
        high = std::max(x0 + r0, x1 + r1);
        return true;
    }

private:
    // Narrows [from, to] to the t with t * a >= b.
    static bool bound(double a, double b, double& from, double& to) noexcept
    {
        if (a > 0)
            from = std::max(from, b / a);
        else if (a < 0)
            to = std::min(to, b / a);
        else
            return b <= 0;
        return true;
    }

    double ax_, ay_, ux_, uy_, ra_, dr_;
};

// First and last of the `count` pixels along `axis` whose centres lie in
// [low, high], widened by a hair so that a centre on the bound is left to
// the exact test of the tool's reach; false when there are none. The bounds
// are rounded to lattice indices before the grid's own first index is taken
// off, so a pixel is in or out alike in every grid on the lattice.
bool index_range(double low, double high, const GridAxis& axis, double inverse_pitch, std::uint32_t count,
                 std::uint32_t& first, std::uint32_t& last)
{
    const double a = axis.index_at(low, inverse_pitch), b = axis.index_at(high, inverse_pitch);
    const double hair = 1e-9 * (1 + std::max(std::abs(a), std::abs(b)));
    const double from = std::ceil(a - hair) - axis.first, to = std::floor(b + hair) - axis.first;
    // Clamped before converting, which also turns NaN away.
    if (!(from <= to) || !(to >= 0) || !(from <= static_cast<double>(count) - 1))
        return false;
    first = static_cast<std::uint32_t>(std::max(from, 0.0));
    last = static_cast<std::uint32_t>(std::min(to, static_cast<double>(count) - 1));
    return true;
}

template <class Profile>
class Stamper final : public SegmentVisitor {
public:
    Stamper(const Tool& tool, DepthMap& map, Share share, const std::atomic<bool>* cancel)
        : profile_(tool), radius2_(tool.radius() * tool.radius()), map_(map), columns_(map.grid().columns()),
          rows_(map.grid().rows()), inverse_pitch_(1 / map.pitch()), share_(share), cancel_(cancel)
    {
    }

    // One segment of the tip's path; false once the carving is cancelled.
    bool operator()(const Point& a, const Point& b) override
    {
        if (cancel_ && ++segments_ % segments_per_look == 0 && cancel_->load(std::memory_order_relaxed))
            return false;
        const double lowest = std::min(a.z, b.z);
        if (!(lowest < 0))
            return true;
        double ra, rb;
        profile_.reach_along(-a.z, -b.z, ra, rb);
        const double reach = std::max(ra, rb);
        std::uint32_t first_row, last_row;
        if (!(reach > 0) || !index_range(std::min(a.y, b.y) - reach, std::max(a.y, b.y) + reach, rows_, inverse_pitch_,
                                         map_.height(), first_row, last_row))
            return true;
        const std::uint32_t first_band = first_row / band_rows, last_band = last_row / band_rows;
        if (first_band + share_.workers > last_band + 1 && !owns_any(first_band, last_band))
            return true;
        const PathSegment path(a.x, a.y, a.z, b.x, b.y, b.z);
        const bool point = path.length2 < point_length2;
        if (!point)
            profile_.prepare(path);
        const RowSpan span(path, ra, rb);
        for (std::uint32_t band = first_band; band <= last_band; ++band) {
            if (!share_.owns_band(band))
                continue;
            const std::uint32_t from = std::max(first_row, band * band_rows);
            const std::uint32_t to = std::min(last_row, band * band_rows + band_rows - 1);
            for (std::uint32_t row = from; row <= to; ++row)
                stamp_row(path, span, point, lowest, row);
        }
        return true;
    }

private:
    bool owns_any(std::uint32_t first_band, std::uint32_t last_band) const noexcept
    {
        for (std::uint32_t band = first_band; band <= last_band; ++band)
            if (share_.owns_band(band))
                return true;
        return false;
    }

    void stamp_row(const PathSegment& path, const RowSpan& span, bool point, double lowest, std::uint32_t row)
    {
        const double y = rows_.centre(row);
        double low, high;
        std::uint32_t first, last;
        if (!span.at(y, low, high) || !index_range(low, high, columns_, inverse_pitch_, map_.width(), first, last))
            return;
        const std::span<float> depths = map_.row(row);
        for (std::uint32_t column = first; column <= last; ++column) {
            const double room = -lowest - depths[column];
            if (!(room > 0))
                continue;
            const double x = columns_.centre(column);
            const double surface = point ? lowest_over_point(path, lowest, x, y) : lowest_over(path, x, y, room);
            if (-surface > depths[column])
                depths[column] = static_cast<float>(-surface);
        }
    }

    double lowest_over_point(const PathSegment& path, double lowest, double x, double y) const
    {
        const double d2 = (x - path.ax) * (x - path.ax) + (y - path.ay) * (y - path.ay);
        return d2 <= radius2_ ? lowest + profile_.height(d2) : 0;
    }

    // The lowest the tool's surface comes over (x, y) along the segment, or
    // 0 (untouched) when it can't come `room` below the segment's lowest tip.
    double lowest_over(const PathSegment& path, double x, double y, double room) const
    {
        const double wx = x - path.ax, wy = y - path.ay;
        const double cross = wx * path.uy - wy * path.ux;
        const double e2 = cross * cross * path.inverse_length2;
        const double tc = (wx * path.ux + wy * path.uy) * path.inverse_length2;
        // No nearer than the segment's closest point, which the profile must let cut `room` deep.
        const double beyond = tc - std::clamp(tc, 0.0, 1.0);
        if (e2 > radius2_ || !profile_.may_cut(e2 + beyond * beyond * path.length2, room))
            return 0;
        const double half = std::sqrt((radius2_ - e2) * path.inverse_length2);
        const double from = std::max(0.0, tc - half), to = std::min(1.0, tc + half);
        if (from > to)
            return 0;
        const double t = std::clamp(profile_.stationary(tc, e2), from, to);
        const double dx = wx - t * path.ux, dy = wy - t * path.uy;
        return path.az + t * path.dz + profile_.height(std::min(radius2_, dx * dx + dy * dy));
    }

    Profile profile_;
    double radius2_;
    DepthMap& map_;
    GridAxis columns_, rows_;
    double inverse_pitch_;
    Share share_;
    const std::atomic<bool>* cancel_;
    unsigned segments_ = 0;
};

template <class Profile>
bool stamp_run(const CutPaths& moves, std::size_t run, const Tool& tool, DepthMap& map, Share share,
               const std::atomic<bool>* cancel)
{
    Stamper<Profile> stamper(tool, map, share, cancel);
    return moves.visit_segments(run, map.pitch() * arc_chord_tolerance, stamper);
}

bool stamp_share(const CutPaths& moves, std::span<const Tool> piece_tools, DepthMap& map, Share share,
                 const std::atomic<bool>* cancel)
{
    for (std::size_t run = 0; run < moves.run_count(); ++run) {
        const std::uint32_t piece = moves.run_piece(run);
        const Tool tool = piece < piece_tools.size() ? piece_tools[piece] : default_tool();
        bool going = true;
        switch (tool.kind) {
        case ToolKind::vbit: going = stamp_run<VProfile>(moves, run, tool, map, share, cancel); break;
        case ToolKind::flat: going = stamp_run<FlatProfile>(moves, run, tool, map, share, cancel); break;
        case ToolKind::ball: going = stamp_run<BallProfile>(moves, run, tool, map, share, cancel); break;
        }
        if (!going)
            return false;
    }
    return !(cancel && cancel->load());
}

}  // namespace

bool carve(const CutPaths& moves, std::span<const Tool> piece_tools, DepthMap& grid, const std::atomic<bool>* cancel,
           unsigned threads)
{
    const std::uint32_t bands = (grid.height() + band_rows - 1) / band_rows;
    const unsigned workers = std::max(1u, std::min(threads, bands));
    if (workers == 1)
        return stamp_share(moves, piece_tools, grid, {0, 1}, cancel);
    std::vector<char> finished(workers, 0);
    std::vector<std::exception_ptr> failures(workers);
    {
        std::vector<std::jthread> pool;
        for (unsigned worker = 1; worker < workers; ++worker)
            pool.emplace_back([&, worker] {
                try {
                    finished[worker] = stamp_share(moves, piece_tools, grid, {worker, workers}, cancel);
                } catch (...) {
                    failures[worker] = std::current_exception();
                }
            });
        try {
            finished[0] = stamp_share(moves, piece_tools, grid, {0, workers}, cancel);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return std::ranges::all_of(finished, [](char done) { return done != 0; });
}

}  // namespace ketrun::carving
