// Words given as parameters or expressions written as their values: read as
// the machine reads them (an assignment takes effect after its line), with
// the decimals the file writes elsewhere, and never as "-0".
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string values(int n)
{
    return "Fitted for Grbl 1.1: replaced " + std::to_string(n) + (n == 1 ? " parameter value\n" : " parameter values\n");
}

const std::vector<RewriteCase> cases = {
    {"in_the_assignments_decimals", "#1 = 0.2500\n#2 = -0.005\nG0 Z#1\nG1 Z#2 F5\n",
     "#1 = 0.2500\n#2 = -0.005\nG0 Z0.2500\nG1 Z-0.0050 F5\n", {values(2)}},
    {"expressions_and_named", "#<d> = 2\nG0 X[#<d> * 3] Y[1/3]\n", "#<d> = 2\nG0 X6 Y0.3333333333333333\n",
     {values(2)}},
    {"read_before_the_lines_assignment", "#1 = 2\nG0 X#1 #1 = 3\nG0 X#1\n", "#1 = 2\nG0 X2 #1 = 3\nG0 X3\n",
     {values(2)}},
    {"decimals_of_the_words_before", "G0 X1.250\nG0 Y[1/4]\n", "G0 X1.250\nG0 Y0.250\n", {values(1)}},
    {"no_negative_zero", "#1 = 0\nG0 X[-#1]\n", "#1 = 0\nG0 X0\n", {values(1)}},
    {"unset_parameter_is_zero", "G0 X#9\n", "G0 X0\n", {values(1)}},
    // The reader skips such a line too; the check names it.
    {"division_by_zero_stays", "G0 X1\nG0 X[1/0]\n", "G0 X1\nG0 X[1/0]\n", {}},
    {"plain_values_stay", "G0 X1 Y-2.5\n", "G0 X1 Y-2.5\n", {}},
};

class ParameterValues : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ParameterValues, AreWrittenOut)
{
    expect_rewrite(only(profile("grbl"), gcode::Fit::parameter_values), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Words, ParameterValues, ::testing::ValuesIn(cases), rewrite_case_name);

}  // namespace
}  // namespace ketrun::testing
