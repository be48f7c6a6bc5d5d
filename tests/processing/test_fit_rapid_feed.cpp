// Where G0 moves at the feed in force, each rapid gets the machine's top
// speed as its F and the first cutting move after it gets back the feed
// LinuxCNC would cut it at.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string gave(int rapids, int cuts)
{
    return "Fitted for Klipper: gave " + std::to_string(rapids) + (rapids == 1 ? " rapid (G0)" : " rapids (G0)") +
           " the machine's top speed, 6000 mm/min, and " + std::to_string(cuts) + (cuts == 1 ? " cutting move" : " cutting moves") +
           " after them their feed back: Klipper's G0 moves at the feed in force\n";
}

const std::vector<RewriteCase> cases = {
    {"rapids_then_the_feed_back", "G1 X1 F100\nG0 Z5\nG0 X10\nG1 Z-1\nG1 X20\n",
     "G1 X1 F100\nG0 Z5 F6000\nG0 X10 F6000\nG1 Z-1 F100\nG1 X20\n", {gave(2, 1)}},
    // An F on a rapid sets the feed of the cuts after it.
    {"feed_on_a_rapid", "G1 X1 F100\nG0 X5 F300\nG1 X6\n", "G1 X1 F100\nG0 X5 F6000\nG1 X6 F300\n", {gave(1, 1)}},
    {"modal_rapids_and_a_cut_with_its_feed", "G0 X1\nX2 (over)\nG1 X3 F50\nG2 X5 Y0 I1 J0\n",
     "G0 X1 F6000\nX2 F6000 (over)\nG1 X3 F50\nG2 X5 Y0 I1 J0\n", {gave(2, 0)}},
    {"arcs_get_the_feed_back_too", "G1 X1 F100\nG0 X2\nG3 X4 Y0 I1 J0\n",
     "G1 X1 F100\nG0 X2 F6000\nG3 X4 Y0 I1 J0 F100\n", {gave(1, 1)}},
    // In inches where the firmware takes them.
    // (F10 on the G20 line is read before G20: 10 mm/min, 0.3937 in/min.)
    {"inches", "G20 G1 X1 F10\nG0 X2\nG1 X3\n", "G20 G1 X1 F10\nG0 X2 F236.22047\nG1 X3 F0.3937\n", {gave(1, 1)}},
    {"lines_without_moves_stay", "G1 X1 F100\nG0\nM3 S1000\nG1 X2\n", "G1 X1 F100\nG0\nM3 S1000\nG1 X2\n", {}},
};

class RapidFeed : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RapidFeed, RapidsAtTheTopSpeedFeedsGivenBack)
{
    expect_rewrite(only(profile("klipper"), gcode::Fit::rapid_feed), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, RapidFeed, ::testing::ValuesIn(cases), rewrite_case_name);

// The tool-change block between pieces moves at the top speed too, and a
// program end made a comment resets no feed: the first cut of the next piece
// gets the feed in force.
TEST(RapidFeed, EachPiecesFirstCutGetsTheFeed)
{
    MachineFitter fitter(profile("klipper"), ";");
    EXPECT_EQ(lf_text(fitter.fit_text("G1 X1 F100\nG0 Z5\nM2\n", "MAIN", false)), "G1 X1 F100\nG0 Z5 F6000\n;M2\n");
    EXPECT_EQ(lf_text(fitter.fit_text("G1 X2\n", "V-CLEAN", false)), "G1 X2 F100\n");
    EXPECT_EQ(lf_text(fitter.fit_text("G1 X3\nG0 X4\nG1 X5\n", "CLEAN", true)), "G1 X3 F100\nG0 X4 F6000\nG1 X5 F100\n");
}

// Each firmware's own settings give its top speed; another firmware's
// settings, stored beside them, don't.
TEST(RapidFeed, TheMachinesTopSpeedFromItsSettings)
{
    gcode::MachineBody body;
    const gcode::MachineProfile& klipper = profile("klipper");
    const gcode::MachineProfile& marlin = profile("marlin");
    EXPECT_EQ(rapid_feed(klipper, body), default_rapid_feed);
    EXPECT_EQ(rapid_feed(marlin, body), default_rapid_feed);
    body.klipper = gcode::KlipperSettings{};
    body.klipper->max_velocity = 50;
    EXPECT_EQ(rapid_feed(klipper, body), 3000);
    EXPECT_EQ(rapid_feed(marlin, body), default_rapid_feed);
    body.marlin = gcode::MarlinSettings{};
    body.marlin->max_feedrate = {100, 120, 5};
    EXPECT_EQ(rapid_feed(marlin, body), 7200);  // the faster of X and Y
    EXPECT_EQ(rapid_feed(profile("grbl"), body), default_rapid_feed);
    MachineFitter fitter(only(klipper, gcode::Fit::rapid_feed), ";", rapid_feed(klipper, body));
    EXPECT_EQ(lf_text(fitter.fit_text("G0 X1\n", "MAIN", true)), "G0 X1 F3000\n");
}

}  // namespace
}  // namespace ketrun::testing
