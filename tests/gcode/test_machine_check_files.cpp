// The machine check over whole files: the rules that look beyond one line,
// line numbers, the shown excerpt, and reading in blocks of any size.
#include "gcode/machine_check.h"
#include "gcode/job_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

const MachineProfile& profile(const char* id)
{
    const MachineProfile* p = find_machine_profile(id);
    EXPECT_NE(p, nullptr) << id;
    return *p;
}

// The problems the check finds in `text`, and with `notes` its notes on the file.
std::vector<std::string> entries(const MachineProfile& p, std::string_view text, const std::string& name = "job.gcode",
                                 std::size_t block = 0, bool notes = false)
{
    std::vector<std::string> found;
    // Without notes the list holds problems alone, so a test can expect it to be empty even if the
    // file draws a note.
    MachineCheck check(p, name, [&](const MachineProblem& problem) {
        if (notes || !problem.note)
            found.push_back(problem_entry(problem));
    });
    // A block of 0 means the whole text in one feed. The + 1 keeps the step above zero for an
    // empty text too.
    if (block == 0)
        block = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += block)
        check.feed(text.data() + at, std::min(block, text.size() - at));
    // A last line without a line end is known to be complete only now: after "M400" another digit
    // could still follow. Notes on the file as a whole also need its end.
    check.finish();
    return found;
}

// An em dash between blanks, in UTF-8 bytes. In an entry it parts the excerpt of the line from
// what the firmware does with it.
const std::string dash = " \xE2\x80\x94 ";

// A job joined the way the run joins it: MAIN ends in M2 before V-CLEAN.
const std::string joined =
    "G21\nG1 X1 F100\nM2\n; Concatonated file v.ngc below here\nG1 X2\nM2\n";

struct ProgramEndCase {
    const char* profile;
    std::vector<std::string> expected;
};

class ProgramEnds : public ::testing::TestWithParam<ProgramEndCase> {};

TEST_P(ProgramEnds, AreProblemsOnlyWithCodeAfterThem)
{
    EXPECT_EQ(entries(profile(GetParam().profile), joined), GetParam().expected);
}

// The profile's id is also the test's name, and GoogleTest needs those to be unique: one row for
// each profile.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProgramEnds,
    ::testing::Values(
        ProgramEndCase{"grbl", {"job.gcode line 3: M2" + dash +
                                "Grbl 1.1 ends the program here: the spindle and coolant stop and the modes reset"}},
        ProgramEndCase{"linuxcnc", {"job.gcode line 3: M2" + dash + "LinuxCNC ends the program here: nothing after it runs"}},
        ProgramEndCase{"fluidnc", {"job.gcode line 3: M2" + dash + "FluidNC ends the program here and resets its modes"}},
        // Marlin and Klipper have no M2: an unknown command, reported and passed over.
        ProgramEndCase{"marlin", {}}, ProgramEndCase{"klipper", {}}),
    [](const ::testing::TestParamInfo<ProgramEndCase>& info) { return std::string(info.param.profile); });

TEST(ProgramEnds, AndTheProblemsAfterThemComeInTheOrderOfTheirLines)
{
    const std::vector<std::string> found = entries(profile("linuxcnc"), "G1 X1 F1\nM2\n(a (b))\nG1 X2\nM2\n(c (d))\n");
    // An ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].substr(0, 20), "job.gcode line 2: M2");
    EXPECT_EQ(found[1].substr(0, 25), "job.gcode line 3: (a (b))");
    EXPECT_EQ(found[2].substr(0, 25), "job.gcode line 6: (c (d))");
}

// Neither a comment nor a lone % after the end counts as code that would be lost.
TEST(ProgramEnds, ThatEndTheFileOrAreFollowedOnlyByCommentsPass)
{
    EXPECT_TRUE(entries(profile("linuxcnc"), "G1 X1 F1\nM30\n; done\n%\n").empty());
}

// The fixed tool-change block, written into a job in inches.
const std::string fixed_block =
    "; #####Tool change line added below here\nM400\nG0 Z40 F300\nG0 X0 Y0 F500\nM400\nM0\n";

TEST(ToolChangeBlock, InInchesIsAProblemForEveryProfile)
{
    for (const MachineProfile& p : machine_profiles()) {
        const std::vector<std::string> found = entries(p, "G20\nG1 X1 F5\n" + fixed_block);
        const std::string expected = "job.gcode line 5: G0 Z40 F300" + dash +
                                     "the tool-change block moves in inches here: G20 is in force, so its Z40 rises 40 inches";
        EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end()) << p.name;
    }
}

TEST(ToolChangeBlock, InMillimetresOrSwitchedToThemPasses)
{
    // LinuxCNC's check has nothing against the rest of these texts, M400 included, so an empty
    // list shows that the units pass.
    const MachineProfile& linuxcnc = profile("linuxcnc");
    EXPECT_TRUE(entries(linuxcnc, "G21\nG1 X1 F5\n" + fixed_block).empty());
    // The unit in force at the Z40 line decides, not the job's: G21 comes just before that line,
    // and G20 returns after the moves.
    const std::string switched =
        "G20\nG1 X1 F5\n; #####Tool change line added below here\nG4 P0\nG21\nG0 Z40 F300\nG0 X0 Y0 F500\nG4 P0\nG20\n"
        "M0 (TOOL CHANGE)\nG1 X2\n";
    EXPECT_TRUE(entries(linuxcnc, switched).empty());
}

TEST(Extension, MarlinListsOnlyExtensionsBeginningWithG)
{
    const std::string what = "Marlin 2's SD card menu lists only files whose extension begins with G";
    // The problem lies in the file's name, so the entry has no line number.
    EXPECT_EQ(entries(profile("marlin"), "G1 X1\n", "/jobs/sign.nc"),
              std::vector<std::string>{"/jobs/sign.nc: the extension .nc" + dash + what});
    // The G may be in either case. The extension is taken from the last part of the path:
    // "rev.2/sign.g" passes, while in "rev.g/sign" the dot belongs to the directory and the file
    // has no extension.
    EXPECT_TRUE(entries(profile("marlin"), "G1 X1\n", "sign.GCO").empty());
    EXPECT_TRUE(entries(profile("marlin"), "G1 X1\n", "rev.2/sign.g").empty());
    EXPECT_EQ(entries(profile("marlin"), "G1 X1\n", "rev.g/sign").size(), 1u);
}

TEST(Lines, AreCountedAlikeForEveryLineEndAndBlockSize)
{
    const std::string text = "G1 X1\r\nM400\rG1 X2\n\nM400";
    // Sizes 1 and 2 part the CR from its LF, 5 cuts the first M400 into "M40" and "0", and 0 feeds
    // it all at once.
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{0}}) {
        const std::vector<std::string> expected = {
            "job.gcode line 2: M400" + dash + "Grbl 1.1 stops with error 23 (a command number it can't read as a whole number)",
            "job.gcode line 5: M400" + dash + "Grbl 1.1 stops with error 23 (a command number it can't read as a whole number)"};
        EXPECT_EQ(entries(profile("grbl"), text, "job.gcode", block), expected) << "block " << block;
    }
}

TEST(Lines, LongerThanTheReaderTakesAreReportedNotRead)
{
    // Ten bytes over the limit and fed in pieces of 4096, so the long line spans many feeds. Its
    // entry gives a description in place of an excerpt, and the line after it is still read and
    // numbered correctly.
    const std::string text = "G1 X1\n" + std::string(max_line_length + 10, 'X') + "\nM400\n";
    const std::vector<std::string> found = entries(profile("grbl"), text, "job.gcode", 4096);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "job.gcode line 2: (a line of more than 65536 bytes)" + dash +
                            "not checked: no firmware reads a line this long");
    // 24 bytes reach just past the blank after M400, to the first byte of the dash.
    EXPECT_EQ(found[1].substr(0, 24), "job.gcode line 3: M400 \xE2");
}

TEST(Excerpt, CutsAt60CharactersOutsideAnyCharacterAndShowsControlsAsMarks)
{
    EXPECT_EQ(excerpt(std::string(60, 'a')), std::string(60, 'a'));
    EXPECT_EQ(excerpt(std::string(61, 'a')), std::string(60, 'a') + "...");
    // The cut is measured in bytes: the two-byte character fills bytes 60 and 61, so a cut after
    // 60 would split it, and the excerpt stops after 59.
    EXPECT_EQ(excerpt(std::string(59, 'a') + "\xC3\xBC" + "b"), std::string(59, 'a') + "...");
    // The control byte turns into '?', the tab into a blank.
    EXPECT_EQ(excerpt("M0\x01\tTC"), "M0? TC");
}

TEST(FileCheck, OfAMissingFileThrows)
{
    EXPECT_THROW(check_machine_file(profile("grbl"), "no/such/file.gcode", "file.gcode", [](const MachineProblem&) {}),
                 std::system_error);
}

// Arcs a firmware can't take as the modes before them leave them: a G2 or G3
// in force, G91 read on an earlier line.
TEST(ModalArcs, RadiusAndRelativeArcsAsTheModesStand)
{
    const std::string text = "G90\nG2 X2 Y0 I1 J0 F100\nX4 R1\nG91\nG3 X-2 Y0 I-1 J0\nG1 X1\nG90\nG2 X9 I1\n";
    EXPECT_EQ(entries(profile("klipper"), text),
              (std::vector<std::string>{
                  "job.gcode line 3: X4 R1" + dash + "Klipper stops the print: \"G2/G3 does not support R moves\"",
                  "job.gcode line 5: G3 X-2 Y0 I-1 J0" + dash +
                      "Klipper stops the print: \"G2/G3 does not support relative move mode\""}));
    EXPECT_TRUE(entries(profile("grbl"), text).empty());  // Grbl 1.1 takes both
}

struct NoteCase {
    const char* profile;
    std::string text;
    std::vector<std::string> notes;  // after the problems, once a file
};

class FileNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(FileNotes, ComeOnceAFileAfterItsProblems)
{
    const NoteCase& c = GetParam();
    std::vector<std::string> notes;
    for (const std::string& entry : entries(profile(c.profile), c.text, "job.gcode", 0, true)) {
        // The prefix is 17 characters long and is cut off. Entries without it are problems and are
        // left out of the comparison.
        if (entry.starts_with("job.gcode: note: "))
            notes.push_back(entry.substr(17));
    }
    EXPECT_EQ(notes, c.notes);
}

// Each command is named once, though M3 and M5 come twice in the case's text. The order is the
// note's own: in that text M8 comes before M5.
const std::string klipper_ignores =
    "stock Klipper ignores M3, M5, M8, M2 (\"Unknown command\"); macros of your own in printer.cfg, such as "
    "[gcode_macro M3], give such commands a meaning";
// Expected only where a line fails, here M400; the grblHAL case without an error expects no note.
const std::string grblhal_after_error =
    "after an error grblHAL answers each G-code line that follows with the same error without running it, until an "
    "empty line or a $ command: one error costs the lines after it too";

// No name function is given, so GoogleTest numbers the rows and a profile can stand here more than
// once. Marlin's note groups commands by the build option they need, not by their place in the
// file. The last row has a G64 that Grbl 1.1 rejects, yet the advice about lines after an error is
// not given for it.
INSTANTIATE_TEST_SUITE_P(
    Profiles, FileNotes,
    ::testing::Values(NoteCase{"klipper", "M3 S3000\nG1 X1 F10\nM8\nM5\nM3 S100\nM5\nM2\n", {klipper_ignores}},
                      NoteCase{"klipper", "G1 X1 F10\nPAUSE\n", {}},
                      // F-Engrave's joined job fitted for Marlin: its preamble, the tool change, the end.
                      NoteCase{"marlin", "G17\nM3 S3000\nG1 X1 F10\nM5\nM0 Change the tool\nM3 S3000\nM5\nM2\n",
                               {"a default Marlin 2 build answers \"Unknown command\" to M0 (an LCD with a button, or "
                                "EMERGENCY_PARSER to resume with M108), M3, M5 (SPINDLE_FEATURE or LASER_FEATURE), "
                                "G17 (CNC_WORKSPACE_PLANES), M2 (none: Marlin has no program end); built with the "
                                "option named, it runs them"}},
                      NoteCase{"grblhal", "G1 X1 F10\nM400\nG1 X2\n", {grblhal_after_error}},
                      NoteCase{"grblhal", "M3 S1000\nG1 X1 F10\nM5\n", {}},
                      NoteCase{"grbl", "G1 X1 F10\nG64 P0.01\nM3\n", {}}));

}  // namespace
}  // namespace ketrun::gcode
