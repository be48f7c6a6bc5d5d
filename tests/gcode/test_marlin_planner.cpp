// Marlin 2's planner: the corner speeds its junction deviation allows,
// worked out by hand, and the time of small jobs against Marlin's own code
// (bugfix-2.1.x, its default configuration, built for a PC on a virtual
// clock and fed as fast as it takes lines).
#include "gcode/job_reader.h"
#include "gcode/marlin_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ketrun::gcode {
namespace {

struct CornerCase {
    const char* name;
    MarlinCorner corner;
    double speed;  // mm/s, worked out by hand
};

class MarlinCorners : public ::testing::TestWithParam<CornerCase> {};

// Marlin's defaults: junction deviation 0.013 mm; X and Y 3000 mm/s², Z 100.
TEST_P(MarlinCorners, SpeedAsWorkedOut)
{
    const CornerCase& c = GetParam();
    const float speed = std::sqrt(marlin_junction_speed_sqr(c.corner, 0.013f, {3000, 3000, 100}));
    EXPECT_NEAR(speed, c.speed, c.speed * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, MarlinCorners,
    ::testing::Values(
        // √(3000 · 0.013 · sin 45° / (1 − sin 45°)) = √94.154
        CornerCase{"right_angle", {{1, 0, 0}, {0, 1, 0}, 3000, 10, 50, 50}, 9.70332},
        // From X into Z: the change of direction (−1, 0, 1)/√2 holds the
        // acceleration to Z's 100/0.7071 = 141.42 mm/s²: √(141.42 · 0.013 · 2.4142)
        CornerCase{"right_angle_into_z", {{1, 0, 0}, {0, 0, 1}, 3000, 10, 50, 50}, 2.10677},
        // Straight on: the corner allows any speed, the slower block's holds.
        CornerCase{"straight_on", {{1, 0, 0}, {1, 0, 0}, 3000, 10, 50, 40}, 40},
        // Back the way it came: Marlin's least planner speed.
        CornerCase{"reversal", {{1, 0, 0}, {-1, 0, 0}, 3000, 10, 50, 50}, 0.05},
        // A 0.5 mm block turning 10°: the circle allows √10210 = 101 mm/s,
        // the curve the short block stands for 0.5 · 3000 / θ, θ from
        // Marlin's table: 0.98481 · −6.69650 + 6.77020 = 0.175441 rad.
        CornerCase{"short_block_at_a_shallow_turn",
                   {{1, 0, 0}, {0.98480775f, 0.17364818f, 0}, 3000, 0.5f, 200, 200}, 92.4657},
        // The same turn with a long block: the circle's own limit.
        CornerCase{"long_block_at_a_shallow_turn",
                   {{1, 0, 0}, {0.98480775f, 0.17364818f, 0}, 3000, 5, 200, 200}, 101.044},
        // Within an arc of radius 10: √(3000 · 10) whatever the angle.
        CornerCase{"within_an_arc", {{1, 0, 0}, {0.99619470f, 0.08715574f, 0}, 3000, 0.87f, 200, 200, 10}, 173.205}),
    [](const ::testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

MarlinSettings router()
{
    MarlinSettings s;
    s.steps_per_mm = {100, 100, 400};
    s.max_feedrate = {50, 50, 10};
    s.max_acceleration = {500, 500, 100};
    s.print_acceleration = s.travel_acceleration = 500;
    s.junction_deviation = 0.02;
    return s;
}

MarlinSettings with_jerk(MarlinSettings s)
{
    s.jerk = std::array<double, 3>{10, 10, 0.3};
    return s;
}

double time_text(const std::string& text, const MarlinSettings& settings)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, text});
    MarlinPlanner planner(settings);
    read_job(job, planner);
    return planner.finish().seconds;
}

std::string repeated(const std::string& line_with_n, int count, double step)
{
    std::string text = "G21 G90\nG1 F3000\n";
    for (int i = 1; i <= count; ++i) {
        std::string line = line_with_n;
        line.replace(line.find('#'), 1, std::to_string(i * step));
        text += line + "\n";
    }
    return text;
}

struct JobCase {
    const char* name;
    std::string text;
    MarlinSettings settings;
    double seconds;  // Marlin's own
};

class MarlinsOwnFigures : public ::testing::TestWithParam<JobCase> {};

// Marlin's stepper waits up to 1 ms for its idle tick before a block after
// the ring ran empty; its phase is the machine's chance and isn't modelled.
TEST_P(MarlinsOwnFigures, WithinItsIdleTick)
{
    const JobCase& c = GetParam();
    EXPECT_NEAR(time_text(c.text, c.settings), c.seconds, 0.0012) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, MarlinsOwnFigures,
    ::testing::Values(
        // A trapezoid from Marlin's least step rate (120 steps/s), its first
        // step a whole 8.3 ms; alone in the ring, it waits 0.1 s first.
        JobCase{"one_move_waits_for_more", "G1 X100 F3000\n", {}, 2.114579},
        JobCase{"one_move_router", "G1 X100 F3000\n", router(), 2.187473},
        // 100 blocks of 1 mm at 20 ms each: no wait, no slowing down.
        JobCase{"hundred_segments", repeated("G1 X#", 100, 1), {}, 2.015579},
        // 10 ms blocks: the 3rd to 8th slowed towards 20 ms while the ring fills.
        JobCase{"short_segments_slowed", repeated("G1 X#", 200, 0.5), {}, 2.049891},
        // Corners at 9.70 mm/s (router: 4.91), or at the jerk's 10 mm/s.
        JobCase{"square", "G1 X10 F3000\nG1 Y10\nG1 X0\nG1 Y0\n", {}, 0.844406},
        JobCase{"square_router", "G1 X10 F3000\nG1 Y10\nG1 X0\nG1 Y0\n", router(), 1.121151},
        JobCase{"square_classic_jerk", "G1 X10 F3000\nG1 Y10\nG1 X0\nG1 Y0\n", with_jerk({}), 0.844162},
        // 72 segments of 0.873 mm, the 3rd to 8th slowed.
        JobCase{"full_circle", "G1 F3000\nG2 X0 Y0 I10 J0\n", {}, 1.279977},
        // Each move alone waits 0.1 s; the dwell waits for the moves.
        JobCase{"moves_around_a_dwell", "G1 X10 F3000\nG4 P0.5\nG1 X0\nM400\n", {}, 1.128157}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// Every move is told to a listener, in order, within the job's time.
TEST(MarlinPlanner, TellsEachMoveInOrder)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, "G1 X10 F3000\nG2 X20 Y0 I5 J0\nG0 Z5\nG4 P1\nG1 X0\n"});
    MarlinPlanner planner({});
    std::vector<std::uint64_t> moves;
    double last_end = 0;
    planner.set_listener([&](std::uint64_t move, double start, double end) {
        moves.push_back(move);
        EXPECT_LE(last_end, start + 1e-9);
        EXPECT_LE(start, end);
        last_end = end;
    });
    read_job(job, planner);
    const TimeResult result = planner.finish();
    EXPECT_EQ(moves, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_LE(last_end, result.seconds + 1e-9);
    EXPECT_GT(result.seconds, 1.0);
}

// Settings no machine has still give a finite time.
TEST(MarlinPlanner, HostileSettingsStayFinite)
{
    MarlinSettings s;
    s.steps_per_mm = {0, -5, 1e300};
    s.max_feedrate = {0, 1e300, -1};
    s.max_acceleration = {0, 0, 0};
    s.travel_acceleration = 0;
    s.min_segment_time_us = 1e300;
    const double seconds = time_text("G1 X10 Y10 Z10 F100\nG2 X0 Y0 I-5 J-5\nG0 X1e6\n", s);
    EXPECT_TRUE(std::isfinite(seconds));
    EXPECT_GE(seconds, 0);
}

}  // namespace
}  // namespace ketrun::gcode
