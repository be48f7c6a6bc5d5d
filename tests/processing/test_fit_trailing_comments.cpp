// ( ) comments after all of a line's code go behind ;, for firmware that
// reads only ; comments; a comment before code, or a line it can't read,
// stays for the check.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string put(int lines)
{
    return "Fitted for Klipper: put ( ) comments after code behind ; on " + std::to_string(lines) +
           (lines == 1 ? " line\n" : " lines\n");
}

const std::vector<RewriteCase> cases = {
    {"after_a_move", "G1 X1 F10 (plunge)\n", "G1 X1 F10 ;(plunge)\n", {put(1)}},
    {"two_after_code", "G0 X2 (c1) (c2)\nG0 X3(c)\n", "G0 X2 ;(c1) (c2)\nG0 X3;(c)\n", {put(2)}},
    {"before_code", "G1 (c) X3\n", "G1 (c) X3\n", {}},
    {"already_behind_a_semicolon", "G1 X1 ; (c)\n", "G1 X1 ; (c)\n", {}},
    {"unclosed", "G1 X1 (c\n", "G1 X1 (c\n", {}},
};

class TrailingComments : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(TrailingComments, GoBehindTheCommentCharacter)
{
    expect_rewrite(only(profile("klipper"), gcode::Fit::trailing_comments), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, TrailingComments, ::testing::ValuesIn(cases), rewrite_case_name);

}  // namespace
}  // namespace ketrun::testing
