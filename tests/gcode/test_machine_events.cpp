// What the reader tells its consumers besides the moves: pauses, the
// spindle, commands that wait for the moves, probes (never cuts, touching
// where a G10 L20 after them sets the probed axis), and the summary's warning
// for a cut with the spindle off.
#include "gcode/machine_profile.h"
#include "gcode/recording_sink.h"
#include "gcode/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

// The events as short text, with the moves.
class EventSink : public testing::RecordingSink {
public:
    // Each override appends to the trace that the base class fills with the moves, so events and
    // moves stand in it in the order the reader told them.
    void pause(Source s) override { trace += testing::at(s) + " pause\n"; }
    void spindle(Spindle state, double speed, Source s) override
    {
        // Indexed by the numeric value of the state, so the order here must match the enumerators
        // of Spindle; a new state needs a name here too, or the index runs past the array.
        static constexpr const char* names[] = {"off", "cw", "ccw"};
        trace += testing::at(s) + " spindle " + names[static_cast<int>(state)] + " " + testing::fixed(speed) + "\n";
    }
    void synchronize(Source s) override { trace += testing::at(s) + " sync\n"; }
};

// Reads the program as the only piece of a job, so each expected line starts with piece 1, as in
// "1:4" for its fourth line. With the default pauses no firmware's own pause lines are set.
std::string events_of(const std::string& program, FirmwarePauses pauses = {})
{
    Job job;
    job.pieces.push_back({Slot::main, {}, program});
    job.pauses = pauses;
    EventSink sink;
    const JobReading reading = read_job(job, sink);
    // The warnings come back from read_job and are added only now, so in the trace they follow the
    // moves and events, whatever their line.
    sink.add_warnings(reading.warnings);
    return sink.trace;
}

struct EventCase {
    const char* name;
    std::string program;
    std::string events;
};

const std::vector<EventCase> event_cases = {
    {"pauses", "M0\nM1\nG0 X1 M0\n", "1:1 pause\n1:2 pause\n1:3 rapid 1.0000 0.0000 0.0000\n1:3 pause\n"},
    {"spindle_changes_only",
     "M3 S1000\nM3\nS1000\nS2000\nM4\nM5\nS500\nM3\n",
     "1:1 spindle cw 1000.0000\n1:4 spindle cw 2000.0000\n1:5 spindle ccw 2000.0000\n1:6 spindle off 2000.0000\n"
     "1:8 spindle cw 500.0000\n"},
    {"program_end_stops_the_spindle", "M3 S100\nM2\n", "1:1 spindle cw 100.0000\n1:2 spindle off 100.0000\n1:2 end\n"},
    {"waits", "M8\nM8\nM7\nM9\nM400\nG28.1\nG30.1\n", "1:1 sync\n1:3 sync\n1:4 sync\n1:5 sync\n1:6 sync\n1:7 sync\n"},
    {"probe_settled_by_the_set_position",
     "G21 G0 Z40\nG38.2 Z-20 F100\nG10 L20 P0 Z20\nG0 Z40\n",
     "1:1 mm\n1:1 rapid 0.0000 0.0000 40.0000\n1:2 probe 0.0000 0.0000 20.0000 f 100.0000\n1:3 sync\n"
     "1:4 rapid 0.0000 0.0000 40.0000\n"},
    {"probe_in_inches_settled_without_p", "G20 G0 Z1\nG38.3 Z-1 F4\nG10 L20 Z0.5\nG0 Z1\n",
     "1:1 inch\n1:1 rapid 0.0000 0.0000 25.4000\n1:2 probe 0.0000 0.0000 12.7000 f 101.6000\n1:3 sync\n"
     "1:4 rapid 0.0000 0.0000 25.4000\n"},
    {"probe_alone_reaches_its_target", "G38.2 X5 F50\nG0 Y1\n",
     "1:1 probe 5.0000 0.0000 0.0000 f 50.0000\n1:2 rapid 5.0000 1.0000 0.0000\n"},
    {"probe_at_the_end_of_the_job", "G38.2 Z-1 F50\n", "1:1 probe 0.0000 0.0000 -1.0000 f 50.0000\n"},
    {"set_position_in_another_system_leaves_the_coordinates", "G0 X1\nG10 L20 P2 X7\nG0 Y1\n",
     "1:1 rapid 1.0000 0.0000 0.0000\n1:2 sync\n1:3 rapid 1.0000 1.0000 0.0000\n"},
    {"set_position_moves_the_coordinates", "G0 X1\nG10 L20 P1 X7\nG0 Y1\n",
     "1:1 rapid 1.0000 0.0000 0.0000\n1:2 sync\n1:3 rapid 7.0000 1.0000 0.0000\n"},
    {"g10_refusals", "G10 L2 P1 X1\nG10 L20 P12 X1\nG38.2 Z-1\nG93 G38.2 Z-1 F1\n",
     "1:1 warning: G10 is read only as G10 L20 (set the current position); line skipped\n"
     "1:2 warning: the P word of G10 L20 must be a coordinate system from 0 to 9; line skipped\n"
     "1:3 warning: feed move with a feed rate of zero; line skipped\n"
     "1:4 warning: a probe move in inverse time (G93); line skipped\n"},
};

class MachineEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(MachineEvents, AreToldInOrder)
{
    // The whole text is compared, so an extra, missing or reordered event fails as well as a wrong
    // one.
    EXPECT_EQ(events_of(GetParam().program), GetParam().events);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MachineEvents, ::testing::ValuesIn(event_cases),
                         [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

// A profile's own pause is a pause, however LinuxCNC would read the line;
// another firmware's is a line that can't be read, as before.
struct FirmwarePauseCase {
    const char* profile;
    std::string program;
    std::string events;
};

// These two strings must stay above the table that joins them: globals in one source file are
// initialized in order of definition, and the table would otherwise read strings not yet
// constructed.
const std::string no_value_p = "warning: a letter without a value 'P'; line skipped\n";
const std::string no_value_c = "warning: a letter without a value 'C'; line skipped\n";

// A refused line is skipped whole: in the Klipper row "G0 X1 PAUSE" gives neither a move nor a
// pause. Smoothieware's M600 does pause after a move on its own line, and the move comes first.
// Marlin's free text is accepted only where M0 or M1 opens the line; after G4 P1 the C of "Change"
// is read as a word without a value.
const std::vector<FirmwarePauseCase> firmware_pause_cases = {
    {"klipper", "PAUSE\n  pause ;change the bit\nPAUSE X=1\nG0 X1 PAUSE\n",
     "1:1 pause\n1:2 pause\n1:3 " + no_value_p + "1:4 " + no_value_p},
    {"marlin", "M0 Change the tool\nM1 Resume when ready\nm00 Change\nG4 P1 M0 Change\n",
     "1:1 pause\n1:2 pause\n1:3 pause\n1:4 " + no_value_c},
    {"smoothieware", "M600\nG0 X1 M600\nM601\n",
     "1:1 pause\n1:2 rapid 1.0000 0.0000 0.0000\n1:2 pause\n1:3 warning: unknown code M601; line skipped\n"},
    {"reprapfirmware", "M226\nM600\n", "1:1 pause\n1:2 warning: unknown code M600; line skipped\n"},
    {"grbl", "M0 Change the tool\nPAUSE\nM600\n",
     "1:1 " + no_value_c + "1:2 " + no_value_p + "1:3 warning: unknown code M600; line skipped\n"},
    {"none", "PAUSE\nM226\n", "1:1 " + no_value_p + "1:2 warning: unknown code M226; line skipped\n"},
};

class FirmwarePauseLines : public ::testing::TestWithParam<FirmwarePauseCase> {};

TEST_P(FirmwarePauseLines, ArePausesOnlyForTheirFirmware)
{
    FirmwarePauses pauses;
    // No profile is called "none", so that row keeps the default pauses and shows the reading
    // without any firmware.
    if (const MachineProfile* p = find_machine_profile(GetParam().profile))
        pauses = p->firmware_pauses();
    EXPECT_EQ(events_of(GetParam().program, pauses), GetParam().events);
}

// The profile id serves as the test's name, so a profile can have only one row in the table.
INSTANTIATE_TEST_SUITE_P(Profiles, FirmwarePauseLines, ::testing::ValuesIn(firmware_pause_cases),
                         [](const ::testing::TestParamInfo<FirmwarePauseCase>& info) { return info.param.profile; });

// Each text becomes a piece of one job, in order; its place, counted from 1, is the first number
// in a warning's position.
JobSummary summary_of(const std::vector<std::string>& pieces)
{
    Job job;
    for (const std::string& text : pieces)
        job.pieces.push_back({Slot::main, {}, text});
    return summarize_job(job);
}

std::vector<std::string> warnings_of(const JobSummary& s)
{
    std::vector<std::string> texts;
    for (const Warning& w : s.warnings.kept())
        texts.push_back(testing::at(w.source) + " " + w.text);
    return texts;
}

const std::string spindle_off = "cuts below Z 0 with the spindle off (no M3 or M4 before it, or after M5)";

TEST(SpindleOff, IsAWarningOncePerPieceAtItsFirstCut)
{
    const JobSummary s = summary_of({"G0 Z1\nG1 X1 F10\nG1 Z-1\nG1 X2\n",  // no M3 yet: line 3
                                     "M3 S1000\nG1 Z-1 F10\nM5\nG1 X3\nG1 X4\n",  // after M5: line 4
                                     "M4\nG1 Z-2 F10\nM2\nG1 Z-3 F10\n"});  // after the program end: line 4
    EXPECT_EQ(warnings_of(s), (std::vector<std::string>{"1:3 " + spindle_off, "2:4 " + spindle_off, "3:4 " + spindle_off}));
}

// The arc runs from X-1 to X1 around the origin, so both ends lie at Z 0 and its lowest point at Z
// -1; looking at the ends alone would miss it.
TEST(SpindleOff, NoWarningForCutsAboveZeroOrWithTheSpindleOn)
{
    // Z 0 itself is not below zero, and the G0 to Z-5 is a rapid, not a cut; the only feed move
    // below zero comes after M3.
    EXPECT_TRUE(warnings_of(summary_of({"G1 X1 Z0 F10\nG0 Z-5\nM3\nG1 Z-1\n"})).empty());
    // An arc in the ZX plane that dips below zero between its ends.
    EXPECT_EQ(warnings_of(summary_of({"G18 G0 X-1 Z0\nG3 X1 Z0 I1 K0 F10\n"})),
              std::vector<std::string>{"1:2 " + spindle_off});
}

TEST(ProbeMoves, AreNoCuts)
{
    const JobSummary s = summary_of({"M3\nG0 Z10\nG1 Z-1 F60\nG0 Z10\nG38.2 Z-30 F60\nG10 L20 P0 Z5\n"});
    // Only the feed move from Z 10 to Z -1 counts, 11 mm; the probe's 5 mm are left out.
    EXPECT_DOUBLE_EQ(s.cut_length, 11.0);
    EXPECT_DOUBLE_EQ(s.cut_bounds.min.z, -1.0);
    EXPECT_DOUBLE_EQ(s.bounds.min.z, -1.0);  // the probe touched at Z 5
    // F60 is 1 mm/s, so the cut takes 11 s and the probe, from Z 10 to its touch at Z 5, takes 5
    // s. The rapids cover 10 mm up from Z 0 and 11 mm back from Z -1, 21 mm in all; the factor 60
    // turns minutes into seconds.
    EXPECT_DOUBLE_EQ(s.time, 11.0 + 5.0 + 21.0 / default_rapid_rate * 60);  // the probe at its feed
}

}  // namespace
}  // namespace ketrun::gcode
