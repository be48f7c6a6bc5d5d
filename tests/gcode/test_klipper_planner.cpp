#include "gcode/job_reader.h"
#include "gcode/klipper_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

KlipperSettings machine(double max_accel = 1000, double cruise_ratio = 0.5)
{
    KlipperSettings s;
    s.max_velocity = 100;
    s.max_accel = max_accel;
    s.minimum_cruise_ratio = cruise_ratio;
    s.square_corner_velocity = 5;
    s.max_z_velocity = 10;
    s.max_z_accel = 100;
    return s;
}

TimeResult time_text(const std::string& text, const KlipperSettings& settings = machine())
{
    Job job;
    job.pieces.push_back({Slot::main, {}, text});
    KlipperPlanner planner(settings);
    read_job(job, planner);
    return planner.finish();
}

struct KlipperCase {
    const char* name;
    const char* text;
    KlipperSettings settings;
    double seconds;
};

class KlippersOwnFigures : public ::testing::TestWithParam<KlipperCase> {};

// Each figure is what Klipper's own host code (klippy's toolhead in batch
// mode) gives the same moves; the comments work them out by hand. The
// machine: 100 mm/s, 1000 mm/s², square_corner_velocity 5 mm/s, Z 10 mm/s
// and 100 mm/s².
TEST_P(KlippersOwnFigures, Time)
{
    const KlipperCase& c = GetParam();
    EXPECT_NEAR(time_text(c.text, c.settings).seconds, c.seconds, 1e-6) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, KlippersOwnFigures,
    ::testing::Values(
        // 0.1 s to 100 mm/s over 5 mm, 90 mm across, 0.1 s down.
        KlipperCase{"one_move", "G1 X100 F6000\n", machine(), 1.1},
        // Too short to cruise: a triangle to 100 mm/s at the full acceleration...
        KlipperCase{"short_move_without_cruise_ratio", "G1 X10 F6000\n", machine(1000, 0), 0.2},
        // ... but half of it must cruise: the peak is planned at half the
        // acceleration, v² = 10 mm × 500 mm/s², 2.5 mm up, 5 across, 2.5 down.
        KlipperCase{"short_move_cruises_half", "G1 X10 F6000\n", machine(), 3 * std::sqrt(5000.0) / 1000},
        // Z at 10 mm/s and 100 mm/s² whatever the feed.
        KlipperCase{"z_limits", "G1 Z-5 F6000\n", machine(), 0.6},
        // X3 Z-4: 5 mm, Z 4/5 of it: 12.5 mm/s and 125 mm/s² along the move.
        KlipperCase{"z_limits_along_the_move", "G1 X3 Z-4 F6000\n", machine(), 0.5},
        // A 90° corner at square_corner_velocity: each move 0.1 s up, 0.095 s
        // down to 5 mm/s, 90.0125 mm across.
        KlipperCase{"corner_90", "G1 X100 F6000\nG1 X100 Y100\n", machine(), 2.19025},
        // 45°: v² = sin(θ/2)/(1 - sin(θ/2)) × jd × a = 125.7, 11.2 mm/s.
        KlipperCase{"corner_45", "G1 X100 F6000\nG1 X170.7107 Y70.7107\n", machine(), 2.178835415},
        // 135°: v² = 18.9, 4.35 mm/s.
        KlipperCase{"corner_135", "G1 X100 F6000\nG1 X29.2893 Y70.7107\n", machine(), 2.194997187},
        // Back the way it came: a full stop.
        KlipperCase{"reversal", "G1 X100 F6000\nG1 X0\n", machine(), 2.2},
        // Straight on: no corner, one stretch.
        KlipperCase{"collinear", "G1 X10 F6000\nG1 X20\nG1 X30\nG1 X40\n", machine(), 0.5},
        // M400 waits for the moves: two stretches from rest to rest.
        KlipperCase{"m400", "G1 X100 F6000\nM400\nG1 X200\n", machine(), 2.2},
        KlipperCase{"dwell", "G1 X100 F6000\nG4 P0.5\nG1 X0\n", machine(), 2.7},
        // A circle of radius 10 at 10 mm/s, cut into 62 chords of the
        // [gcode_arcs] resolution (1 mm) and one to the end.
        KlipperCase{"circle", "G1 X10 Y0 F600\nG2 X10 Y0 I-10 J0\n", machine(), 7.293212006}),
    [](const ::testing::TestParamInfo<KlipperCase>& info) { return std::string(info.param.name); });

TEST(KlipperPlanner, JunctionDeviationFromSquareCornerVelocity)
{
    // jd = scv² (√2 - 1) / a: at a 90° corner the speed is scv itself.
    EXPECT_NEAR(klipper_junction_deviation(machine()), 25 * (std::sqrt(2.0) - 1) / 1000, 1e-15);
}

// A rapid moves at max_velocity: the fitting gives each G0 that speed.
TEST(KlipperPlanner, RapidsAtTheTopSpeed)
{
    EXPECT_NEAR(time_text("G0 X100\n").seconds, 1.1, 1e-9);
    EXPECT_NEAR(time_text("G0 Z-5\n").seconds, 0.6, 1e-9);
}

TEST(KlipperPlanner, PausesCountNoTimeAndStopTheMachine)
{
    const TimeResult r = time_text("G1 X100 F6000\nM0\nG1 X200\n");
    EXPECT_NEAR(r.seconds, 2.2, 1e-9);
    EXPECT_EQ(r.pauses, 1u);
}

// Stock Klipper has no spindle commands: nothing waits there.
TEST(KlipperPlanner, SpindleCommandsDontStopTheMachine)
{
    EXPECT_NEAR(time_text("G1 X50 F6000\nM3 S1000\nG1 X100\nM5\n").seconds, 1.1, 1e-9);
}

// Thousands of tiny segments in one direction never let the look-ahead
// flush early; the queue stays bounded and the time is the straight move's.
TEST(KlipperPlanner, LongRunsOfTinySegments)
{
    std::string program = "G1 F6000\n";
    for (int i = 1; i <= 100000; ++i)
        program += "G1 X" + std::to_string(i * 0.001) + "\n";
    EXPECT_NEAR(time_text(program).seconds, 1.1, 1e-3);
}

TEST(KlipperPlanner, StaysFiniteWhateverTheSettings)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (const double bad : {0.0, -1.0, nan, inf, 1e300}) {
        KlipperSettings s = machine();
        s.max_velocity = s.max_accel = s.square_corner_velocity = s.minimum_cruise_ratio = s.arc_resolution = bad;
        s.max_z_velocity = s.max_z_accel = bad;
        const TimeResult r = time_text("G1 X100 F6000\nG2 X100 Y0 I-50 J0\nG0 Z5\n", s);
        EXPECT_TRUE(std::isfinite(r.seconds)) << bad;
        EXPECT_GT(r.seconds, 0) << bad;
    }
}

TEST(KlipperPlanner, TellsEachMoveInOrder)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, "G1 X100 F6000\nG1 X100 Y100\nG4 P1\nG1 X0\n"});
    KlipperPlanner planner(machine());
    std::vector<std::uint64_t> told;
    double last_end = 0;
    planner.set_listener([&](std::uint64_t index, double start, double end) {
        told.push_back(index);
        EXPECT_LE(start, end);
        EXPECT_GE(start, last_end - 1e-12);
        last_end = end;
    });
    read_job(job, planner);
    const TimeResult r = planner.finish();
    EXPECT_EQ(told, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_NEAR(last_end, r.seconds, 1e-9);
}

}  // namespace
}  // namespace ketrun::gcode
