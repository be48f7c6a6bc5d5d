// What each profile's check says of single lines. The verdicts come from the
// firmware's own parser, named beside each group; "" means the firmware
// takes the line as it is.
#include "gcode/machine_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

struct LineCase {
    const char* name;
    const char* profile;
    std::string line;
    std::string verdict;  // what the firmware does, or "" when the line passes
};

// The check's problems for one line, each without its line excerpt.
std::vector<std::string> verdicts(const MachineProfile& profile, const std::string& line)
{
    std::vector<std::string> found;
    check_machine_text(profile, line + "\n", "job.gcode", [&found](const MachineProblem& p) {
        if (p.note)
            return;  // on the file as a whole: test_machine_check_files
        const std::size_t dash = p.text.find(" \xE2\x80\x94 ");
        found.push_back(dash == std::string::npos ? p.text : p.text.substr(dash + 5));
    });
    return found;
}

class MachineLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(MachineLines, SayWhatTheFirmwareDoes)
{
    const LineCase& c = GetParam();
    const MachineProfile* profile = find_machine_profile(c.profile);
    ASSERT_NE(profile, nullptr);
    const std::vector<std::string> found = verdicts(*profile, c.line);
    if (c.verdict.empty()) {
        EXPECT_TRUE(found.empty()) << c.line << ": " << (found.empty() ? "" : found.front());
    } else {
        ASSERT_FALSE(found.empty()) << c.line;
        EXPECT_EQ(found.front(), c.verdict) << c.line;
    }
}

const std::string grbl_20 = "Grbl 1.1 stops with error 20 (a code or letter it doesn't support)";

// Grbl 1.1: grbl/gcode.c (gc_execute_line step 2: letters, codes, groups,
// repeats, negative values), grbl/protocol.c (comments, '/', the 80-byte line
// buffer), grbl/config.h (M7 only with ENABLE_M7), grbl/report.h (numbers).
const LineCase grbl_cases[] = {
    {"fengrave_preamble", "grbl", "G17 G64 P0.001 M3 S3000", grbl_20},
    {"preamble_without_g64", "grbl", "G17 M3 S3000", ""},
    {"factory_tool_change", "grbl", "M0 ==== TOOL CHANGE ====",
     "Grbl 1.1 stops with error 1 (a character that isn't a G-code word)"},
    {"pause_with_comment", "grbl", "M0 (TOOL CHANGE)", ""},
    {"marlin_wait", "grbl", "M400", "Grbl 1.1 stops with error 23 (a command number it can't read as a whole number)"},
    {"tool_change_code", "grbl", "M6 T2", grbl_20},
    {"mist_without_enable_m7", "grbl", "M7", grbl_20},
    {"flood", "grbl", "M8", ""},
    {"dwell_waits", "grbl", "G4 P0", ""},
    {"parameter_value", "grbl", "G0 Z#1", "Grbl 1.1 stops with error 2 (a letter without a number it can read)"},
    {"parameter_assignment", "grbl", "#1 = 0.2500  ( Safe Z )",
     "Grbl 1.1 stops with error 1 (a character that isn't a G-code word)"},
    {"arc_centre_mode", "grbl", "G91.1", ""},
    {"absolute_arc_centres", "grbl", "G90.1", grbl_20},
    {"decimal_on_a_plain_code", "grbl", "G1.5 X1",
     "Grbl 1.1 stops with error 23 (a command number it can't read as a whole number)"},
    {"probe", "grbl", "G38.2 Z-1 F10", ""},
    {"tool_length_without_decimal", "grbl", "G43 Z1", grbl_20},
    {"two_motion_codes", "grbl", "G0 G1 X1", "Grbl 1.1 stops with error 21 (two codes of one modal group)"},
    {"repeated_word", "grbl", "G1 X1 X2", "Grbl 1.1 stops with error 25 (a word repeated in the line)"},
    {"negative_feed", "grbl", "G1 X1 F-5", "Grbl 1.1 stops with error 4 (a negative value where none is allowed)"},
    {"tool_number_over_255", "grbl", "T300", "Grbl 1.1 stops with error 38 (a tool number over 255)"},
    {"extruder_letter", "grbl", "G1 X1 E2", grbl_20},
    {"nested_comment_leaves_code", "grbl", "(a (b) c) G0",
     "Grbl 1.1 stops with error 2 (a letter without a number it can read)"},
    {"unclosed_comment_ends_the_line", "grbl", "G1 X1 (feed", ""},
    {"block_delete_is_dropped", "grbl", "/G1 X1", ""},
    {"percent", "grbl", "%", "Grbl 1.1 stops with error 1 (a character that isn't a G-code word)"},
    {"lower_case_and_blanks", "grbl", "g1 x 1.5 y2", ""},
    {"79_characters_fit", "grbl", "G1 X" + std::string(76, '1'), ""},
    {"80_characters_overflow", "grbl", "G1 X" + std::string(77, '1'),
     "Grbl 1.1 stops with error 11 (too many characters in the line)"},
    {"blanks_and_comments_dont_count", "grbl", "G1 X" + std::string(76, '1') + "   (" + std::string(40, 'c') + ")", ""},
};

// grblHAL core gcode.c: the letter check, the core's M codes.
const LineCase grblhal_cases[] = {
    {"factory_tool_change", "grblhal", "M0 ==== TOOL CHANGE ====",
     "grblHAL stops with error 1 (a character that isn't a G-code word)"},
    {"marlin_wait", "grblhal", "M400",
     "grblHAL stops with error 20 (unsupported command) unless a plugin adds M400"},
    {"path_blending_depends_on_the_build", "grblhal", "G17 G64 P0.001 M3 S3000", ""},
    {"tool_change_code", "grblhal", "M6 T2", ""},
    {"dwell", "grblhal", "G4 P0", ""},
    {"longest_line", "grblhal", "G1 X1 (" + std::string(248, 'c') + ")", ""},
    {"line_too_long_with_its_comment", "grblhal", "G1 X1 (" + std::string(249, 'c') + ")",
     "grblHAL stops with error 11 (overflow): a line holds at most 256 characters, comments and blanks included"},
};

// FluidNC GCode.cpp: the same word parser; '%' dropped by collapseGCode;
// parameters and letters depend on the version, so they pass.
const LineCase fluidnc_cases[] = {
    {"path_blending", "fluidnc", "G17 G64 P0.001 M3 S3000",
     "FluidNC stops with error 20 (a code or letter it doesn't support)"},
    {"marlin_wait", "fluidnc", "M400",
     "FluidNC stops with error 23 (a command number it can't read as a whole number)"},
    {"tool_change_code", "fluidnc", "M6 T1", ""},
    {"percent_is_dropped", "fluidnc", "%", ""},
    {"parameters_not_judged", "fluidnc", "G0 Z#1", ""},
    {"factory_tool_change", "fluidnc", "M0 ==== TOOL CHANGE ====",
     "FluidNC stops with error 1 (a character that isn't a G-code word)"},
};

// Marlin queue.cpp (PAREN_COMMENTS), parser.cpp (G, M, T begin a command; a
// value must be a number), INCH_MODE_SUPPORT off in Configuration.h.
const LineCase marlin_cases[] = {
    // src/gcode/parser.cpp reads no decimals without a feature that needs them; gcode.cpp runs G91.
    {"incremental_arc_centres", "marlin", "G91.1",
     "Marlin 2 reads it as G91 unless built with G-code subcodes: every move after it is relative"},
    {"absolute_distance", "marlin", "G90", ""},
    {"comment_after_code", "marlin", "G1 X1 (feed)",
     "Marlin 2 has no ( ) comments unless built with PAREN_COMMENTS: the letters in it are read as parameters"},
    {"parameter_value", "marlin", "G0 Z#1", "Marlin 2 has no parameters: the word has no number it can read"},
    {"lone_feed", "marlin", "F5.00",
     "Marlin 2 ignores a line that doesn't begin with G, M or T: the value is not set"},
    {"inches", "marlin", "G20",
     "Marlin 2 ignores G20 unless built with INCH_MODE_SUPPORT: inch values are read as millimetres"},
    {"pause_with_text", "marlin", "M0 Change the tool", ""},
    {"wait", "marlin", "M400", ""},
    {"unknown_commands_are_only_reported", "marlin", "G64 P0.001", ""},
    // src/gcode/parser.cpp: the first code is the command, the rest its parameters.
    {"several_commands", "marlin", "G17 G64 P0.001 M3 S3000",
     "Marlin 2 runs only the first command of a line and drops the rest without a word"},
    {"semicolon_comment", "marlin", "G1 X1 ;(feed)", ""},
    {"canned_cycle", "marlin", "G81 X1 Y1 Z-1 R1 F100",
     "Marlin 2 has no G81: it reports an unknown command and doesn't cut that path"},
    {"o_word", "marlin", "o100 sub", "Marlin 2 has no O-words: it reports an unknown command and doesn't cut that path"},
};

// Klipper gcode.py (';' only; unknown commands are reported, not errors) and
// gcode_move.py (G1 values must be numbers; G20 is an error).
const LineCase klipper_cases[] = {
    {"comment_in_a_move", "klipper", "G1 X1 (feed)",
     "Klipper stops the print: \"Unable to parse move\" (it has no ( ) comments)"},
    {"comment_in_another_command", "klipper", "M3 S3000 (spindle)", ""},
    {"parameter_in_a_move", "klipper", "G0 Z#1",
     "Klipper stops the print: \"Unable to parse move\" (it has no parameters)"},
    {"assignment_is_an_unknown_command", "klipper", "#1 = 0.2500  ( Safe Z )", ""},
    {"inches", "klipper", "G20", "Klipper stops the print: \"Machine does not support G20 (inches) command\""},
    {"radius_arc", "klipper", "G3 X62.538 Y26.207 R11.233", "Klipper stops the print: \"G2/G3 does not support R moves\""},
    {"centre_arc", "klipper", "G3 X62.538 Y26.207 I-11.192 J-0.953", ""},
    // klippy/gcode.py: the first word is the command; G2 is a parameter of G91.
    {"arc_with_g91_on_its_line", "klipper", "G91 G2 X1 Y1 I1 J0",
     "Klipper runs only the first command of a line and drops the rest without a word"},
    {"sd_card_end", "klipper", "M30", "Klipper stops a print from its SD card: \"SD write not supported\" (it has no M30 end)"},
    {"spindle_without_a_macro", "klipper", "M3 S3000", ""},
    {"lone_feed", "klipper", "F5.00", "Klipper ignores it: \"Unknown command\", the value is not set"},
    {"factory_tool_change", "klipper", "M0 ==== TOOL CHANGE ====",
     "Klipper has no M0 unless a macro defines it: \"Unknown command\", no pause here"},
    {"pause_command", "klipper", "PAUSE", ""},
    {"wait", "klipper", "M400", ""},
    {"cutter_compensation", "klipper", "G41 D1", "Klipper has no G41: \"Unknown command\", and that path is not cut"},
};

// Smoothieware GcodeDispatch.cpp (';' and '(' end the code) and Player.cpp
// (a played line of more than 128 characters is discarded).
const LineCase smoothie_cases[] = {
    {"code_after_comment", "smoothieware", "G1 X1 (c) Y2",
     "Smoothieware ends the line at \"(\": the code after the comment is lost"},
    {"comment_at_the_end", "smoothieware", "G1 X1 (c)", ""},
    {"radius_arc", "smoothieware", "G2 X1 Y1 R1", "Smoothieware reads no R: the arc is not cut, and nothing says so"},
    {"incremental_arc_centres", "smoothieware", "G91.1", "Smoothieware reads it as G91: every move after it is relative"},
    {"128_characters", "smoothieware", "G1 X1 ;" + std::string(121, 'c'), ""},
    {"129_characters", "smoothieware", "G1 X1 ;" + std::string(122, 'c'),
     "Smoothieware discards lines longer than 128 characters when it plays a file"},
    {"suspend", "smoothieware", "M600", ""},
};

// RepRapFirmware: M0 and M1 in a job file end the job.
const LineCase duet_cases[] = {
    {"factory_tool_change", "reprapfirmware", "M0 ==== TOOL CHANGE ====",
     "RepRapFirmware ends the job at M0 (it runs stop.g): no tool change"},
    {"optional_stop", "reprapfirmware", "M1", "RepRapFirmware ends the job at M1 (it runs stop.g): no tool change"},
    {"pause", "reprapfirmware", "M226", ""},
};

// LinuxCNC interp_internal.cc (close_and_downcase) and interp_read.cc.
const LineCase linuxcnc_cases[] = {
    {"factory_tool_change", "linuxcnc", "M0 ==== TOOL CHANGE ====", "LinuxCNC stops: \"Bad character '=' used\""},
    {"nested_comment", "linuxcnc", "(a (b))", "LinuxCNC stops: \"Nested comment found\""},
    {"unclosed_comment", "linuxcnc", "G1 X1 (feed", "LinuxCNC stops: \"Unclosed comment found\""},
    {"letter_without_value", "linuxcnc", "G1 X", "LinuxCNC stops: a letter without a value"},
    {"fengrave_preamble", "linuxcnc", "G17 G64 P0.001 M3 S3000", ""},
    {"parameters", "linuxcnc", "G0 Z#1", ""},
    {"pause_with_comment", "linuxcnc", "M0 (TOOL CHANGE)", ""},
};

std::string case_name(const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Grbl, MachineLines, ::testing::ValuesIn(grbl_cases), case_name);
INSTANTIATE_TEST_SUITE_P(GrblHal, MachineLines, ::testing::ValuesIn(grblhal_cases), case_name);
INSTANTIATE_TEST_SUITE_P(FluidNc, MachineLines, ::testing::ValuesIn(fluidnc_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Marlin, MachineLines, ::testing::ValuesIn(marlin_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Klipper, MachineLines, ::testing::ValuesIn(klipper_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Smoothieware, MachineLines, ::testing::ValuesIn(smoothie_cases), case_name);
INSTANTIATE_TEST_SUITE_P(RepRapFirmware, MachineLines, ::testing::ValuesIn(duet_cases), case_name);
INSTANTIATE_TEST_SUITE_P(LinuxCnc, MachineLines, ::testing::ValuesIn(linuxcnc_cases), case_name);

}  // namespace
}  // namespace ketrun::gcode
