// A line with only a feed rate gets the motion code in force, G0 or G1 (G1
// before any), and keeps the feed for the moves after it; after an arc or
// G80 such a line is left for the check.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string gave(int lines)
{
    return "Fitted for Klipper: gave the motion code in force to " + std::to_string(lines) +
           (lines == 1 ? " line with only a feed rate\n" : " lines with only a feed rate\n");
}

const std::vector<RewriteCase> cases = {
    {"before_any_motion", "F5.00\nG1 X1\n", "G1 F5.00\nG1 X1\n", {gave(1)}},
    {"after_a_rapid", "G0 Z1\nF100 (slow)\nG1 X1\n", "G0 Z1\nG0 F100 (slow)\nG1 X1\n", {gave(1)}},
    {"after_an_arc", "G2 X2 Y0 I1 J0 F10\nF20\nG1 X3\n", "G2 X2 Y0 I1 J0 F10\nF20\nG1 X3\n", {}},
    {"after_a_program_end", "G0 X1\nM2\nF10\nG1 X2\n", "G0 X1\nM2\nG1 F10\nG1 X2\n", {gave(1)}},
    {"with_other_words", "G0 X1\nF10 S100\nG1 X2\n", "G0 X1\nF10 S100\nG1 X2\n", {}},
    {"a_computed_feed_too", "#1 = 10\nF#1\nG1 X2\n", "#1 = 10\nG1 F#1\nG1 X2\n", {gave(1)}},
};

class LoneFeed : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(LoneFeed, GetsTheMotionInForce)
{
    expect_rewrite(only(profile("klipper"), gcode::Fit::lone_feed), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, LoneFeed, ::testing::ValuesIn(cases), rewrite_case_name);

}  // namespace
}  // namespace ketrun::testing
