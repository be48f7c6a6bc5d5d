// Codes the firmware lacks that don't move the tool, removed with their
// value words and the blanks around them; a P or Q word that another code
// on the line may take keeps the whole line as it was.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string removed(const std::string& what, int lines)
{
    return "Fitted for Grbl 1.1: removed " + what + " from " + std::to_string(lines) + (lines == 1 ? " line\n" : " lines\n");
}

const std::vector<RewriteCase> cases = {
    {"fengrave_preamble", "G17 G64 P0.001 M3 S3000\nG0 X1\n", "G17 M3 S3000\nG0 X1\n", {removed("G64 P0.001", 1)}},
    {"at_the_end_and_alone", "G17 G64 P0.01\nG64 P0.001\nG0 X1\n", "G17\n\nG0 X1\n",
     {removed("G64 P0.01", 1), removed("G64 P0.001", 1)}},
    {"unspaced_lower_case", "g64p0.001m3\nG0 X1\n", "m3\nG0 X1\n", {removed("g64 p0.001", 1)}},
    {"exact_stop_and_mist", "G61.1 G0 X1\nM3 M7 S1000\n", "G0 X1\nM3 S1000\n",
     {removed("G61.1", 1), removed("M7", 1)}},
    {"p_another_code_takes", "G0 X1\nG4 P1 G64\n", "G0 X1\nG4 P1 G64\n", {}},
    {"in_a_comment", "G0 X1 (G64 P1)\n", "G0 X1 (G64 P1)\n", {}},
    {"same_words_counted_together", "G64 P0.001\nG0 X1\nG64 P0.001\n", "\nG0 X1\n\n", {removed("G64 P0.001", 2)}},
};

class DroppedWords : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(DroppedWords, GoWithTheirParameters)
{
    expect_rewrite(only(profile("grbl"), gcode::Fit::drop_words), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, DroppedWords, ::testing::ValuesIn(cases), rewrite_case_name);

}  // namespace
}  // namespace ketrun::testing
