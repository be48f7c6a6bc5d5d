// Program ends before the last piece: alone on their line they become
// comment lines, beside other codes they are removed; in the last piece, or
// in a comment, they stay, unless the firmware has no such end (Marlin 2 has
// no M2; Marlin's and Klipper's M30 are SD card commands).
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

struct ForeignEndCase {
    RewriteCase lines;
    const char* profile;
};

const std::string marlin_end = "Fitted for Marlin 2: made 1 program end into a comment in the last piece: Marlin 2 "
                               "has no program end (its M30 is an SD card command)\n";

const std::vector<ForeignEndCase> foreign_cases = {
    {{"marlin_m2_in_the_last_piece", "G0 X1\nM2\n", "G0 X1\n;M2\n", {marlin_end}, true}, "marlin"},
    {{"marlin_m30_beside_another_code", "G0 X1\nM5 M30\n", "G0 X1\nM5\n", {marlin_end}, true}, "marlin"},
    {{"klipper_m30_in_the_last_piece", "G0 X1\nM30\n", "G0 X1\n;M30\n",
      {"Fitted for Klipper: made 1 program end into a comment in the last piece: Klipper has no program end (its "
       "M30 is an SD card command)\n"}, true}, "klipper"},
    // A macro of the user's may give Klipper an M2: it stays.
    {{"klipper_m2_in_the_last_piece", "G0 X1\nM2\n", "G0 X1\nM2\n", {}, true}, "klipper"},
    // Before the last piece, as for every firmware.
    {{"klipper_m2_before_the_last_piece", "G0 X1\nM2\n", "G0 X1\n;M2\n",
      {"Fitted for Klipper: made " + one_end + " (MAIN line 2)\n"}, false}, "klipper"},
};

class ForeignProgramEnds : public ::testing::TestWithParam<ForeignEndCase> {};

TEST_P(ForeignProgramEnds, GoInTheLastPieceToo)
{
    expect_rewrite(only(profile(GetParam().profile), gcode::Fit::program_ends), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Lines, ForeignProgramEnds, ::testing::ValuesIn(foreign_cases),
                         [](const ::testing::TestParamInfo<ForeignEndCase>& info) { return std::string(info.param.lines.name); });

}  // namespace
}  // namespace ketrun::testing
