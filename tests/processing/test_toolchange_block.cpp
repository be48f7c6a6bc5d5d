// The tool-change block a machine profile writes, for every profile, with
// and without a touch plate, in millimetre and inch jobs: the spindle stops
// before the first pause, the block moves in millimetres and leaves the job's
// units, the probe and the set position appear only where the firmware has
// them, its own check passes every line, and the reader finds the job's
// coordinates after the block as they were before it.
#include "gcode/job_reader.h"
#include "gcode/machine_check.h"
#include "gcode/recording_sink.h"
#include "processing/machine_run.h"
#include "support/native_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ketrun {
namespace {

struct BlockCase {
    std::string profile;
    double plate;
    bool inch;
};

std::string case_name(const ::testing::TestParamInfo<BlockCase>& info)
{
    return info.param.profile + (info.param.plate > 0 ? "_plate" : "_by_hand") + (info.param.inch ? "_inch" : "_mm");
}

std::vector<BlockCase> block_cases()
{
    std::vector<BlockCase> cases;
    for (const gcode::MachineProfile& p : gcode::machine_profiles())
        for (const double plate : {0.0, 20.0})
            for (const bool inch : {false, true})
                if (!inch || !p.fits_by(gcode::Fit::inch_to_mm))  // there the job is in millimetres by then
                    cases.push_back({std::string(p.id), plate, inch});
    return cases;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return lines.size();
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

class ToolChangeBlock : public ::testing::TestWithParam<BlockCase> {
protected:
    const gcode::MachineProfile& profile() const { return *gcode::find_machine_profile(GetParam().profile); }
    gcode::MachineBody body() const { return {gcode::default_toolchange_height, GetParam().plate, {}}; }
    std::string block() const
    {
        return testing::lf_text(machine_toolchange_block(profile(), profile().toolchange, ";", GetParam().inch, body()));
    }
    bool probes() const { return GetParam().plate > 0 && !profile().set_position.empty(); }
};

TEST_P(ToolChangeBlock, StopsTheSpindleBeforeThePauseAndRestoresTheUnits)
{
    const std::vector<std::string> lines = lines_of(block());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "; #####Tool change line added below here");
    const std::size_t pause = index_of(lines, std::string(profile().toolchange));
    ASSERT_LT(pause, lines.size());
    EXPECT_LT(index_of(lines, "M5"), pause);
    EXPECT_EQ(lines[pause - 1].rfind("; Tool change: fit the new tool", 0), 0u) << lines[pause - 1];
    EXPECT_EQ(index_of(lines, "G21") < lines.size(), GetParam().inch);
    if (GetParam().inch) {
        EXPECT_LT(index_of(lines, "G21"), index_of(lines, "G0 Z40 F300"));
        EXPECT_EQ(lines.back(), "G20");
    } else {
        EXPECT_FALSE(has_prefix(lines, "G20"));
        EXPECT_EQ(lines.back(), profile().toolchange);
    }
}

TEST_P(ToolChangeBlock, ProbesOnlyWhereTheFirmwareCan)
{
    const std::vector<std::string> lines = lines_of(block());
    EXPECT_EQ(has_prefix(lines, "G38.2 "), probes());
    EXPECT_EQ(has_prefix(lines, "G10 "), probes());
    if (!probes())
        return;
    EXPECT_EQ(index_of(lines, std::string(profile().set_position) + " Z20"), index_of(lines, "G38.2 Z-20 F100") + 1);
    // The second pause, for the plate's removal, after the probing.
    const std::size_t first = index_of(lines, std::string(profile().toolchange));
    const std::size_t second = index_of(lines, std::string(profile().toolchange), first + 1);
    ASSERT_LT(second, lines.size());
    EXPECT_EQ(lines[second - 1], "; Remove the touch plate, then resume");
    EXPECT_LT(first, index_of(lines, "G38.2 Z-20 F100"));
}

TEST_P(ToolChangeBlock, PassesTheFirmwaresOwnCheck)
{
    const std::string prefix = GetParam().inch ? "G20\n" : "G21\n";
    std::vector<std::string> problems;
    gcode::check_machine_text(profile(), prefix + block(), "block.gcode",
                              [&](const gcode::MachineProblem& p) {
                                  if (!p.note)
                                      problems.push_back(p.text);
                              });
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// The reader: the block rises to 40 mm and goes to X0 Y0; a probe touches the
// plate's top at its thickness, so the coordinates after the block are the job's.
TEST_P(ToolChangeBlock, LeavesTheJobsCoordinatesAsTheyWere)
{
    const std::string units = GetParam().inch ? "G20\n" : "G21\n";
    const std::string program = units + "G0 X1 Y1 Z0.5\n" + block() + "G0 Z0.1\n";
    const std::string trace = gcode::testing::read_text(program);
    std::vector<std::string> moves;
    for (const std::string& line : lines_of(trace))
        if (line.find(" rapid ") != std::string::npos || line.find(" probe ") != std::string::npos)
            moves.push_back(line.substr(line.find(' ') + 1));
    const std::string last_z = GetParam().inch ? "2.5400" : "0.1000";
    std::vector<std::string> expected{"rapid 0.0000 0.0000 40.0000"};
    if (probes())
        expected = {"rapid 0.0000 0.0000 40.0000", "probe 0.0000 0.0000 20.0000 f 100.0000", "rapid 0.0000 0.0000 21.0000",
                    "probe 0.0000 0.0000 20.0000 f 10.0000", "rapid 0.0000 0.0000 40.0000"};
    expected.push_back("rapid 0.0000 0.0000 " + last_z);
    ASSERT_GE(moves.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(moves.begin() + 2, moves.end()), expected) << trace;
    // The reader reads LinuxCNC's words: only a firmware's own pause (PAUSE, M600, M226) may puzzle it.
    const std::vector<std::string> program_lines = lines_of(program);
    for (const std::string& line : lines_of(trace)) {
        if (line.find(" warning: ") == std::string::npos)
            continue;
        const std::size_t number = std::stoul(line.substr(2));
        ASSERT_LE(number, program_lines.size());
        EXPECT_EQ(program_lines[number - 1], profile().toolchange) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ToolChangeBlock, ::testing::ValuesIn(block_cases()), case_name);

// The block for Grbl as a user reads it, with a 20 mm plate in an inch job.
TEST(ToolChangeBlockText, ForGrblWithATouchPlate)
{
    const gcode::MachineProfile& grbl = *gcode::find_machine_profile("grbl");
    EXPECT_EQ(testing::lf_text(machine_toolchange_block(grbl, "M0 (TOOL CHANGE)", ";", true, {40, 20, {}})),
              "; #####Tool change line added below here\n"
              "G4 P0\nG21\nG0 Z40 F300\nG0 X0 Y0 F500\nM5\nG4 P0\n"
              "; Tool change: fit the new tool, put the touch plate under it, then resume\nM0 (TOOL CHANGE)\n"
              "G38.2 Z-20 F100\nG10 L20 P0 Z20\nG0 Z21\nG38.2 Z19 F10\nG10 L20 P0 Z20\nG0 Z40\n"
              "; Remove the touch plate, then resume\nM0 (TOOL CHANGE)\n"
              "G20\n");
}

TEST(ToolChangeBlockText, SaysHowTheNewToolGetsItsZero)
{
    const gcode::MachineProfile* grbl = gcode::find_machine_profile("grbl");
    const gcode::MachineProfile* klipper = gcode::find_machine_profile("klipper");
    EXPECT_EQ(tool_zero_text(grbl, {40, 20, {}}), "re-zeroed on a 20 mm touch plate");
    EXPECT_EQ(tool_zero_text(grbl, {40, 0, {}}),
              "the new tool must be set to the old one's zero by hand; the machine can't be jogged while paused "
              "there (Grbl 1.1 holds the feed at M0)");
    EXPECT_EQ(tool_zero_text(klipper, {40, 20, {}}), "the new tool must be set to the old one's zero by hand");
    EXPECT_EQ(tool_zero_text(nullptr, {}), "the new tool must be set to the old one's zero by hand");
}

}  // namespace
}  // namespace ketrun
