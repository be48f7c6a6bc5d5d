// Canned cycles written as the plain moves LinuxCNC makes of them, for
// firmware without cycles: re-read as that firmware reads it, the written
// file makes the same moves, dwells, spindle changes and stops as the
// original, and nothing of it fails the profile's check; where the firmware
// has cycles (grblHAL) they stay as written.
#include "processing/rewrite_cases.h"

#include "gcode/machine_check.h"

#include <regex>
#include <sstream>

namespace ketrun::testing {
namespace {

// What a text makes as `profile`'s firmware reads it, without the lines it
// comes from: moves, dwells, spindle changes and pauses, in order.
std::string steps(const std::string& program, const gcode::MachineProfile* profile)
{
    struct Steps : gcode::MoveSink {
        std::string text;
        void move(const gcode::Move& m) override
        {
            static constexpr const char* kinds[] = {"rapid", "line", "arc", "probe"};
            text += std::string(kinds[static_cast<int>(m.kind)]) + " " + gcode::testing::fixed(m.end.x) + " " +
                    gcode::testing::fixed(m.end.y) + " " + gcode::testing::fixed(m.end.z);
            if (m.kind != gcode::MoveKind::rapid)
                text += " f " + gcode::testing::fixed(m.feed);
            text += "\n";
        }
        void dwell(double seconds, gcode::Source) override { text += "dwell " + gcode::testing::fixed(seconds) + "\n"; }
        void spindle(gcode::Spindle s, double, gcode::Source) override
        {
            text += "spindle " + std::to_string(static_cast<int>(s)) + "\n";
        }
        void pause(gcode::Source) override { text += "pause\n"; }
    } sink;
    gcode::Job job;
    job.pieces.push_back({gcode::Slot::main, {}, program});
    if (profile) {
        job.pauses = profile->firmware_pauses();
        job.dwell_in_ms = profile->dwell_in_ms;
    }
    const gcode::JobReading reading = gcode::read_job(job, sink);
    for (const gcode::Warning& w : reading.warnings.kept())
        sink.text += "warning " + w.text + "\n";
    return sink.text;
}

// A drilling job as CAM writes it, in millimetres: spot (G81), dwell (G82),
// peck (G83) and chip-break (G73) cycles, G98 and G99, L repeats in G91.
const char* const drilling_mm =
    "G21 G17 G90 G94\nG0 X0 Y0 Z10\nF200 S1000 M3\n"
    "G99 G81 X10 Y10 Z-1 R1\nX20\nX30 Y20\n"
    "G98 G82 X40 Y5 Z-2 R2 P0.5\nX50\n"
    "G99 G83 X10 Y30 Z-7.3 R1 Q2\nG73 X20 Y30 Z-5 R1 Q1.5\n"
    "G80\nG0 Z5\nG91 G99 G81 X5 Y0 Z-4 R-3 L4\nG90 G80\nG0 Z10\nM5\n";
// The same in inches, Q and R converted where the firmware takes millimetres.
const char* const drilling_inch =
    "G20 G17 G90 G94\nG0 X0 Y0 Z0.5\nF8 S2000 M3\n"
    "G98 G83 X0.5 Y0.5 Z-0.4 R0.1 Q0.1\nG73 X1 Y0.5 Z-0.3 R0.05 Q0.07\n"
    "G91 G99 G81 X0.25 Y0 Z-0.2 R-0.4 L3\nG90 G82 X2 Y1 Z-0.1 R0.1 P0.25\nG80\nM5\n";
// Boring and tapping: the spindle stops and starts, G88 stops for the operator.
const char* const boring_mm =
    "G21 G90 F100 S500 M3\nG0 X0 Y0 Z5\nG84 X3 Y3 Z-2 R1\nG86 X6 Y3 Z-3 R1 P0.2\nG85 X9 Y3 Z-3 R1\n"
    "G89 X12 Y3 Z-3 R1 P0.3\nG88 X15 Y3 Z-3 R1 P0.1\nG80\nM5\n";

struct ProfileJob {
    const char* profile;
    const char* name;
    const char* program;
};

class CannedCycles : public ::testing::TestWithParam<ProfileJob> {};

TEST_P(CannedCycles, MakeTheOriginalsMovesAndPassTheCheck)
{
    const ProfileJob& c = GetParam();
    const gcode::MachineProfile& machine = profile(c.profile);
    MachineFitter fitter(machine, ";");
    const std::string fitted = lf_text(fitter.fit_text(c.program, "MAIN", true));
    EXPECT_EQ(steps(fitted, &machine), steps(c.program, nullptr)) << fitted;
    std::istringstream lines(fitted);
    for (std::string line; std::getline(lines, line);)  // every cycle code only in a comment
        EXPECT_TRUE(line.starts_with(";") || !std::regex_search(line, std::regex("G(73|8[1-9])\\b"))) << line;
    gcode::check_machine_text(machine, fitted, "job.gcode", [&](const gcode::MachineProblem& problem) {
        EXPECT_TRUE(problem.note) << problem.line << ": " << problem.text << "\n" << fitted;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, CannedCycles,
    ::testing::Values(ProfileJob{"grbl", "drilling_mm", drilling_mm}, ProfileJob{"grbl", "drilling_inch", drilling_inch},
                      ProfileJob{"grbl", "boring_mm", boring_mm}, ProfileJob{"fluidnc", "drilling_mm", drilling_mm},
                      ProfileJob{"marlin", "drilling_mm", drilling_mm},
                      ProfileJob{"marlin", "drilling_inch", drilling_inch}, ProfileJob{"marlin", "boring_mm", boring_mm},
                      ProfileJob{"klipper", "drilling_mm", drilling_mm},
                      ProfileJob{"klipper", "drilling_inch", drilling_inch},
                      ProfileJob{"klipper", "boring_mm", boring_mm},
                      ProfileJob{"smoothieware", "drilling_mm", drilling_mm},
                      ProfileJob{"reprapfirmware", "boring_mm", boring_mm}),
    [](const ::testing::TestParamInfo<ProfileJob>& info) {
        return std::string(info.param.profile) + "_" + info.param.name;
    });

// The lines a cycle line becomes, and its entry: G0 at the top speed where
// the profile gives rapids one, G4 in the firmware's unit, G90 and G91 around
// an incremental cycle, the line's other words before it.
TEST(CannedCycles, WrittenLinesAndEntry)
{
    const std::string program = "G0 X0 Y0 Z5\nF100\nS900 M3 G91 G82 X1 Z-2 R-4 P0.25\n";
    MachineFitter grbl(profile("grbl"), ";");
    EXPECT_EQ(lf_text(grbl.fit_text(program, "MAIN", true)),
              "G0 X0 Y0 Z5\nF100\n;S900 M3 G91 G82 X1 Z-2 R-4 P0.25\nS900 M3\n"
              "G0 X1.0000 Y0.0000 Z5.0000\nG0 X1.0000 Y0.0000 Z1.0000\nG1 X1.0000 Y0.0000 Z-1.0000 F100\n"
              "G4 P0.25\nG0 X1.0000 Y0.0000 Z1.0000\nG91\n");
    EXPECT_EQ(fit_entries("Grbl 1.1", grbl.counts()),
              std::vector<std::string>{"Fitted for Grbl 1.1: wrote 1 canned cycle line (G73, G81 to G89) as the moves "
                                       "LinuxCNC makes of them, as Grbl 1.1 has no canned cycles\n"});
    MachineFitter marlin(profile("marlin"), ";", 3000);
    const std::string fitted = lf_text(marlin.fit_text("G90 G0 Z5\nF100\nG82 X1 Z-2 R1 P0.25\n", "MAIN", true));
    EXPECT_NE(fitted.find("G0 X1.0000 Y0.0000 Z1.0000 F3000\n"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("G4 P250\n"), std::string::npos) << fitted;
}

// grblHAL runs canned cycles itself: they stay; a line the reader refuses
// stays too, for the check to name.
TEST(CannedCycles, StayWhereTheFirmwareHasThemOrTheLineIsRefused)
{
    MachineFitter grblhal(profile("grblhal"), ";");
    EXPECT_EQ(lf_text(grblhal.fit_text("F100\nG81 X1 Y1 Z-1 R1\n", "MAIN", true)), "F100\nG81 X1 Y1 Z-1 R1\n");
    MachineFitter grbl(profile("grbl"), ";");
    EXPECT_EQ(lf_text(grbl.fit_text("F100\nG81 X1 Y1 Z-1\n", "MAIN", true)), "F100\nG81 X1 Y1 Z-1\n");
}

// The summary of a job fitted for Marlin reads its G4 P as milliseconds, as
// Marlin does: a cycle's dwell of a quarter second stays a quarter second.
TEST(CannedCycles, DwellTimeAsTheFirmwareReadsIt)
{
    const gcode::MachineProfile& marlin = profile("marlin");
    EXPECT_EQ(steps("G4 P250\n", &marlin), "dwell 0.2500\n");
    EXPECT_EQ(steps("G4 P250\n", nullptr), "dwell 250.0000\n");
}

}  // namespace
}  // namespace ketrun::testing
