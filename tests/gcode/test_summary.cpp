/*
 * Runs short G-code programs through summarize_job and checks the bounds, lengths, time, feed
 * range, units, line counts, tool changes and early program ends it reports. One test instead
 * calls linearise_arc on a hand-built arc. Two parameterised suites each run one check over a
 * table of programs, for arcs and for units.
 */
#include "gcode/arc_geometry.h"
#include "gcode/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ketrun::gcode {
namespace {

// The order of the list is the order of the pieces, which the piece indexes and piece_lines of the
// summary follow.
Job job_of(std::initializer_list<std::pair<Slot, const char*>> pieces)
{
    Job job;
    for (const auto& [slot, text] : pieces)
        job.pieces.push_back({slot, {}, text});
    return job;
}

JobSummary summary_of(const char* program, double rapid_rate = default_rapid_rate)
{
    return summarize_job(job_of({{Slot::main, program}}), rapid_rate);
}

// A failed ASSERT leaves only this helper, not the calling test, and needs the helper to return
// void.
void expect_bounds(const Bounds& b, Point min, Point max)
{
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.min.x, min.x, 1e-9);
    EXPECT_NEAR(b.min.y, min.y, 1e-9);
    EXPECT_NEAR(b.min.z, min.z, 1e-9);
    EXPECT_NEAR(b.max.x, max.x, 1e-9);
    EXPECT_NEAR(b.max.y, max.y, 1e-9);
    EXPECT_NEAR(b.max.z, max.z, 1e-9);
}

struct ArcCase {
    const char* name;
    const char* program;  // starts at X10 Y0 Z0, radius 10 around the origin
    Point min, max;
    double sweep;         // in quarter turns
};

class ArcExtremes : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcExtremes, CutBoundsHoldTheArcsTrueExtremes)
{
    const ArcCase& c = GetParam();
    const JobSummary s = summary_of(c.program);
    // The end points alone would not do: three_quarters_cw runs from (10, 0) to (0, 10) but passes
    // (0, -10) and (-10, 0), so its minimum is -10 on both axes.
    expect_bounds(s.cut_bounds, c.min, c.max);
    EXPECT_NEAR(s.cut_length, 10 * c.sweep * std::numbers::pi / 2, 1e-9);
}

// I-10 puts the centre 10 mm left of the start, at the origin. The R10 case gives no centre:
// clockwise from X10 to X-10 leads through Y-10, so Y never exceeds 0.
INSTANTIATE_TEST_SUITE_P(
    Arcs, ArcExtremes,
    ::testing::Values(
        ArcCase{"quarter_ccw", "G0 X10\nG3 X0 Y10 I-10 F100\n", {0, 0, 0}, {10, 10, 0}, 1},
        ArcCase{"three_quarters_cw", "G0 X10\nG2 X0 Y10 I-10 F100\n", {-10, -10, 0}, {10, 10, 0}, 3},
        ArcCase{"full_circle", "G0 X10\nG2 X10 Y0 I-10 F100\n", {-10, -10, 0}, {10, 10, 0}, 4},
        ArcCase{"half_through_the_bottom", "G0 X10\nG2 X-10 Y0 R10 F100\n", {-10, -10, 0}, {10, 0, 0}, 2}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

TEST(ArcGeometry, LinearisedPointsStayOnTheArcAndWithinTolerance)
{
    Move arc;
    arc.kind = MoveKind::arc;
    arc.start = {10, 0, 0};
    arc.end = {0, 10, -3};  // a helix
    arc.centre = {0, 0, 0};
    const double tolerance = 0.01;
    Point previous = arc.start;
    int points = 0;
    linearise_arc(arc, tolerance, [&](const Point& p) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-9);
        // The chord's middle is within the tolerance of the arc.
        const double mid = std::hypot((p.x + previous.x) / 2, (p.y + previous.y) / 2);
        // The gap between chord and arc is widest at the chord's middle, so checking that one
        // point covers the whole chord. The 1e-12 allows for rounding.
        EXPECT_LE(10 - mid, tolerance + 1e-12);
        EXPECT_LE(p.z, previous.z);
        previous = p;
        ++points;
    });
    // The last point must equal the end exactly, without the rounding that a sine and cosine would
    // bring.
    EXPECT_EQ(previous, arc.end);
    EXPECT_GT(points, 10);  // a quarter turn at 0.01 mm on a radius of 10 needs about 12 chords
}

TEST(Summary, LengthsAndTimeAtTheirRates)
{
    const JobSummary s = summary_of("G21 G0 X0 Y10\nG1 Y0 F100\nG1 X10\nG93 G1 Y10 F2\nG4 P1.5\n", 1000);
    EXPECT_NEAR(s.rapid_length, 10, 1e-9);
    EXPECT_NEAR(s.cut_length, 30, 1e-9);
    // 10 mm of rapid at 1000 mm/min, 20 mm at 100 mm/min, 10 mm in inverse time (half a minute), a dwell.
    EXPECT_NEAR(s.time, 0.6 + 12 + 30 + 1.5, 1e-9);
    // Under G93 the F2 means two such moves a minute, not mm/min, so it stays out of the feed
    // range and both ends are 100.
    ASSERT_TRUE(s.feed.has_value());
    EXPECT_EQ(s.feed->min, 100);
    EXPECT_EQ(s.feed->max, 100);
    expect_bounds(s.bounds, {0, 0, 0}, {10, 10, 0});
    expect_bounds(s.cut_bounds, {0, 0, 0}, {10, 10, 0});
    EXPECT_EQ(s.lines, 5u);
}

TEST(Summary, RapidsAloneHaveNoCutBoundsOrFeed)
{
    const JobSummary s = summary_of("G0 X5 Z2\n");
    EXPECT_TRUE(s.cut_bounds.empty());
    EXPECT_FALSE(s.feed.has_value());
    // The origin, where the rapid starts, is not part of the bounds; only its end is.
    expect_bounds(s.bounds, {5, 0, 2}, {5, 0, 2});
}

TEST(Summary, ProgramEndsBeforeTheLastPieceAndToolChanges)
{
    const Job job = job_of({{Slot::main, "G0 X1\nM6 T1\nM2\n"},
                            {Slot::vclean, "G0 X2\nM30\n"},
                            {Slot::toolchange, "M400\nM6 T2\n"},
                            {Slot::clean, "G0 X3\nM2\n"}});
    const JobSummary s = summarize_job(job);
    ASSERT_EQ(s.program_ends_before_last_piece.size(), 2u);
    EXPECT_EQ(s.program_ends_before_last_piece[0].piece, 0u);
    EXPECT_EQ(s.program_ends_before_last_piece[0].line, 3u);
    EXPECT_EQ(s.program_ends_before_last_piece[1].piece, 1u);
    EXPECT_EQ(s.program_ends_before_last_piece[1].line, 2u);
    EXPECT_EQ(s.tool_changes, 2u);  // the M6 in MAIN and the block, whatever its code line holds
    EXPECT_EQ(s.piece_lines, (std::vector<std::uint64_t>{3, 2, 2, 2}));
    EXPECT_EQ(s.lines, 9u);
}

struct UnitsCase {
    const char* name;
    const char* main;
    const char* clean;
    JobUnits expected;
};

class SummaryUnits : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(SummaryUnits, AreTheUnitsTheMovesWereWrittenIn)
{
    const UnitsCase& c = GetParam();
    EXPECT_EQ(summarize_job(job_of({{Slot::main, c.main}, {Slot::clean, c.clean}})).units, c.expected);
}

// Units carry over between pieces and count where a move uses them: in switch_before_any_move no
// move follows the G20, so the job is mm, not mixed. With no move at all, the G20 still decides.
INSTANTIATE_TEST_SUITE_P(
    Jobs, SummaryUnits,
    ::testing::Values(UnitsCase{"none_given", "G0 X1\n", "G0 X2\n", JobUnits::mm},
                      UnitsCase{"inch_carries_over", "G20\nG0 X1\n", "G0 X2\n", JobUnits::inch},
                      UnitsCase{"switch_between_pieces", "G20\nG0 X1\n", "G21\nG0 X2\n", JobUnits::mixed},
                      UnitsCase{"switch_before_any_move", "G20\n", "G21\nG0 X2\n", JobUnits::mm},
                      UnitsCase{"inch_without_moves", "G20\n", "", JobUnits::inch}),
    [](const ::testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ketrun::gcode
