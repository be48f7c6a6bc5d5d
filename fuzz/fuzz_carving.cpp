// Feeds random bytes to the carver: the first byte picks the tool's shape
// and angle, the second its diameter, the third the resolution; the rest is
// a one-piece job. The job is carved on the grid its cut extent gives (at
// most 160 pixels a side, so big jobs are coarsened) and, with another
// number of threads, on that grid grown by a margin of pixels on every side:
// the two must agree inside and the margin stay untouched (nothing is cut
// outside the extent, nothing written outside a map), every depth finite and
// no deeper than the lowest tip. A map beyond the pixel cap must be refused.
// Jobs whose carving would take more than a budget of work are read but not
// carved (see carving_work).
#include "carving/carved_moves.h"
#include "carving/carver.h"
#include "carving/depth_map.h"
#include "gcode/job_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using namespace ketrun;
using namespace ketrun::carving;

constexpr std::uint32_t max_side = 160;
constexpr std::uint32_t margin = 3;
// Pixels looked at: carving both grids takes about a second in the
// sanitizers' build (the corpus's real jobs need under a tenth of it).
constexpr double work_budget = 5e6;

Tool tool_of(std::uint8_t shape, std::uint8_t size)
{
    Tool tool;
    tool.kind = static_cast<ToolKind>(shape % 3);
    tool.angle = 1 + (shape / 3) * (178.0 / 85);
    tool.diameter = 0.05 + size * 0.1;
    return tool;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The carving's work, up to a little past the budget: a pixel for each
// segment and each pixel within the tool's reach of a segment below the top.
// It grows with every pass over the same pixels, so a short line such as an
// arc of thousands of turns can ask for minutes of honest work; a timeout
// must mean a hang, not a long job.
double carving_work(const CarvedMoves& moves, const Tool& tool, const Grid& grid)
{
    const double reach = tool.radius() / grid.pitch;
    const double whole_grid = static_cast<double>(grid.width) * grid.height;
    double work = 0;
    auto count = [&](const gcode::Point& a, const gcode::Point& b) {
        work += 1;
        if (std::min(a.z, b.z) < 0) {
            const double length = std::hypot(b.x - a.x, b.y - a.y) / grid.pitch;
            work += std::min(whole_grid, (length + 2 * reach + 1) * (2 * reach + 1));
        }
        return work <= work_budget;
    };
    for (std::size_t run = 0; run < moves.run_count() && work <= work_budget; ++run)
        moves.for_each_segment(run, grid.pitch * arc_chord_tolerance, count);
    return work;
}

void check_refuses_huge_maps()
{
    try {
        DepthMap huge(Grid{0, 0, 0.1, max_grid_side + 1, max_grid_side});
    } catch (const std::length_error&) {
        return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    static const bool refused = (check_refuses_huge_maps(), true);
    (void)refused;
    const Tool tool = tool_of(data[0], data[1]);
    check(tool.valid());
    const double resolution = 0.01 * (1 + data[2]);
    gcode::Job job;
    job.pieces.push_back({gcode::Slot::main, {}, std::string(reinterpret_cast<const char*>(data) + 3, size - 3)});
    CarvedMoves moves;
    CarvedMovesCollector collector(moves);
    gcode::read_job(job, collector);

    const gcode::Bounds extent = moves.cut_extent(std::span(&tool, 1));
    const GridChoice choice = choose_grid(extent, resolution, max_side, max_side);
    const Grid& grid = choice.grid;
    check(grid.width >= 1 && grid.width <= max_side && grid.height >= 1 && grid.height <= max_side);
    check(choice.coarsened || grid.pitch == resolution);
    check(choose_grid(extent, resolution).grid.width <= max_grid_side);

    Grid grown = grid;
    grown.origin_x = grid.x_of(-static_cast<double>(margin));
    grown.origin_y = grid.y_of(-static_cast<double>(margin));
    grown.width += 2 * margin;
    grown.height += 2 * margin;
    if (carving_work(moves, tool, grown) > work_budget)
        return 0;

    DepthMap map(grid);
    check(carve(moves, std::span(&tool, 1), map, nullptr, 1 + data[0] % 3));
    DepthMap around(grown);
    check(carve(moves, std::span(&tool, 1), around, nullptr, 1));

    const double deepest = extent.empty() ? 0 : -extent.min.z;
    for (std::uint32_t row = 0; row < grown.height; ++row)
        for (std::uint32_t column = 0; column < grown.width; ++column) {
            const float depth = around.depth(column, row);
            check(std::isfinite(depth) && depth >= 0 && depth <= deepest + 1e-3 * (1 + deepest));
            const bool inside = row >= margin && row < margin + grid.height && column >= margin && column < margin + grid.width;
            if (!inside) {
                check(depth <= 1e-4 * (1 + deepest));
                continue;
            }
            const float same = map.depth(column - margin, row - margin);
            check(std::abs(same - depth) <= 1e-5 * (1 + deepest));
        }
    return 0;
}
