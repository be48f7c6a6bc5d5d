// Lines that aren't G-code become comment lines: the messages F-Engrave's
// batch mode leaves among the code, and nothing else.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

const std::string font = "Fitted for Grbl 1.1: made 1 line that isn't G-code into a comment\n";

const std::vector<RewriteCase> cases = {
    {"fengrave_message", "Characters not found in font file:(abc)\nG0 X1\n",
     ";Characters not found in font file:(abc)\nG0 X1\n", {font}},
    {"message_after_blanks", "  Curve fitting failed\nG0 X1\n", ";  Curve fitting failed\nG0 X1\n", {font}},
    {"a_symbol_first", "= 5 =\n", ";= 5 =\n", {font}},
    {"several", "X:\nY?\nG0 X1\n", ";X:\n;Y?\nG0 X1\n",
     {"Fitted for Grbl 1.1: made 2 lines that aren't G-code into comments\n"}},
    // A line that begins with a word is G-code with a fault further on: the check names it.
    {"fault_after_a_word", "G0 X1 = 2\n", "G0 X1 = 2\n", {}},
    {"assignment_percent_and_comments_stay", "%\n#1 = 2\n; note\n(note)\nG0 X1\n",
     "%\n#1 = 2\n; note\n;(note)\nG0 X1\n", {}},
};

class NotGcode : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(NotGcode, BecomesACommentLine)
{
    expect_rewrite(only(profile("grbl"), gcode::Fit::not_gcode), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, NotGcode, ::testing::ValuesIn(cases), rewrite_case_name);

TEST(NotGcodeWithoutCommentCharacter, TakesTheProfilesOwn)
{
    expect_rewrite(only(profile("grbl"), gcode::Fit::not_gcode),
                   {"no_comment_character", "Characters not found\n(a)\n", ";Characters not found\n(a)\n", {font}}, "");
}

// Klipper's PAUSE begins with no word LinuxCNC knows, yet it is the pause the
// machine must stop at; another firmware has no such command.
TEST(NotGcodeFirmwarePause, StaysForItsFirmwareOnly)
{
    expect_rewrite(only(profile("klipper"), gcode::Fit::not_gcode),
                   {"klipper", "PAUSE\n  pause ;swap the bit\nPAUSED\n", "PAUSE\n  pause ;swap the bit\n;PAUSED\n",
                    {"Fitted for Klipper: made 1 line that isn't G-code into a comment\n"}});
    expect_rewrite(only(profile("grbl"), gcode::Fit::not_gcode), {"grbl", "PAUSE\n", ";PAUSE\n", {font}});
}

}  // namespace
}  // namespace ketrun::testing
