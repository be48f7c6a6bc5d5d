// Fitting a piece to a machine profile: each kind of rewrite on a small
// fixture, the toolpath the reader reads from the fitted text the same as
// from the original, and the plain copy (the comment rule alone) wherever
// there is nothing to fit.
#include "gcode/recording_sink.h"
#include "processing/comment_converter.h"
#include "processing/machine_fitter.h"
#include "support/native_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ketrun {
namespace {

// Ids have to be ones find_machine_profile knows; the id is streamed so that a mistyped one shows
// in the failure.
const gcode::MachineProfile& profile(const char* id)
{
    const gcode::MachineProfile* p = gcode::find_machine_profile(id);
    EXPECT_NE(p, nullptr) << id;
    return *p;
}

// The moves the reader reads from a text, one per line.
std::string moves_of(const std::string& program)
{
    std::istringstream trace(gcode::testing::read_text(program));
    std::string moves, line;
    while (std::getline(trace, line)) {
        // The first word of a trace line is the move's source and the second its kind; lines of
        // other kinds are skipped. The whole line is kept, source included, so two programs
        // compare equal only if their moves also have equal sources.
        std::istringstream words(line);
        std::string source, kind;
        words >> source >> kind;
        if (kind == "rapid" || kind == "line" || kind == "arc")
            moves += line + "\n";
    }
    return moves;
}

// One row of the table: the input, the exact text and log entries expected for the profile, and
// whether the piece is the job's last. The entries are compared in order.
struct FitCase {
    const char* name;
    const char* profile;
    std::string input;
    std::string fitted;
    std::vector<std::string> entries;
    bool last_piece = true;
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitting, RewritesTheLinesTheFirmwareLacksAndKeepsTheToolpath)
{
    const FitCase& c = GetParam();
    const gcode::MachineProfile& p = profile(c.profile);
    // The mark is the profile's own, which is ; in the expected texts of this table.
    MachineFitter fitter(p, p.commentchar);
    EXPECT_EQ(testing::lf_text(fitter.fit_text(c.input, "MAIN", c.last_piece)), c.fitted);
    // The counts are filled by fit_text, so they can only be read after it.
    EXPECT_EQ(fit_entries(p.name, fitter.counts()), c.entries);
    // The expected text stands in for the fitter's output here, as the check above holds the two
    // equal.
    EXPECT_EQ(moves_of(c.fitted), moves_of(c.input));
    // Without this, a case whose two texts both read as no moves would pass the comparison above
    // while proving nothing.
    EXPECT_FALSE(moves_of(c.input).empty());
}

// Klipper's entry for rapids given its top speed (the default, without settings).
std::string rapids_entry(int rapids, int cuts)
{
    // The wording switches between singular and plural by count, and 6000 is the F6000 the Klipper
    // cases expect on their G0 lines.
    return "Fitted for Klipper: gave " + std::to_string(rapids) + (rapids == 1 ? " rapid (G0)" : " rapids (G0)") +
           " the machine's top speed, 6000 mm/min, and " + std::to_string(cuts) + (cuts == 1 ? " cutting move" : " cutting moves") +
           " after them their feed back: Klipper's G0 moves at the feed in force\n";
}

// Read by a Grbl case and a LinuxCNC case, so the differences between their results come from the
// profile alone. It holds two assignments, three uses of a parameter and one G64 with its P.
const std::string fengrave_variables =
    "(Settings)\n#1 = 0.2500  ( Safe Z )\n#2 = -0.0050  ( Engraving Depth Z )\nG90\nG20\n"
    "G17 G64 P0.001 M3 S3000\nF5.00\nG0 Z#1\nG0 X0.0000 Y1.9900\nG1 Z#2\nG1 Y0.0000\nG0 Z#1\nM5\nM2\n";

// An expression counts as one value whether or not it names a parameter: #1, #2, [#1*2], #<depth>
// and [1/3] make the five replaced. #<depth> is -0.0050 * 3, written -0.0150 in the file's four
// decimals, while 1/3 keeps its full digits. A removed line leaves an empty line behind. On
// Klipper a lone F before any motion gets G1, and one after G0 gets G0; the next cut then gets its
// feed again, as the rapid's F6000 would otherwise stay in force. A lone F20 after an arc stays as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Fitting,
    ::testing::Values(
        FitCase{"words_the_firmware_lacks_go_with_their_parameters", "grbl",
                "G90\nG17 G64 P0.001 M3 S3000\nG0 X1\nG17 G64 P0.01\nG64 P0.001\nM3 M7 S1000\nG1 X2 F10\n",
                "G90\nG17 M3 S3000\nG0 X1\nG17\n\nM3 S1000\nG1 X2 F10\n",
                {"Fitted for Grbl 1.1: removed G64 P0.001 from 2 lines\n",
                 "Fitted for Grbl 1.1: removed G64 P0.01 from 1 line\n", "Fitted for Grbl 1.1: removed M7 from 1 line\n"}},
        FitCase{"a_p_word_another_code_takes_stays", "grbl", "G0 X1\nG4 P1 G64\nG1 X2 F10\n",
                "G0 X1\nG4 P1 G64\nG1 X2 F10\n", {}},
        FitCase{"parameters_become_their_values_in_the_files_decimals", "grbl",
                "#1 = 0.2500  ( Safe Z )\n#2 = -0.0050\n#<depth> = [#2 * 3]\nG20\nG0 Z#1\nG1 Z#2 F5\n"
                "G1 X[#1*2] Z#<depth>\nG1 X[1/3]\n",
                ";#1 = 0.2500  ( Safe Z )\n;#2 = -0.0050\n;#<depth> = [#2 * 3]\nG20\nG0 Z0.2500\nG1 Z-0.0050 F5\n"
                "G1 X0.5000 Z-0.0150\nG1 X0.3333333333333333\n",
                {"Fitted for Grbl 1.1: replaced 5 parameter values\n",
                 "Fitted for Grbl 1.1: made 3 parameter assignments into comments\n"}},
        FitCase{"a_value_read_before_the_lines_assignment_takes_effect", "grbl", "#1 = 2\nG0 X#1 #1 = 3\nG0 X#1\n",
                ";#1 = 2\nG0 X2 #1 = 3\nG0 X3\n", {"Fitted for Grbl 1.1: replaced 2 parameter values\n",
                                                 "Fitted for Grbl 1.1: made 1 parameter assignment into a comment\n"}},
        FitCase{"program_ends_before_the_last_piece", "grbl", "G0 X1\nG1 X2 F10\nM5 M2\nM30\n",
                "G0 X1\nG1 X2 F10\nM5\n;M30\n",
                {"Fitted for Grbl 1.1: made 2 program ends before the last piece into comments (MAIN line 3, MAIN line 4)\n"},
                false},
        FitCase{"program_ends_in_the_last_piece_stay", "grbl", "G0 X1\nM2\n", "G0 X1\nM2\n", {}, true},
        FitCase{"lines_that_are_not_gcode", "grbl", "Characters not found in font file:(abc)\nG0 X1\n",
                ";Characters not found in font file:(abc)\nG0 X1\n",
                {"Fitted for Grbl 1.1: made 1 line that isn't G-code into a comment\n"}},
        FitCase{"comments_after_code", "klipper", "G1 X1 F10 (plunge)\nG0 X2 (c1) (c2)\nG1 (c) X3\n",
                "G1 X1 F10 ;(plunge)\nG0 X2 F6000 ;(c1) (c2)\nG1 (c) X3 F10\n",
                {"Fitted for Klipper: put ( ) comments after code behind ; on 2 lines\n", rapids_entry(1, 1)}},
        FitCase{"a_lone_feed_gets_the_motion_code_in_force", "klipper",
                "G17\nF5.00\nG0 Z1\nF100\nG1 X1\nG2 X2 Y0 I0.5 J0\nF20\n",
                "G17\nG1 F5.00\nG0 Z1 F6000\nG0 F100\nG1 X1 F100\nG2 X2 Y0 I0.5 J0\nF20\n",
                {"Fitted for Klipper: gave the motion code in force to 2 lines with only a feed rate\n",
                 rapids_entry(1, 1)}},
        FitCase{"fengrave_with_variables_for_grbl", "grbl", fengrave_variables,
                ";(Settings)\n;#1 = 0.2500  ( Safe Z )\n;#2 = -0.0050  ( Engraving Depth Z )\nG90\nG20\n"
                "G17 M3 S3000\nF5.00\nG0 Z0.2500\nG0 X0.0000 Y1.9900\nG1 Z-0.0050\nG1 Y0.0000\nG0 Z0.2500\nM5\nM2\n",
                {"Fitted for Grbl 1.1: removed G64 P0.001 from 1 line\n",
                 "Fitted for Grbl 1.1: replaced 3 parameter values\n",
                 "Fitted for Grbl 1.1: made 2 parameter assignments into comments\n"}},
        // LinuxCNC reads parameters and G64 itself: nothing of them changes.
        FitCase{"linuxcnc_keeps_parameters_and_g64", "linuxcnc", fengrave_variables,
                ";(Settings)\n#1 = 0.2500  ( Safe Z )\n#2 = -0.0050  ( Engraving Depth Z )\nG90\nG20\n"
                "G17 G64 P0.001 M3 S3000\nF5.00\nG0 Z#1\nG0 X0.0000 Y1.9900\nG1 Z#2\nG1 Y0.0000\nG0 Z#1\nM5\nM2\n",
                {}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Inputs with nothing to fit, in every line-end form, fed in blocks of
// every size: the copy is the converter's, byte for byte.
TEST(FittingCopy, WithNothingToFitIsTheConvertersCopy)
{
    // These cover nested and unclosed parentheses, CR LF, a lone CR, a last line without an end,
    // and no text at all.
    const std::vector<std::string> inputs = {
        "(Main (x))\nG0 Z1\nG1 X1 (feed)\n",
        "(V (clean))\r\nG1 X2\r\n",
        "(C)\nG1 X3",
        "(a)\rG1 X1\r\rG1 X2\r",
        "\n\n(\n((\n",
        "",
    };
    for (const std::string& input : inputs) {
        // Blocks of 1 split every CR LF and every word between two reads, while 1 << 18 takes each
        // of these inputs whole.
        for (const std::size_t block : {1, 2, 3, 7, 1 << 18}) {
            // Each combination gets a new fitter, so no units, feed or counts carry over. The mark
            // // is two characters long, which shows that it is put in as a string.
            MachineFitter fitter(profile("linuxcnc"), "//");
            EXPECT_EQ(fitter.fit_text(input, "MAIN", true, block), convert_text(input, "//")) << input << " " << block;
        }
    }
}

TEST(FittingCopy, OfALineLongerThanTheReaderTakesKeepsTheCommentRule)
{
    // With 70000 characters each long line spans about 18 of the 4096-byte blocks used below. One
    // is a comment line and the other is code with a comment after it, so both sides of the
    // comment rule are met.
    const std::string long_comment = "(" + std::string(70000, 'a') + "(b)";
    const std::string long_code = "G1 X1 " + std::string(70000, ' ') + "(c)";
    const std::string input = long_comment + "\r\n" + long_code + "\nG0 Z#1\n";
    MachineFitter fitter(profile("grbl"), ";");
    const std::string fitted = testing::lf_text(fitter.fit_text(input, "MAIN", true, 4096));
    // The last line shows that fitting goes on after the long ones: #1 was never assigned, so it
    // reads as 0 and Z#1 becomes Z0.
    EXPECT_EQ(fitted, testing::lf_text(convert_text(long_comment + "\n" + long_code + "\n", ";")) + "G0 Z0\n");
}

TEST(FittingCopy, KnowsTheUnitsInForceAfterEachPiece)
{
    // One fitter takes all the pieces in turn, since the units carry over from piece to piece. It
    // starts in mm.
    MachineFitter fitter(profile("grbl"), ";");
    EXPECT_FALSE(fitter.inch());
    fitter.fit_text("G20\nG0 X1\n", "MAIN", false);
    EXPECT_TRUE(fitter.inch());
    // A G21 inside a comment is no command, so the G20 of the piece before still holds.
    fitter.fit_text("(G21 in a comment)\nG1 X1 F1\n", "V-CLEAN", false);
    EXPECT_TRUE(fitter.inch());
    fitter.fit_text("G21\n", "CLEAN", true);
    EXPECT_FALSE(fitter.inch());
}

TEST(FitCounts, AddUp)
{
    // Equal words are summed and new ones added: G64 P0.001 goes from 2 to 3, M7 comes in with 1,
    // and the values make 3 + 4 = 7.
    FitCounts a, b;
    a.dropped = {{"G64 P0.001", 2}};
    b.dropped = {{"G64 P0.001", 1}, {"M7", 1}};
    a.values = 3;
    b.values = 4;
    b.program_ends = 6;
    // Five places for six program ends: the entry gives the full count, lists the places it has
    // and closes the list with "...".
    b.end_places = {"MAIN line 1", "MAIN line 2", "MAIN line 3", "MAIN line 4", "MAIN line 5"};
    a.add(b);
    const std::vector<std::string> expected = {
        "Fitted for Grbl 1.1: removed G64 P0.001 from 3 lines\n", "Fitted for Grbl 1.1: removed M7 from 1 line\n",
        "Fitted for Grbl 1.1: replaced 7 parameter values\n",
        "Fitted for Grbl 1.1: made 6 program ends before the last piece into comments (MAIN line 1, MAIN line 2, "
        "MAIN line 3, MAIN line 4, MAIN line 5, ...)\n"};
    EXPECT_EQ(fit_entries("Grbl 1.1", a), expected);
}

}  // namespace
}  // namespace ketrun
