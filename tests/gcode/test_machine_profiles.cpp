// The profile table: how profiles are found, and that what each profile
// writes itself passes its own check.
#include "gcode/machine_check.h"
#include "gcode/machine_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace ketrun::gcode {
namespace {

TEST(MachineProfiles, AreFoundByIdOrNameInAnyCase)
{
    ASSERT_NE(find_machine_profile("grbl"), nullptr);
    EXPECT_EQ(find_machine_profile("GRBL 1.1"), find_machine_profile("grbl"));
    EXPECT_EQ(find_machine_profile("Klipper")->id, "klipper");
    EXPECT_EQ(find_machine_profile("none"), nullptr);
    EXPECT_EQ(find_machine_profile(no_machine_name), nullptr);
    EXPECT_EQ(find_machine_profile("grbl 1.2"), nullptr);
    EXPECT_EQ(find_machine_profile(""), nullptr);
}

TEST(MachineProfiles, HaveDistinctIdsAndNames)
{
    std::set<std::string_view> ids, names;
    for (const MachineProfile& p : machine_profiles()) {
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
    }
}

// The lines a profile writes itself: its tool-change block, wait command and
// tool-change code, under a file name with its extension.
TEST(MachineProfiles, WriteWhatTheirOwnCheckPasses)
{
    for (const MachineProfile& p : machine_profiles()) {
        const std::string block = std::string(p.commentchar) + " #####Tool change line added below here\n" +
                                  std::string(p.wait) + "\nG0 Z40 F300\nG0 X0 Y0 F500\n" + std::string(p.wait) + "\n" +
                                  std::string(p.toolchange) + "\n";
        std::vector<std::string> found;
        check_machine_text(p, "G21\nG90\n" + block + "G1 X1 F100\n", "sign." + std::string(p.extension),
                           [&found](const MachineProblem& problem) {
                               if (!problem.note)
                                   found.push_back(problem_entry(problem));
                           });
        EXPECT_TRUE(found.empty()) << p.name << ": " << found.front();
    }
}

// The fitting reads a line's assignments and units in the parameter values'
// rewrite: run after the rewrite that makes an assignment a comment, or
// after the inch conversion, it would never see them and write Z#1 as Z0.
TEST(MachineProfiles, ReadParameterValuesBeforeTheRewritesThatNeedThem)
{
    for (const MachineProfile& p : machine_profiles()) {
        const auto at = [&](Fit fit) { return std::find(p.fits.begin(), p.fits.end(), fit) - p.fits.begin(); };
        if (!p.fits_by(Fit::parameter_values))
            continue;
        EXPECT_LT(at(Fit::parameter_values), at(Fit::assignments)) << p.id;
        EXPECT_LT(at(Fit::parameter_values), at(Fit::inch_to_mm)) << p.id;
    }
}

}  // namespace
}  // namespace ketrun::gcode
