// One command a line: each command of a line on a line of its own, in the
// order LinuxCNC carries them out within a line, with its own words; read
// back, the lines make the same moves and events as the line did.
#include "processing/rewrite_cases.h"

#include "gcode/job_reader.h"

namespace ketrun::testing {
namespace {

// The moves and events a text makes, in order, without the lines they come
// from, and how many lines the reader couldn't read.
class Events : public gcode::MoveSink {
public:
    std::vector<std::string> seen;
    void move(const gcode::Move& m) override
    {
        seen.push_back("move " + std::to_string(static_cast<int>(m.kind)) + " " + std::to_string(m.end.x) + " " +
                       std::to_string(m.end.y) + " " + std::to_string(m.end.z) + " f " + std::to_string(m.feed));
    }
    void dwell(double s, gcode::Source) override { seen.push_back("dwell " + std::to_string(s)); }
    void tool_change(gcode::Source) override { seen.push_back("tool change"); }
    void program_end(gcode::Source) override { seen.push_back("end"); }
    void units(gcode::Units u, gcode::Source) override { seen.push_back(u == gcode::Units::mm ? "mm" : "inch"); }
    void pause(gcode::Source) override { seen.push_back("pause"); }
    void spindle(gcode::Spindle s, double speed, gcode::Source) override
    {
        seen.push_back("spindle " + std::to_string(static_cast<int>(s)) + " " + std::to_string(speed));
    }
    void synchronize(gcode::Source) override { seen.push_back("wait"); }
};

std::vector<std::string> events_of(const std::string& text)
{
    gcode::Job job;
    job.pieces.push_back({gcode::Slot::main, {}, text});
    Events events;
    const gcode::JobReading reading = gcode::read_job(job, events);
    events.seen.push_back(std::to_string(reading.warnings.total()) + " warnings");
    return events.seen;
}

struct SplitCase {
    const char* name;
    std::string input;
    std::string fitted;
};

class OneCommandALine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(OneCommandALine, InTheOrderTheyAreCarriedOut)
{
    const SplitCase& c = GetParam();
    for (const std::size_t block : {std::size_t{1}, std::size_t{1} << 18}) {
        MachineFitter fitter(only(profile("marlin"), gcode::Fit::one_command), ";");
        EXPECT_EQ(lf_text(fitter.fit_text(c.input, "MAIN", true, block)), c.fitted) << "blocks of " << block;
    }
    EXPECT_EQ(events_of(c.fitted), events_of(c.input));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OneCommandALine,
    ::testing::Values(
        // F-Engrave's preamble: the spindle, then the plane, then path control.
        SplitCase{"fengrave_preamble", "G17 G64 P0.001 M3 S3000\nG1 X1 F100\n", "M3 S3000\nG17\nG64 P0.001\nG1 X1 F100\n"},
        SplitCase{"units_distance_move", "G21 G90 G1 X100 F600\n", "G21\nG90\nG1 X100 F600\n"},
        SplitCase{"spindle_off_before_the_move", "M3 S1000\nG0 Z5 M5\n", "M3 S1000\nM5\nG0 Z5\n"},
        SplitCase{"dwell_after_the_spindle", "M3 S1000 G4 P2\n", "M3 S1000\nG4 P2\n"},
        SplitCase{"stop_last", "M3 S1000\nG0 X1 Y1 M2\n", "M3 S1000\nG0 X1 Y1\nM2\n"},
        SplitCase{"axes_of_a_position_setting", "G91 G92 X0 Y0\nG0 X1\n", "G91\nG92 X0 Y0\nG0 X1\n"},
        // Words without their code get the motion in force.
        SplitCase{"feed_without_a_move", "G0 X1\nG94 F100\nG1 X2\n", "G0 X1\nG94\nG0 F100\nG1 X2\n"},
        SplitCase{"axes_without_a_motion_code", "G1 X1 F10\nM8 X2\n", "G1 X1 F10\nM8\nG1 X2\n"},
        SplitCase{"comment_and_line_number", "N10 G21 G90 ;(set up)\n", "N10 G21\nG90 ;(set up)\n"},
        SplitCase{"g53_stays_with_its_move", "G90 G53 G0 Z0\n", "G90\nG53 G0 Z0\n"},
        SplitCase{"tool_with_its_change", "T2 M6\n", "T2 M6\n"},
        SplitCase{"one_command_stays", "G1 X1 Y2 F100\nM3 S500\n", "G1 X1 Y2 F100\nM3 S500\n"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(OneCommandALine, EntryCountsTheLines)
{
    MachineFitter fitter(profile("klipper"), ";");
    const std::string fitted = lf_text(fitter.fit_text("G21 G90\nG17 G64 P0.001 M3 S3000\nG0 X1\n", "MAIN", true));
    EXPECT_EQ(fitted, "G21\nG90\nM3 S3000\nG17\nG0 X1 F6000\n");  // Klipper drops G64 and its P
    const std::vector<std::string> entries = fit_entries("Klipper", fitter.counts());
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "Fitted for Klipper: wrote the commands of 2 lines one a line, in the order they are carried "
                        "out, as Klipper runs only the first command of a line\n"),
              entries.end());
}

}  // namespace
}  // namespace ketrun::testing
