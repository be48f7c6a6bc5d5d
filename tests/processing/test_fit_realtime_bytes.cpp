// Characters a firmware acts on the moment they arrive, even in a comment:
// for each, the profiles whose firmware acts on it, as its source says
// (grbl/serial.c; grblHAL protocol.c; FluidNC RealtimeCmd.cpp, Channel.cpp
// and UTF8.cpp; Smoothieware SerialConsole.cpp and USBSerial.cpp). There the
// fitting puts a blank in its place in a comment, the whole character where
// it is UTF-8, and the check names it in a file as it is, in a comment or
// in code; elsewhere it is left alone and not named.
#include "gcode/machine_check.h"
#include "gcode/machine_rules.h"
#include "processing/rewrite_cases.h"

#include <algorithm>

namespace ketrun::testing {
namespace {

struct RealtimeCase {
    const char* name;
    std::string character;
    std::vector<std::string> acting;  // the ids of the profiles whose firmware acts on it
};

void PrintTo(const RealtimeCase& c, std::ostream* out) { *out << c.name; }

const std::vector<RealtimeCase> characters = {
    {"status_report", "?", {"grbl", "grblhal", "fluidnc", "smoothieware"}},
    {"feed_hold", "!", {"grbl", "grblhal", "fluidnc", "smoothieware"}},
    {"cycle_start", "~", {"grbl", "grblhal", "fluidnc", "smoothieware"}},
    {"ctrl_x_reset", "\x18", {"grbl", "grblhal", "fluidnc", "smoothieware"}},
    {"ctrl_y_stop", "\x19", {"grblhal", "smoothieware"}},
    {"ctrl_e_status", "\x05", {"grblhal"}},
    {"backspace", "\x08", {"smoothieware"}},
    {"delete", "\x7f", {"smoothieware"}},
    {"a_umlaut_safety_door", "\xC3\x84", {"grbl", "grblhal"}},          // Ä: 0x84
    {"a_grave_flood_coolant", "\xC3\xA0", {"grbl", "grblhal"}},         // à: 0xA0
    {"o_umlaut_rapid_override", "\xC3\x96", {"grbl", "grblhal"}},       // Ö: 0x96
    {"a_umlaut_small_probe_toggle", "\xC3\xA4", {"grblhal"}},           // ä: 0xA4
    {"e_acute", "\xC3\xA9", {}},                                        // é: 0xA9, thrown away
    {"euro_feed_hold", "\xE2\x82\xAC", {"grblhal"}},                    // €: 0x82
    {"inverted_exclamation_mist", "\xC2\xA1", {"grbl", "grblhal", "fluidnc"}},
    {"no_break_space_flood", "\xC2\xA0", {"grbl", "grblhal", "fluidnc"}},
    {"acute_accent_expander_reset", "\xC2\xB4", {"grblhal", "fluidnc"}},  // ´: U+00B4; grblHAL's macro range
    {"l_stroke_pin_event", "\xC5\x82", {"grblhal", "fluidnc"}},          // ł: U+0142; 0x82
    {"lone_cp1252_low_quote", "\x84", {"grbl", "grblhal", "fluidnc"}},
    {"lone_latin1_e_acute", "\xE9", {"fluidnc"}},  // begins a UTF-8 character in FluidNC's decoder
    {"lone_ff", "\xFF", {}},
    {"plain_text", "abc", {}},
};

bool acts(const RealtimeCase& c, std::string_view id)
{
    return std::find(c.acting.begin(), c.acting.end(), id) != c.acting.end();
}

std::vector<std::string> problems_of(const gcode::MachineProfile& p, const std::string& text)
{
    std::vector<std::string> problems;
    gcode::check_machine_text(p, text, "job.gcode", [&](const gcode::MachineProblem& problem) {
        if (!problem.note)
            problems.push_back(std::to_string(problem.line) + ": " + problem.text);
    });
    return problems;
}

class RealtimeCharacter : public ::testing::TestWithParam<RealtimeCase> {};

TEST_P(RealtimeCharacter, InACommentIsABlankWhereTheFirmwareActsOnIt)
{
    const RealtimeCase& c = GetParam();
    const std::string input = "(tool " + c.character + " here)\nG0 X1 (" + c.character + ")\nG1 X2 F10 ;" +
                              c.character + "\n";
    for (const gcode::MachineProfile& base : gcode::machine_profiles()) {
        const bool acting = acts(c, base.id);
        const std::string blank = acting ? " " : c.character;
        const RewriteCase fitted{"", input,
                                 "(tool " + blank + " here)\nG0 X1 (" + blank + ")\nG1 X2 F10 ;" + blank + "\n",
                                 acting ? std::vector<std::string>{"Fitted for " + std::string(base.name) +
                                                                   ": blanked out 3 characters in comments that " +
                                                                   std::string(base.name) +
                                                                   " acts on even there\n"}
                                        : std::vector<std::string>{}};
        SCOPED_TRACE(base.name);
        expect_rewrite(only(base, gcode::Fit::realtime_bytes), fitted, "");
    }
}

TEST_P(RealtimeCharacter, IsNamedByTheCheckInAFileAsItIs)
{
    const RealtimeCase& c = GetParam();
    for (const gcode::MachineProfile& p : gcode::machine_profiles()) {
        SCOPED_TRACE(p.name);
        for (const std::string& line : {";(tool " + c.character + " here)", "G0 X1 " + c.character}) {
            const std::vector<std::string> problems = problems_of(p, "G0 X0\n" + line + "\n");
            const bool named = !problems.empty() && problems.front().rfind("2: ", 0) == 0 &&
                               problems.front().find(" acts on ") != std::string::npos;
            EXPECT_EQ(named, acts(c, p.id)) << line << (problems.empty() ? "" : "\n" + problems.front());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, RealtimeCharacter, ::testing::ValuesIn(characters),
                         [](const ::testing::TestParamInfo<RealtimeCase>& info) { return info.param.name; });

TEST(RealtimeCharacters, AreNamedAsTheUserSeesThem)
{
    const gcode::MachineProfile& grbl = profile("grbl");
    EXPECT_EQ(problems_of(grbl, "(Fr\xC3\x84se)\n"),
              std::vector<std::string>{"1: (Fr\xC3\x84se) \xE2\x80\x94 Grbl 1.1 acts on '\xC3\x84' (\\xC3\\x84) the "
                                       "moment it arrives, even in a comment (a real-time command)"});
    EXPECT_EQ(problems_of(grbl, "(a\x18)\n"),
              std::vector<std::string>{"1: (a?) \xE2\x80\x94 Grbl 1.1 acts on \\x18 the moment it arrives, even in a "
                                       "comment (a real-time command)"});
}

// In code such a character is left for the check: a blank there would change the line.
TEST(RealtimeCharacters, InCodeStayAndTheCheckNamesThem)
{
    const gcode::MachineProfile& grbl = profile("grbl");
    MachineFitter fitter(grbl, ";");
    const std::string fitted = lf_text(fitter.fit_text("G0 X1 !\nG0 X2 (!)\n", "MAIN", true));
    EXPECT_EQ(fitted, "G0 X1 !\nG0 X2 ( )\n");
    EXPECT_EQ(problems_of(grbl, fitted).size(), 1u);
}

// F-Engrave's own message, the tool-change line and START's comments: nothing acts once fitted.
TEST(RealtimeCharacters, FittedLeaveNothingTheFirmwareActsOn)
{
    const std::string job = "(Characters not found in font file:(\xE2\x82\xAC,\xC3\x84))\n"
                            "Characters not found in font file:(?)\n(Was ist das? Achtung!)\nG0 X1 ; \xC3\xA0 gauche ~\n"
                            "(" + std::string(70000, 'a') + "! \xC3\x84 \xE9)\nG1 X2 F10\n";
    for (const char* id : {"grbl", "grblhal", "fluidnc", "smoothieware"}) {
        const gcode::MachineProfile& p = profile(id);
        for (const std::size_t block : {std::size_t{7}, std::size_t{1} << 18}) {
            MachineFitter fitter(p, ";");
            const std::string fitted = fitter.fit_text(job, "MAIN", true, block);
            std::size_t size = 0;
            EXPECT_EQ(gcode::find_realtime_character(*p.realtime, fitted, size), std::string::npos) << id;
            EXPECT_EQ(fitted.find('!'), std::string::npos) << id;
        }
    }
}

}  // namespace
}  // namespace ketrun::testing
