// Lines that only set parameters become comment lines; a line that also
// holds words, or can't be read, stays for the other rewrites and the check.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

const std::vector<RewriteCase> cases = {
    {"fengrave_safe_z", "#1 = 0.2500  ( Safe Z )\nG0 X1\n", ";#1 = 0.2500  ( Safe Z )\nG0 X1\n",
     {"Fitted for Grbl 1.1: made 1 parameter assignment into a comment\n"}},
    {"named_and_several", "#<depth> = -0.1 #2 = [1 + 2]\n#3=4\n", ";#<depth> = -0.1 #2 = [1 + 2]\n;#3=4\n",
     {"Fitted for Grbl 1.1: made 2 parameter assignments into comments\n"}},
    {"beside_words", "#1 = 2 G0 X1\n", "#1 = 2 G0 X1\n", {}},
    {"unreadable", "#1 = [1 +\n", "#1 = [1 +\n", {}},
};

class Assignments : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Assignments, AloneOnTheirLineBecomeComments)
{
    expect_rewrite(only(profile("grbl"), gcode::Fit::assignments), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, Assignments, ::testing::ValuesIn(cases), rewrite_case_name);

}  // namespace
}  // namespace ketrun::testing
