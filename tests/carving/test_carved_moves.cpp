#include "carving_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrun::carving {
namespace {

using gcode::Point;

struct Segment {
    Point a, b;
};

std::vector<Segment> segments(const CarvedMoves& moves, std::size_t run, double tolerance = 0.01)
{
    std::vector<Segment> found;
    moves.for_each_segment(run, tolerance, [&](const Point& a, const Point& b) {
        found.push_back({a, b});
        return true;
    });
    return found;
}

const Tool v90{ToolKind::vbit, 90, 10};

TEST(CarvedMoves, KeepsOnlyFeedMovesThatGoBelowTheTop)
{
    const CarvedMoves moves = testing::moves_of({{"G0 X0 Y0 Z1\n"
                                                  "G1 X1 F100\n"             // above
                                                  "G1 Z0\n"                  // down to the top: still nothing cut
                                                  "G1 X2 Z-0.5\n"            // kept
                                                  "G1 X3\n"                  // kept, continues the path
                                                  "G38.2 Z-5\n"              // a probe never cuts
                                                  "G0 X5 Y5\n"
                                                  "G1 X6 Z-0.2\n"            // kept, a new path
                                                  "G3 X8 Y5 I1 J0 Z0.5\n"    // an arc starting below: kept
                                                  "G3 X10 Y5 I1 J0 Z1\n",    // above
                                                  v90}});
    EXPECT_EQ(moves.feed_moves(), 7u);
    EXPECT_EQ(moves.kept_moves(), 4u);
    ASSERT_EQ(moves.runs().size(), 1u);
    const std::vector<Segment> cut = segments(moves, 0, 0.001);
    ASSERT_GT(cut.size(), 5u);
    EXPECT_EQ(cut[0].a, (Point{1, 0, 0}));
    EXPECT_EQ(cut[0].b, (Point{2, 0, -0.5}));
    EXPECT_EQ(cut[1].a, cut[0].b);
    EXPECT_EQ(cut[1].b, (Point{3, 0, -0.5}));
    // The probe and the rapid lie between: a path starts again where the next cut does.
    EXPECT_EQ(cut[2].a, (Point{5, 5, -5}));
    EXPECT_EQ(cut[2].b, (Point{6, 5, -0.2f}));
    // The arc as chords from its start to its end, every point on its circle.
    EXPECT_EQ(cut[3].a, cut[2].b);
    EXPECT_EQ(cut.back().b, (Point{8, 5, 0.5}));
    for (std::size_t i = 3; i < cut.size(); ++i) {
        EXPECT_NEAR(std::hypot(cut[i].b.x - 7, cut[i].b.y - 5), 1, 1e-6);
        EXPECT_EQ(cut[i].a, cut[i - 1].b);
    }
    // A line: one record; a path's start: one; an arc: two.
    EXPECT_EQ(moves.size(), 1u + 2u + 1u + 1u + 2u);
}

TEST(CarvedMoves, EachPieceIsARunOfItsOwn)
{
    const CarvedMoves moves = testing::moves_of({{"G0 X0 Y0\nG1 Z-1 F100\nG1 X2\n", v90},
                                                 {"", v90},
                                                 {"G1 X4\n", v90}});  // carries on from where the piece before ended
    ASSERT_EQ(moves.runs().size(), 2u);
    EXPECT_EQ(moves.runs()[0].piece, 0u);
    EXPECT_EQ(moves.runs()[1].piece, 2u);
    const std::vector<Segment> second = segments(moves, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].a, (Point{2, 0, -1}));
    EXPECT_EQ(second[0].b, (Point{4, 0, -1}));
    EXPECT_TRUE(moves.piece_bounds(1).empty());
    EXPECT_TRUE(moves.piece_bounds(7).empty());
    EXPECT_EQ(moves.piece_bounds(2).min.x, 2);
}

TEST(CarvedMoves, ALineWhoseStartIsUnknownCutsWhereItEnds)
{
    const CarvedMoves moves = testing::moves_of({{"G28\nG1 X5 Y5 Z-1 F100\nG1 X6\n", v90}});
    const std::vector<Segment> cut = segments(moves, 0);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].a, (Point{5, 5, -1}));
    EXPECT_EQ(cut[0].b, (Point{5, 5, -1}));
    EXPECT_EQ(cut[1].b, (Point{6, 5, -1}));
}

TEST(CarvedMoves, MovesBeyondAnyMachineAreCountedAndLeftOut)
{
    const CarvedMoves moves = testing::moves_of({{"G0 X0 Y0\nG1 Z-1 F100\nG1 X2000000\nG1 X0 Y-1e7\nG1 X1 Y1\n", v90}});
    EXPECT_EQ(moves.feed_moves(), 4u);
    EXPECT_EQ(moves.far_moves(), 2u);
    EXPECT_EQ(moves.kept_moves(), 2u);
}

// Rounded to floats, the ends of this tiny arc meet: stored as an arc it
// would become a full circle.
TEST(CarvedMoves, AnArcThatFloatsWouldCloseIsKeptAsChords)
{
    const Tool flat{ToolKind::flat, 60, 1};
    const CarvedMoves moves = testing::moves_of({{"G0 X10 Y0.1\nG1 Z-1 F100\nG3 X10 Y0.100000002 I-10 J0\n", flat}});
    DepthMap map(Grid{-12, -12, 0.1, 241, 241});
    carve(moves, std::span(&flat, 1), map);
    EXPECT_EQ(map.depth(220, 121), 1.0f);  // at X10 Y0.1
    EXPECT_EQ(map.depth(20, 121), 0.0f);   // across the circle
    EXPECT_EQ(map.depth(120, 221), 0.0f);
}

// A path of moves whose coordinates floats can't hold exactly is still one
// path: one start, then a record a move.
TEST(CarvedMoves, APathIsOneStartAndARecordAMove)
{
    const CarvedMoves moves = testing::moves_of(
        {{"G20 G0 X0.1973 Y-0.0046\nG1 Z-0.018 F5\nG1 X0.1869 Y0.0058 Z-0.0180\nG1 X0.1765 Y0.0127 Z-0.03\n"
          "G2 X0.0207 Y0.0127 I-0.0779 J0\nG1 X0.0103 Y0.0058 Z-0.0180\n",
          v90}});
    EXPECT_EQ(moves.kept_moves(), 5u);
    EXPECT_EQ(moves.size(), 1u + 5u + 1u);
}

TEST(CarvedMoves, CutExtentGrowsEachPieceByItsToolsReach)
{
    const std::vector<testing::JobPiece> job = {{"G0 X0 Y0\nG1 Z-1 F100\nG1 X10\n", v90},
                                                {"G0 X20 Y20\nG1 Z-0.1 F100\nG1 Y25\n", Tool{ToolKind::flat, 60, 3}}};
    const CarvedMoves moves = testing::moves_of(job);
    const std::vector<Tool> tools = testing::tools_of(job);
    const gcode::Bounds extent = moves.cut_extent(tools);
    EXPECT_NEAR(extent.min.x, -1, 1e-12);  // a 90° V-bit 1 mm down reaches 1 mm out
    EXPECT_NEAR(extent.min.y, -1, 1e-12);
    EXPECT_NEAR(extent.max.x, 21.5, 1e-12);
    EXPECT_NEAR(extent.max.y, 26.5, 1e-12);
    EXPECT_NEAR(extent.min.z, -1, 1e-12);
    // Nothing cut, nothing to show.
    EXPECT_TRUE(testing::moves_of({{"G0 X0 Y0\nG1 X5 Z0 F100\n", v90}}).cut_extent(tools).empty());
}

}  // namespace
}  // namespace ketrun::carving
