// Program ends before the last piece: alone on their line they become
// comment lines, beside other codes they are removed; in the last piece, or
// in a comment, they stay.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string ends(const std::string& what) { return "Fitted for Grbl 1.1: made " + what + "\n"; }
const std::string one_end = "1 program end before the last piece into a comment";

const std::vector<RewriteCase> cases = {
    {"m2_alone", "G0 X1\nM2\n", "G0 X1\n;M2\n", {ends(one_end + " (MAIN line 2)")}, false},
    {"m30_and_leading_zero", "G0 X1\nm030\n", "G0 X1\n;m030\n", {ends(one_end + " (MAIN line 2)")}, false},
    {"beside_other_codes", "G0 X1\nM5 M2\nM30 M5\n", "G0 X1\nM5\nM5\n",
     {ends("2 program ends before the last piece into comments (MAIN line 2, MAIN line 3)")}, false},
    {"more_than_five_places", "G0 X1\nM2\nM2\nM2\nM2\nM2\nM2\n", "G0 X1\n;M2\n;M2\n;M2\n;M2\n;M2\n;M2\n",
     {ends("6 program ends before the last piece into comments (MAIN line 2, MAIN line 3, MAIN line 4, MAIN line 5, "
           "MAIN line 6, ...)")},
     false},
    {"in_a_comment", "G0 X1 (M2)\n; M30\n", "G0 X1 (M2)\n; M30\n", {}, false},
    {"not_a_program_end", "G0 X1\nM20\nM3\n", "G0 X1\nM20\nM3\n", {}, false},
    {"in_the_last_piece", "G0 X1\nM5 M2\n", "G0 X1\nM5 M2\n", {}, true},
};

class ProgramEnds : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ProgramEnds, BeforeTheLastPieceGo)
{
    expect_rewrite(only(profile("grbl"), gcode::Fit::program_ends), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, ProgramEnds, ::testing::ValuesIn(cases), rewrite_case_name);

}  // namespace
}  // namespace ketrun::testing
