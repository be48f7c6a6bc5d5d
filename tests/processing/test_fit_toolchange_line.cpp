// The tool-change line fitted to each profile: whatever the user typed, the
// line written passes the profile's own check and makes the machine wait
// where the firmware has a pause: the reader reads M0 as a pause as Grbl and
// LinuxCNC do, Klipper takes PAUSE as its command (klippy/gcode.py), Marlin
// M0 or M1 (with its message), Smoothieware and RepRapFirmware find their
// M600 and M226.
#include "gcode/machine_check.h"
#include "gcode/recording_sink.h"
#include "processing/fit_toolchange_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace ketrun {
namespace {

const gcode::MachineProfile& profile(std::string_view id) { return *gcode::find_machine_profile(id); }

const std::string factory = "M0 ==== TOOL CHANGE ====";

struct WrittenCase {
    const char* profile;
    std::string line;
    std::string written;
};

// What a user typed, and what each firmware gets.
const std::vector<WrittenCase> written_cases = {
    {"grbl", factory, "M0 ;==== TOOL CHANGE ===="},
    {"grbl", "M0 (TOOL CHANGE)", "M0 (TOOL CHANGE)"},
    {"grbl", "", "M0"},
    {"grbl", "M6 T2", "M0 ;M6 T2"},
    {"grbl", "M1 (optional stop: Grbl ignores it)", "M0 ;M1 (optional stop: Grbl ignores it)"},
    {"grbl", "m0 change bit", "m0 ;change bit"},
    {"grbl", "T2 M0 ====", "M0 ;T2 ===="},
    {"grbl", "PAUSE", "M0 ;PAUSE"},
    {"fluidnc", factory, "M0 ;==== TOOL CHANGE ===="},
    {"grblhal", factory, "M0 ;==== TOOL CHANGE ===="},
    {"klipper", factory, "PAUSE ;M0 ==== TOOL CHANGE ===="},
    {"klipper", "PAUSE", "PAUSE"},
    {"klipper", "pause ; new bit", "pause ; new bit"},
    {"klipper", "PAUSE ==== NEW BIT", "PAUSE ;PAUSE ==== NEW BIT"},
    {"klipper", "", "PAUSE"},
    // Marlin shows the text after M0 on its screen; ( ) it doesn't know.
    {"marlin", factory, factory},
    {"marlin", "M0 (TOOL CHANGE)", "M0 ;(TOOL CHANGE)"},
    {"marlin", "M1 Change the bit", "M1 Change the bit"},
    {"marlin", "PAUSE", "M0 ;PAUSE"},
    {"marlin", "G4 P1 M0", "M0 ;G4 P1 M0"},  // Marlin reads one command a line: M0 is a value of G4 there
    {"smoothieware", factory, "M600 ;M0 ==== TOOL CHANGE ===="},
    {"smoothieware", "M600", "M600"},
    {"reprapfirmware", "M0 (TOOL CHANGE)", "M226 ;M0 (TOOL CHANGE)"},
    {"linuxcnc", factory, "M0 ;==== TOOL CHANGE ===="},
    {"linuxcnc", "T2 M6", "M0 ;T2 M6"},
    {"linuxcnc", "T2 M6 M0 (new bit)", "T2 M6 M0 (new bit)"},
    // Characters the firmware acts on as they arrive, in its comments.
    {"grbl", "M0 (Fr\xC3\xA4ser? \xC3\x84)", "M0 (Fr\xC3\xA4ser   )"},
    {"grbl", "M6 (new bit!)", "M0 ;M6 (new bit )"},
    {"marlin", "M0 (Fr\xC3\xA4ser? \xC3\x84)", "M0 ;(Fr\xC3\xA4ser? \xC3\x84)"},
};

void PrintTo(const WrittenCase& c, std::ostream* out) { *out << c.profile << ": \"" << c.line << "\""; }

class WrittenLine : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenLine, IsWhatTheFirmwareReadsAndWaitsAt)
{
    EXPECT_EQ(fit_toolchange_line(profile(GetParam().profile), GetParam().line).written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Lines, WrittenLine, ::testing::ValuesIn(written_cases),
                         [](const ::testing::TestParamInfo<WrittenCase>& info) {
                             return std::string(info.param.profile) + "_" + std::to_string(info.index);
                         });

// The lines a user may type, for every profile.
const std::vector<std::string> typed = {factory, "", "M0 (TOOL CHANGE)", "M6 T2", "T2 M6", "M1", "m0 change bit",
                                        "M0 (Achtung! \xC3\x84nderung?)", "M0 \xC3\xA0 ~",
                                        "PAUSE", "pause", "M600", "M226", "M0 Change the tool", "Change the bit",
                                        "M0 ; a comment", "(Tool change) M0", "G4 P1 M0", "M0 M0", "M0 (a (b) c)",
                                        "#1 = 2", "M2", "   "};

// Klipper's command of a line, as klippy/gcode.py (_process_commands) takes it.
std::string klipper_command(std::string line)
{
    line = line.substr(0, line.find(';'));
    for (char& c : line)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::regex args("([A-Z_]+|[A-Z*])");
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), args); it != std::sregex_iterator(); ++it) {
        parts.push_back(line.substr(at, static_cast<std::size_t>(it->position()) - at));
        parts.push_back(it->str());
        at = static_cast<std::size_t>(it->position() + it->length());
    }
    parts.push_back(line.substr(at));
    const auto joined = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to && i < parts.size(); ++i)
            text += parts[i];
        const std::size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    return joined(0, 2) == "N" ? joined(3, 5) : joined(0, 3);
}

// The M codes of a line as the reader's lexer reads them, ten times the number.
std::vector<int> m_codes(const std::string& line)
{
    gcode::Block block;
    gcode::lex_line(line, block);
    std::vector<int> codes;
    for (const gcode::Word& w : block.words)
        if (w.letter == 'M' && !w.computed)
            codes.push_back(static_cast<int>(w.value * 10 + 0.5));
    return codes;
}

class PauseEvents : public gcode::testing::RecordingSink {
public:
    std::vector<std::uint32_t> lines;
    void pause(gcode::Source s) override { lines.push_back(s.line); }
};

// Marlin's command of a line (src/gcode/parser.cpp): the first letter and its
// number, after blanks and a line number; the rest may be M0's message.
std::string marlin_command(const std::string& line)
{
    std::size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line[at] == 'N')
        at = line.find_first_not_of(' ', line.find_first_not_of("0123456789", at + 1));
    if (at == std::string::npos)
        return {};
    const std::size_t end = line.find_first_not_of("0123456789", at + 1);
    std::string command = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    command[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])));
    return command;
}

// Whether the firmware waits at `line` (the second line of a program).
bool waits_at(const gcode::MachineProfile& p, const std::string& line)
{
    const std::string pause(p.pauses.front());
    if (pause == "PAUSE")
        return klipper_command(line) == "PAUSE";
    if (p.id == "marlin") {
        const std::string command = marlin_command(line);
        return command == "M0" || command == "M1";
    }
    if (pause == "M0") {
        gcode::Job job;
        job.pieces.push_back({gcode::Slot::main, {}, "G21\n" + line + "\n"});
        PauseEvents events;
        gcode::read_job(job, events);
        return events.lines == std::vector<std::uint32_t>{2};
    }
    const std::vector<int> codes = m_codes(line);
    return !codes.empty() && codes.front() == std::stoi(pause.substr(1)) * 10;
}

TEST(EveryTypedLine, PassesTheProfilesCheckAndMakesTheMachineWait)
{
    for (const gcode::MachineProfile& p : gcode::machine_profiles()) {
        for (const std::string& line : typed) {
            SCOPED_TRACE(std::string(p.name) + ": \"" + line + "\"");
            const std::string written = fit_toolchange_line(p, line).written;
            std::vector<std::string> problems;
            gcode::check_machine_text(p, "G21\n" + written + "\n", "job." + std::string(p.extension),
                                      [&](const gcode::MachineProblem& problem) {
                                          if (!problem.note)
                                              problems.push_back(problem.text);
                                      });
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_TRUE(waits_at(p, written)) << written;
        }
    }
}

TEST(ToolChangeLineEntries, SayWhatWasWrittenAndWhy)
{
    const auto entry = [](std::string_view id, std::string_view line) {
        FitCounts counts;
        counts.toolchange = fit_toolchange_line(profile(id), line).change;
        return fit_entries(profile(id).name, counts);
    };
    EXPECT_EQ(entry("grbl", factory),
              std::vector<std::string>{"Fitted for Grbl 1.1: the tool-change line \"M0 ==== TOOL CHANGE ====\" is "
                                       "written \"M0 ;==== TOOL CHANGE ====\": Grbl 1.1 reads M0 of it and can't read "
                                       "the rest, now a comment\n"});
    EXPECT_EQ(entry("klipper", "M0 (TOOL CHANGE)"),
              std::vector<std::string>{"Fitted for Klipper: the tool-change line \"M0 (TOOL CHANGE)\" is written "
                                       "\"PAUSE ;M0 (TOOL CHANGE)\": it holds no pause Klipper knows, so PAUSE comes "
                                       "first and the line is a comment\n"});
    EXPECT_EQ(entry("grbl", ""), std::vector<std::string>{"Fitted for Grbl 1.1: the tool-change line is empty: M0 is "
                                                          "written, so that the machine waits for the new tool\n"});
    EXPECT_TRUE(entry("grbl", "M0 (TOOL CHANGE)").empty());
}

}  // namespace
}  // namespace ketrun
