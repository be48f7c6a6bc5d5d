// The Start command's run: the joined file byte for byte, the entries, and
// the refusals and failures that must leave the user's files as they were.
#include "files/errors.h"
#include "processing/processing_run.h"
#include "support/error_text.h"
#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/child_process.h"
#include <sys/stat.h>
#endif

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ketrun {
namespace {

using testing::contents;
using testing::read_file;
using testing::read_output;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

// The inputs of one job; CLEAN has no final line end and V-CLEAN has CR LF.
const std::string main_text = "(Main header)\nG0 Z1\nG1 X1 (feed)\n";
const std::string vclean_text = "(V (clean))\r\nG1 X2\r\n";
const std::string clean_text = "(C)\nG1 X3";
const std::string start_text = "(S)\nG90\n";
const std::string end_text = "(E)\nM2\n";

// Only a line that begins with ( is marked; the (feed) after code stays as it is.
const std::string main_converted = ";(Main header)\nG0 Z1\nG1 X1 (feed)\n";
// In a marked line each ( gets the mark, so the nested one has its own ; too.
const std::string vclean_converted = ";(V ;(clean))\nG1 X2\n";
// Converting adds no final line end, which is why the joins below have to account for one after
// CLEAN.
const std::string clean_converted = ";(C)\nG1 X3";
const std::string start_converted = ";(S)\nG90\n";
const std::string end_converted = ";(E)\nM2\n";
// The block as written with the mark ; and the tool change M6 T2 that SetUp selects; the other
// moves in it are fixed text.
const std::string toolchange_block =
    "; #####Tool change line added below here\nM400\nG0 Z40 F300\nG0 X0 Y0 F500\nM400\nM6 T2\n";

// All five input files are on disk for each test, but only MAIN is selected. A test opts in to the
// others by setting their paths in run, then calls start() and looks at the output and the
// entries.
class ProcessingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(path("main.ngc"), main_text);
        write_file(path("v.ngc"), vclean_text);
        write_file(path("c.ngc"), clean_text);
        write_file(path("s.ngc"), start_text);
        write_file(path("e.ngc"), end_text);
        run.main = path("main.ngc");
        run.toolchange = "M6 T2";
    }

    fs::path path(const std::string& name) const { return folder / name; }
    // The marker holds the input's path as selected, folder included. Its spelling is part of the
    // output and is compared byte for byte, so it must match what the run writes.
    std::string marker(const std::string& name) const { return "; Concatonated file " + path(name).string() + " below here\n"; }

    fs::path start()
    {
        // Each entry is copied into a string of the fixture, and a second start() adds to the same
        // list.
        return run_processing(run, [this](std::string_view entry) { entries.emplace_back(entry); });
    }

    TempFolder folder;
    RunSnapshot run;
    std::vector<std::string> entries;
};

TEST_F(ProcessingRun, JoinOfOnlyMainIsTheConvertedMain)
{
    EXPECT_EQ(start(), path("main.gcode"));
    // With MAIN alone nothing is added, not even a line end; the extra ones in later tests come
    // with the other pieces.
    EXPECT_EQ(read_output(path("main.gcode")), main_converted);
    // A slot left empty is logged too. START and END come last in the log, whatever their place in
    // the file.
    const std::vector<std::string> expected = {
        "File updates started....\n",   "Processing the MAIN file....\n", "No V-CLEAN file to process...",
        "No CLEAN file to process...",  "No START file to process...",    "No END file to process...",
        "File " + path("main.gcode").string() + " written\n", ".... Files completed....\n"};
    EXPECT_EQ(entries, expected);
}

TEST_F(ProcessingRun, JoinOfAllFiveFollowsThePieceOrder)
{
    run.vclean = path("v.ngc");
    run.clean = path("c.ngc");
    run.start = path("s.ngc");
    run.end = path("e.ngc");
    start();
    // CLEAN has no line end of its own, so the first \n after it ends its last line and the second
    // makes the blank line before END's marker. V-CLEAN ends its last line itself, so one \n is
    // enough for a blank line there. The \n at the very end comes with START, as the test with
    // only START and MAIN shows.
    const std::string expected = start_converted + "\n; Prepended file above here\n" + main_converted +
                                 marker("v.ngc") + vclean_converted + "\n" + toolchange_block + marker("c.ngc") +
                                 clean_converted + "\n" + "\n" + marker("e.ngc") + end_converted + "\n";
    EXPECT_EQ(read_output(path("main.gcode")), expected);
    // START is logged after CLEAN although it stands first in the file, because it is put in front
    // of the pieces already joined.
    const std::vector<std::string> expected_entries = {
        "File updates started....\n", "Processing the MAIN file....\n", "Processing V-CLEAN file...",
        "Added the toolchange line to the file....\n", "Processing CLEAN file...", "Processing START file...",
        "Processing END file...", "File " + path("main.gcode").string() + " written\n", ".... Files completed....\n"};
    EXPECT_EQ(entries, expected_entries);
}

TEST_F(ProcessingRun, CleanWithoutVcleanFollowsMainWithTheToolChange)
{
    run.clean = path("c.ngc");
    run.toolchange = "";
    start();
    // An empty tool change doesn't drop the block: the second \n at the end is the empty line
    // where M6 T2 would stand. The block follows MAIN directly, as the blank line before it
    // elsewhere belongs to V-CLEAN.
    const std::string block = "; #####Tool change line added below here\nM400\nG0 Z40 F300\nG0 X0 Y0 F500\nM400\n\n";
    EXPECT_EQ(read_output(path("main.gcode")), main_converted + block + marker("c.ngc") + clean_converted + "\n");
}

TEST_F(ProcessingRun, InputWithoutFinalLineEndIsContinuedOnItsLastLine)
{
    write_file(path("main.ngc"), "(M)\nG1");
    run.vclean = path("v.ngc");
    start();
    // No line end is put in after MAIN, so the marker lands behind G1 on the same line. As it
    // starts with the comment character, the G1 in front of it is still read as code.
    EXPECT_EQ(read_output(path("main.gcode")), ";(M)\nG1" + marker("v.ngc") + vclean_converted + "\n");
}

TEST_F(ProcessingRun, EmptyCommentCharacterChangesNoLineAndMarkersStartWithABlank)
{
    run.commentchar = "";
    run.vclean = path("v.ngc");
    run.start = path("s.ngc");
    start();
    // The marker texts begin with a blank after the comment character, and that blank is left when
    // the character is empty. Of the two \n at the end, one follows V-CLEAN and one comes with
    // START.
    const std::string expected = start_text + "\n Prepended file above here\n" + main_text + " Concatonated file " +
                                 path("v.ngc").string() + " below here\n" + "(V (clean))\nG1 X2\n" + "\n" + "\n";
    EXPECT_EQ(read_output(path("main.gcode")), expected);
}

TEST_F(ProcessingRun, StartPutInFrontDoesNotMarkTheRestAgain)
{
    // This mark makes a second conversion visible: a line marked with ( still begins with ( and
    // would get another one. With ; a second pass could go unnoticed, since ;(S) no longer begins
    // with a parenthesis.
    run.commentchar = "(";
    run.start = path("s.ngc");
    start();
    const std::string expected =
        "((S)\nG90\n" "\n( Prepended file above here\n" "((Main header)\nG0 Z1\nG1 X1 (feed)\n" "\n";
    EXPECT_EQ(read_output(path("main.gcode")), expected);
}

TEST_F(ProcessingRun, StartWorksWhateverTheExtensionAndLeavesNoTemporaries)
{
    // MAIN and START are given as bare names below, so the working directory has to be the test's
    // folder for them to be found.
    const testing::WorkingDirectory here(folder.path());
    write_file(path("x1f5d3g4.ngc"), start_text);
    write_file(path("main.txt"), main_text);
    run.main = "main.txt";
    run.start = "x1f5d3g4.ngc";
    // The output is main.ngc, which shares START's extension but is no input of this run. The
    // main.ngc from SetUp isn't selected, so it may be replaced.
    run.extension = "ngc";
    start();
    EXPECT_EQ(read_output(path("main.ngc")), start_converted + "\n; Prepended file above here\n" + main_converted + "\n");
    EXPECT_EQ(read_file(path("x1f5d3g4.ngc")), start_text);
    // The files of SetUp and the two written here, with the output under a name already present.
    // Any further name would be a temporary left behind.
    const std::set<std::string> expected = {"c.ngc", "e.ngc", "main.ngc", "main.txt", "s.ngc", "v.ngc", "x1f5d3g4.ngc"};
    EXPECT_EQ(folder.names(), expected);
}

TEST_F(ProcessingRun, SeparateModeConvertsEachFileBesideItsInputAndIgnoresStartAndEnd)
{
    run.concatenate = false;
    run.vclean = path("v.ngc");
    run.clean = path("c.ngc");
    run.start = path("s.ngc");
    run.end = path("e.ngc");
    start();
    EXPECT_EQ(read_output(path("main.gcode")), main_converted);
    EXPECT_EQ(read_output(path("v.gcode")), vclean_converted);
    EXPECT_EQ(read_output(path("c.gcode")), clean_converted);
    // START and END belong to the join only, so they are neither converted nor logged, not even as
    // missing.
    EXPECT_FALSE(fs::exists(path("s.gcode")));
    EXPECT_FALSE(fs::exists(path("e.gcode")));
    // There is no tool change entry, and the "written" entry names only MAIN's output although
    // three files were written.
    const std::vector<std::string> expected = {
        "File updates started....\n", "Processing the MAIN file....\n", "Processing V-CLEAN file...",
        "Processing CLEAN file...", "File " + path("main.gcode").string() + " written\n", ".... Files completed....\n"};
    EXPECT_EQ(entries, expected);
}

TEST_F(ProcessingRun, RunningTwiceGivesTheSameOutput)
{
    run.vclean = path("v.ngc");
    run.clean = path("c.ngc");
    start();
    const std::string first = read_output(path("main.gcode"));
    start();
    EXPECT_EQ(read_output(path("main.gcode")), first);
    // The list is cut in half below, which needs an even number of entries; the assertion stops
    // the test before a wrong split.
    ASSERT_EQ(entries.size() % 2, 0u);
    const std::vector<std::string> first_run(entries.begin(), entries.begin() + entries.size() / 2);
    const std::vector<std::string> second_run(entries.begin() + entries.size() / 2, entries.end());
    // The second run finds main.gcode already there, so it must replace it and log nothing
    // different.
    EXPECT_EQ(second_run, first_run);
}

TEST_F(ProcessingRun, SameInputAsVcleanAndCleanIsReadTwice)
{
    run.vclean = path("v.ngc");
    run.clean = path("v.ngc");
    start();
    // In join mode one file may fill two slots, since both only read it. In separate mode the same
    // choice is refused, as both would write v.gcode.
    EXPECT_EQ(read_output(path("main.gcode")),
              main_converted + marker("v.ngc") + vclean_converted + "\n" + toolchange_block + marker("v.ngc") +
                  vclean_converted + "\n");
}

// Refusals: nothing logged, nothing written, every file as it was.
struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture and get the snapshot and
    // the folder as arguments.
    void (*arrange)(RunSnapshot&, const TempFolder&);
    const char* message_part;
};

const std::vector<RefusalCase> refusal_cases = {
    {"no_main", [](RunSnapshot& run, const TempFolder&) { run.main.reset(); }, "No MAIN file selected."},
    {"output_is_main", [](RunSnapshot& run, const TempFolder&) { run.extension = "ngc"; },
     "main.ngc is also an input file; choose another extension."},
    {"output_is_a_later_input",
     [](RunSnapshot& run, const TempFolder& folder) {
         // The END file bears the very name the output would get, so writing the join would
         // destroy an input.
         write_file(folder / "main.gcode", "(not to be lost)\n");
         run.end = folder / "main.gcode";
     },
     "main.gcode is also an input file"},
#ifndef _WIN32  // links on Windows need rights a test can't count on
    {"output_reached_through_a_link",
     [](RunSnapshot& run, const TempFolder& folder) {
         // The output's name is a link to V-CLEAN: the two paths differ as text but reach the same
         // file.
         fs::create_symlink(folder / "v.ngc", folder / "main.gcode");
         run.vclean = folder / "v.ngc";
     },
     "main.gcode is also an input file"},
#endif
    {"output_spelled_another_way",
     [](RunSnapshot& run, const TempFolder& folder) {
         // The output becomes sub/../main.gcode while V-CLEAN is main.gcode, so comparing the
         // paths as text would miss that they are one file. The folder sub has to exist for the
         // path to resolve.
         run.main = folder / "sub" / ".." / "main.ngc";
         fs::create_directory(folder / "sub");
         run.vclean = folder / "main.gcode";
         write_file(folder / "main.gcode", "(not to be lost)\n");
     },
     "is also an input file"},
    {"separate_outputs_collide",
     [](RunSnapshot& run, const TempFolder& folder) {
         // Both slots hold v.ngc, so each would be converted to v.gcode and the second would
         // replace the first.
         run.concatenate = false;
         run.vclean = folder / "v.ngc";
         run.clean = folder / "v.ngc";
     },
     "v.gcode would be written twice"},
};

TEST_F(ProcessingRun, RefusedRunsWriteAndLogNothing)
{
    for (const RefusalCase& c : refusal_cases) {
        // A folder for each case, so that files and links arranged for one can't affect the next.
        TempFolder case_folder;
        for (const char* name : {"main.ngc", "v.ngc", "c.ngc"})
            write_file(case_folder / name, "(" + std::string(name) + ")\n");
        RunSnapshot snapshot;
        snapshot.main = case_folder / "main.ngc";
        c.arrange(snapshot, case_folder);
        // Taken after arrange, so the files a case adds are also checked to be unchanged.
        const auto before = contents(case_folder);
        std::vector<std::string> logged;
        try {
            run_processing(snapshot, [&](std::string_view entry) { logged.emplace_back(entry); });
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const RunRefused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.message_part), std::string::npos) << c.name << ": " << refused.what();
        }
        EXPECT_TRUE(logged.empty()) << c.name;
        EXPECT_EQ(contents(case_folder), before) << c.name;
    }
}

// Failures at a step: the entries so far stay, the earlier output of the same
// name is untouched, and no temporary is left.
struct FailureCase {
    const char* name;
    void (*arrange)(RunSnapshot&, const TempFolder&);
    std::string message_end;
    // Counts the entries logged before the step fails. MAIN is logged before it is read, so a
    // missing MAIN leaves 2; V-CLEAN is logged only once read, so a missing one also leaves 2. A
    // bad CLEAN leaves 4: the start, MAIN, the absent V-CLEAN and the tool change.
    std::size_t entries_before_failure;
};

const std::vector<FailureCase> failure_cases = {
    {"missing_vclean", [](RunSnapshot& run, const TempFolder& f) { run.vclean = f / "gone.ngc"; },
     "gone.ngc: No such file or directory", 2},
    {"folder_as_clean",
     [](RunSnapshot& run, const TempFolder& f) {
         fs::create_directory(f / "folder");
         run.clean = f / "folder";
     },
     "folder: Is a directory", 4},
#ifdef _WIN32
    {"device_as_end", [](RunSnapshot& run, const TempFolder&) { run.end = "NUL"; }, "NUL: Not a regular file", 5},
#else
    {"fifo_as_start",
     [](RunSnapshot& run, const TempFolder& f) {
         // Opening a pipe that has no writer waits for one, so the run has to see that it isn't a
         // regular file before opening it for reading. /dev/zero in the next case never ends and
         // would be read forever.
         ASSERT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);
         run.start = f / "pipe";
     },
     "pipe: Not a regular file", 4},
    {"device_as_end", [](RunSnapshot& run, const TempFolder&) { run.end = "/dev/zero"; },
     "/dev/zero: Not a regular file", 5},
#endif
    {"empty_path_as_vclean", [](RunSnapshot& run, const TempFolder&) { run.vclean = fs::path(); },
     "Could not read an empty file name: No such file or directory", 2},
    {"missing_main", [](RunSnapshot& run, const TempFolder& f) { run.main = f / "nothing.ngc"; },
     "nothing.ngc: No such file or directory", 2},
};

TEST_F(ProcessingRun, FailingStepKeepsEntriesAndLeavesEarlierOutputWhole)
{
    for (const FailureCase& c : failure_cases) {
        TempFolder case_folder;
        write_file(case_folder / "main.ngc", main_text);
        write_file(case_folder / "main.gcode", "earlier output\n");
        RunSnapshot snapshot;
        snapshot.main = case_folder / "main.ngc";
        c.arrange(snapshot, case_folder);
        // Taken after arrange, so a folder or pipe made by the case is expected to be there
        // afterwards too.
        const std::set<std::string> names_before = case_folder.names();
        std::vector<std::string> logged;
        try {
            run_processing(snapshot, [&](std::string_view entry) { logged.emplace_back(entry); });
            ADD_FAILURE() << c.name << ": did not fail";
        } catch (const FileError& error) {
            const std::string what = error.what();
            // Only the end is compared, because the message has the temporary folder's path before
            // it.
            EXPECT_TRUE(what.ends_with(c.message_end)) << c.name << ": " << what;
        }
        EXPECT_EQ(logged.size(), c.entries_before_failure) << c.name;
        EXPECT_EQ(read_file(case_folder / "main.gcode"), "earlier output\n") << c.name;
        EXPECT_EQ(case_folder.names(), names_before) << c.name;
    }
}

TEST_F(ProcessingRun, SeparateModeKeepsOutputsCompletedBeforeAFailure)
{
    run.concatenate = false;
    run.vclean = path("v.ngc");
    run.clean = path("missing.ngc");
    // Each output is complete before the next file is begun, so a missing CLEAN doesn't undo MAIN
    // and V-CLEAN. A failed join, by contrast, leaves no new output at all.
    EXPECT_THROW(start(), FileError);
    EXPECT_EQ(read_output(path("main.gcode")), main_converted);
    EXPECT_EQ(read_output(path("v.gcode")), vclean_converted);
    EXPECT_EQ(entries.back(), "Processing V-CLEAN file...");
}

// A full disk (a file size limit of 100000 bytes, in a child) while the join
// is written, and while START is put in front of a join that fit on its own.
struct FullDiskCase {
    const char* name;
    std::size_t main_size;
    std::size_t start_size;  // 0: no START
};

TEST_F(ProcessingRun, FullDiskNamesTheOutputAndKeepsTheEarlierOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is made with a POSIX file size limit";
#else
    // In the first case MAIN alone passes the 100000 bytes. In the second, MAIN with 60001 bytes
    // and the short V-CLEAN fit, and only the 50001 bytes of START take the file over the limit.
    const FullDiskCase cases[] = {{"writing_the_join", 300000, 0}, {"putting_start_in_front", 60000, 50000}};
    for (const FullDiskCase& c : cases) {
        write_file(path("main.ngc"), std::string(c.main_size, 'G') + "\n");
        write_file(path("s.ngc"), std::string(c.start_size, 'S') + "\n");
        write_file(path("main.gcode"), "earlier output\n");
        run.vclean = path("v.ngc");
        // run is shared by the cases and START is only ever set, so a case without START has to
        // come before one with it.
        if (c.start_size > 0)
            run.start = path("s.ngc");
        const std::set<std::string> names_before = folder.names();
        // The limit holds in the child only, so this process can still write the next case's
        // files. The error comes back as text.
        const std::string outcome =
            testing::run_with_file_size_limit(100000, [this] { return testing::error_of([this] { start(); }); });
        // The message has to name the output the user knows, not a temporary file the write may
        // have gone to.
        EXPECT_EQ(outcome, "Could not write " + path("main.gcode").string() + ": File too large") << c.name;
        EXPECT_EQ(read_file(path("main.gcode")), "earlier output\n") << c.name;
        EXPECT_EQ(folder.names(), names_before) << c.name;
    }
#endif
}

}  // namespace
}  // namespace ketrun
