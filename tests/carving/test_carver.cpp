#include "carving_job.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ketrun::carving {
namespace {

using testing::JobPiece;

const Tool v60{ToolKind::vbit, 60, 12.7};
const Tool v90{ToolKind::vbit, 90, 6};
const Tool flat3{ToolKind::flat, 60, 3};
const Tool ball4{ToolKind::ball, 60, 4};

constexpr double pitch = 0.05;
constexpr double dense_step = 0.002;

struct GrooveCase {
    const char* name;
    Tool tool;
    const char* program;  // off the grid's lattice, so no pixel sits exactly on a tool's rim
    double deepest;       // the lowest tip below Z 0, which some pixel must reach
    bool arcs = false;    // cut as chords within a hundredth of a pixel of the arcs
};

// Between its points a step apart (in 3D) the dense reference may miss the
// lowest the tool comes: by at most the step times the steepest slope of
// tool and path.
double sampling_error(const Tool& tool)
{
    const double slope = tool.kind == ToolKind::vbit ? 1 / std::tan(tool.angle * std::numbers::pi / 360) : 2.0;
    return (slope + 1) * dense_step / 2 + 2e-6;
}

std::vector<GrooveCase> groove_cases()
{
    return {
        {"v_groove", v60, "G0 X0.013 Y0.0071 Z1\nG1 Z-1 F100\nG1 X6.013\n", 1},
        {"v_groove_diagonal", v90, "G0 X1.013 Y1.0071 Z1\nG1 Z-0.6 F100\nG1 X5.013 Y4.0071\n", 0.6},
        {"v_polyline_crossing_itself", v60,
         "G0 X0.013 Y0.0071\nG1 Z-0.4 F100\nG1 X3.013 Y2.0071\nG1 X0.013 Y2.0071 Z-0.7\nG1 X3.013 Y0.0071\n", 0.7},
        {"v_ramp", v60, "G0 X0.013 Y0.0071\nG1 Z0 F100\nG1 X6.013 Z-1.2\n", 1.2},
        {"v_steeper_than_the_cone", v60, "G0 X0.013 Y0.0071\nG1 Z0 F100\nG1 X0.513 Z-1.5\nG1 X1.013 Z0\n", 1.5},
        {"v_through_the_top", v60, "G0 X0.013 Y0.0071\nG1 Z0.5 F100\nG1 X4.013 Z-0.5\nG1 X8.013 Z0.5\n", 0.5},
        {"v_deeper_than_the_cone", v90, "G0 X0.013 Y0.0071\nG1 Z-4 F100\nG1 X3.013\n", 4},
        {"flat_plunge", flat3, "G0 X1.013 Y1.0071 Z2\nG1 Z-0.5 F100\nG0 Z2\n", 0.5},
        {"flat_groove", flat3, "G0 X0.013 Y0.0071\nG1 Z-0.3 F100\nG1 X4.013 Y1.0071\n", 0.3},
        {"flat_ramp", flat3, "G0 X0.013 Y0.0071\nG1 Z-0.1 F100\nG1 X5.013 Z-0.9\n", 0.9},
        {"ball_plunge", ball4, "G0 X0.013 Y0.0071\nG1 Z-1 F100\n", 1},
        {"ball_groove", ball4, "G0 X0.013 Y0.0071\nG1 Z-1.5 F100\nG1 X6.013 Y2.0071\n", 1.5},
        {"ball_ramp", ball4, "G0 X0.013 Y0.0071\nG1 Z0 F100\nG1 X6.013 Z-2\n", 2},
        {"ball_deeper_than_its_radius", ball4, "G0 X0.013 Y0.0071\nG1 Z-3 F100\nG1 X2.013\n", 3},
        {"arc_groove", v60, "G0 X10.013 Y0.0071\nG1 Z-0.8 F100\nG3 X0.013 Y10.0071 I-10 J0\n", 0.8, true},
        {"arc_full_circle", flat3, "G0 X3.013 Y0.0071\nG1 Z-0.4 F100\nG2 X3.013 Y0.0071 I-3 J0\n", 0.4, true},
        {"arc_helix", ball4, "G0 X4.013 Y0.0071\nG1 Z0 F100\nG2 X-3.987 Y0.0071 Z-1.5 I-4 J0\n", 1.5, true},
        {"arc_in_the_zx_plane", v60, "G18\nG0 X0.013 Y0.0071 Z0\nG1 Z0 F100\nG3 X4.013 Z0 I2 K0\nG2 X8.013 Z0 I2 K0\n", 2, true},
        {"arc_in_the_yz_plane", ball4, "G19\nG0 X0.013 Y0.0071 Z0\nG1 Z0 F100\nG2 Y4.0071 Z0 J2 K0\nG3 Y8.0071 Z0 J2 K0\n", 2,
         true},
        {"inches", v60, "G20\nG0 X0.0013 Y0.00071\nG1 Z-0.03 F5\nG1 X0.2013 Y0.10071\n", 0.762},
    };
}

class Grooves : public ::testing::TestWithParam<GrooveCase> {};

// The carver's exact minimum against the dense stamping of the same moves,
// bracketed by the dense surfaces of the tool a little narrower and a little
// wider: a micrometre, or as far as the chords may stray from the arcs (which
// in the ZX and YZ planes is up or down as well as sideways).
TEST_P(Grooves, LieBetweenTheDenseReferencesOfANarrowerAndAWiderTool)
{
    const GrooveCase& c = GetParam();
    const std::vector<JobPiece> job = {{c.program, c.tool}};
    const DepthMap map = testing::carved(job, pitch);
    const double chords = c.arcs ? pitch / 100 : 0;
    const testing::DenseMap narrower = testing::dense_carved(job, map.grid(), dense_step, -1e-6 - chords);
    const testing::DenseMap wider = testing::dense_carved(job, map.grid(), dense_step, 1e-6 + chords);
    const double below = 1e-5 + chords, above = sampling_error(c.tool) + chords;
    int cut = 0;
    for (std::uint32_t row = 0; row < map.height(); ++row)
        for (std::uint32_t column = 0; column < map.width(); ++column) {
            const int x = static_cast<int>(column), y = static_cast<int>(row);
            const double ours = map.depth(column, row);
            ASSERT_GE(ours, narrower.at(x, y) - below) << "at " << map.grid().x_of(column) << ", " << map.grid().y_of(row);
            ASSERT_LE(ours, wider.at(x, y) + above) << "at " << map.grid().x_of(column) << ", " << map.grid().y_of(row);
            cut += ours > 0;
        }
    EXPECT_GT(cut, 100);
    // Some pixel lies within half a pixel's diagonal of the deepest point.
    EXPECT_LE(map.max_depth(), c.deepest + 1e-5);
    EXPECT_GE(map.max_depth(), c.deepest - 0.1);
}

INSTANTIATE_TEST_SUITE_P(Carver, Grooves, ::testing::ValuesIn(groove_cases()),
                         [](const ::testing::TestParamInfo<GrooveCase>& info) { return std::string(info.param.name); });

// A job of several pieces and tools, with arcs, over many bands of rows.
std::vector<JobPiece> busy_job()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 30), depth(-1.2, 0.3);
    const Tool tools[] = {v60, flat3, ball4};
    std::vector<JobPiece> job;
    for (const Tool& tool : tools) {
        std::string program = "G0 X" + std::to_string(at(random)) + " Y" + std::to_string(at(random)) + "\nG1 Z-0.2 F100\n";
        for (int i = 0; i < 40; ++i) {
            program += "G1 X" + std::to_string(at(random)) + " Y" + std::to_string(at(random)) + " Z" +
                       std::to_string(depth(random)) + "\n";
            if (i % 5 == 0)
                program += "G2 X" + std::to_string(at(random)) + " Y" + std::to_string(at(random)) + " R25\n";
        }
        job.push_back({program, tool});
    }
    return job;
}

bool same_depths(const DepthMap& a, const DepthMap& b)
{
    return a.depths().size() == b.depths().size() &&
           std::memcmp(a.depths().data(), b.depths().data(), a.depths().size_bytes()) == 0;
}

TEST(Carver, ThreadsShareTheRowsWithoutChangingAPixel)
{
    const std::vector<JobPiece> job = busy_job();
    const DepthMap one = testing::carved(job, 0.1, 1);
    ASSERT_GT(one.height(), 200u);
    ASSERT_GT(one.max_depth(), 1.0f);
    for (const unsigned threads : {2u, 3u, 4u, 64u})
        EXPECT_TRUE(same_depths(one, testing::carved(job, 0.1, threads))) << threads << " threads";
}

// A grid that sees only part of the job holds exactly that part of the
// bigger grid: nothing is lost or misplaced at the edges, nothing written
// beyond them.
TEST(Carver, AWindowOfTheGridHoldsThatPartOfTheWhole)
{
    const std::vector<JobPiece> job = busy_job();
    const CarvedMoves moves = testing::moves_of(job);
    const std::vector<Tool> tools = testing::tools_of(job);
    DepthMap whole(choose_grid(moves.cut_extent(tools), 0.1).grid);
    carve(moves, tools, whole, nullptr, 3);
    Grid part = whole.grid();
    const std::uint32_t left = 37, bottom = 53;
    part.origin_x = whole.grid().x_of(left);
    part.origin_y = whole.grid().y_of(bottom);
    part.width = 101;
    part.height = 77;
    DepthMap window(part);
    carve(moves, tools, window, nullptr, 2);
    for (std::uint32_t row = 0; row < part.height; ++row)
        for (std::uint32_t column = 0; column < part.width; ++column)
            ASSERT_EQ(window.depth(column, row), whole.depth(left + column, bottom + row)) << column << ", " << row;
}

struct GrownGridCase {
    const char* name;
    std::string program;
    Tool tool;
    double pitch;            // asked for; coarsened where a side would pass max_side
    std::uint32_t max_side;
};

// A flat tool's depth jumps at its rim, so a pixel centre on the rim is cut
// or left by the last bit of its rounding. A groove along Y 0 puts its rims
// on whole rows of centres (Y ±1.5 for the 3 mm tool).
std::vector<GrownGridCase> grown_grid_cases()
{
    // The fuzzer's finding: its first bytes chose a flat end mill of 3.25 mm
    // and 0.03 mm, coarsened to 0.037 mm at 160 pixels a side; the rest is the job.
    const std::string finding = testing::read_file(KETRUN_CARVING_CORPUS "/flat_rim_on_a_pixel_centre");
    const Tool flat325{ToolKind::flat, 1, 3.25};
    return {
        {"flat_rims_along_rows", "G0 X1 Y0\nG1 Z-0.5 F100\nG1 X3\n", flat3, 0.1, max_grid_side},
        {"flat_rim_found_by_the_fuzzer", finding.size() > 3 ? finding.substr(3) : "", flat325, 0.03, 160},
        {"v_rims_along_rows", "G0 X1 Y0\nG1 Z-0.5 F100\nG1 X3\n", v90, 0.1, max_grid_side},
        {"ball_rims_along_rows", "G0 X1 Y0\nG1 Z-0.5 F100\nG1 X3\n", ball4, 0.05, max_grid_side},
    };
}

void PrintTo(const GrownGridCase& c, std::ostream* out) { *out << c.name; }

class GrownGrids : public ::testing::TestWithParam<GrownGridCase> {};

// The same pitch over a bigger extent, as the preview's pictures and the
// command line's map differ: every pixel of the smaller grid has the same
// centre in the bigger one, so the same depth to the bit, and the margin
// beyond the cut extent stays untouched.
TEST_P(GrownGrids, GiveEachPixelTheSameDepth)
{
    const GrownGridCase& c = GetParam();
    const CarvedMoves moves = testing::moves_of({{c.program, c.tool}});
    const gcode::Bounds extent = moves.cut_extent(std::span(&c.tool, 1));
    ASSERT_FALSE(extent.empty());
    const Grid grid = choose_grid(extent, c.pitch, c.max_side, c.max_side).grid;
    constexpr std::uint32_t margin = 3;
    Grid grown = grid;
    grown.origin_x = grid.x_of(-static_cast<double>(margin));
    grown.origin_y = grid.y_of(-static_cast<double>(margin));
    grown.width += 2 * margin;
    grown.height += 2 * margin;
    DepthMap map(grid), around(grown);
    carve(moves, std::span(&c.tool, 1), map, nullptr, 2);
    carve(moves, std::span(&c.tool, 1), around, nullptr, 1);
    ASSERT_GT(map.max_depth(), 0.0f);
    for (std::uint32_t row = 0; row < grown.height; ++row)
        for (std::uint32_t column = 0; column < grown.width; ++column) {
            const bool inside = row >= margin && row < margin + grid.height && column >= margin && column < margin + grid.width;
            const float expected = inside ? map.depth(column - margin, row - margin) : 0.0f;
            ASSERT_EQ(around.depth(column, row), expected)
                << "pixel " << column << ", " << row << " of the grown grid, centred at " << grown.x_of(column) << ", "
                << grown.y_of(row);
        }
}

INSTANTIATE_TEST_SUITE_P(Carver, GrownGrids, ::testing::ValuesIn(grown_grid_cases()),
                         [](const ::testing::TestParamInfo<GrownGridCase>& info) { return std::string(info.param.name); });

TEST(Carver, OnlyLowersTheSurface)
{
    const std::vector<JobPiece> job = busy_job();
    const CarvedMoves moves = testing::moves_of(job);
    const std::vector<Tool> tools = testing::tools_of(job);
    DepthMap once(choose_grid(moves.cut_extent(tools), 0.2).grid);
    carve(moves, tools, once);
    DepthMap twice = once;
    carve(moves, tools, twice, nullptr, 2);
    EXPECT_TRUE(same_depths(once, twice));

    DepthMap deep(once.grid());
    for (std::uint32_t row = 0; row < deep.height(); ++row)
        std::ranges::fill(deep.row(row), 5.0f);
    carve(moves, tools, deep);
    EXPECT_EQ(deep.max_depth(), 5.0f);
    EXPECT_EQ(*std::ranges::min_element(deep.depths()), 5.0f);
}

TEST(Carver, PiecesBeyondTheToolsAreCutWithTheDefault)
{
    const std::vector<JobPiece> job = {{"G0 X0 Y0\nG1 Z-0.5 F100\nG1 X3\n", flat3},
                                       {"G0 X0 Y5\nG1 Z-0.5 F100\nG1 X3\n", default_tool()}};
    const CarvedMoves moves = testing::moves_of(job);
    const std::vector<Tool> both = testing::tools_of(job);
    DepthMap expected(choose_grid(moves.cut_extent(both), 0.1).grid);
    carve(moves, both, expected);
    DepthMap first_only(expected.grid());
    carve(moves, std::span(both).first(1), first_only);
    EXPECT_TRUE(same_depths(expected, first_only));
}

TEST(Carver, CancelledStopsAndSaysSo)
{
    const std::vector<JobPiece> job = busy_job();
    const CarvedMoves moves = testing::moves_of(job);
    const std::vector<Tool> tools = testing::tools_of(job);
    const std::atomic<bool> cancelled{true}, going{false};
    for (const unsigned threads : {1u, 4u}) {
        DepthMap map(choose_grid(moves.cut_extent(tools), 0.1).grid);
        EXPECT_FALSE(carve(moves, tools, map, &cancelled, threads));
        EXPECT_TRUE(carve(moves, tools, map, &going, threads));
        EXPECT_GT(map.max_depth(), 1.0f);
    }
}

TEST(Carver, MovesAboveTheTopOrOffTheGridLeaveItUntouched)
{
    const std::vector<JobPiece> job = {{"G0 X0 Y0 Z5\nG1 Z0 F100\nG1 X10 Y10\nG2 X20 Y0 I5 J-5 Z1\nG1 X-1000 Y-1000 Z-3\n", v60}};
    const CarvedMoves moves = testing::moves_of(job);
    const Tool tool = v60;
    DepthMap map(Grid{100, 100, 0.1, 50, 50});  // far from every move
    EXPECT_TRUE(carve(moves, std::span(&tool, 1), map));
    EXPECT_EQ(map.max_depth(), 0.0f);
}

}  // namespace
}  // namespace ketrun::carving
