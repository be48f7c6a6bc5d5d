// Inputs a user may pick by mistake: a folder, a file that is gone, an empty
// path, a FIFO nobody writes to, a device that never ends. Every file
// operation ends with a FileError naming the input and the reason, quickly
// (a FIFO must not block, /dev/zero must not be read), and writes nothing.
// Each case runs in a child with a deadline and a file size limit, so a
// regression fails here instead of hanging or filling the disk.
#include "fault_child.h"
#include "processing/file_operations.h"
#include "processing/processing_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ketrun {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

const std::string main_text = "(Main)\nG1 X1\n";
const std::string joined_text = "(already joined)\n";

struct InputCase {
    const char* name;
    const char* file;  // in the test's folder; "" is the empty path
    std::function<void(const fs::path&)> make;
    const char* reason;
};

const std::vector<InputCase> input_cases = {
    {"a folder", "folder.ngc", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
    {"a missing file", "gone.ngc", [](const fs::path&) {}, "No such file or directory"},
    {"the empty path", "", [](const fs::path&) {}, "No such file or directory"},
    {"a FIFO without a writer", "pipe.ngc", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "Not a regular file"},
    {"a link to /dev/zero", "zero.ngc", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     "Not a regular file"},
};

struct Operation {
    const char* name;
    std::function<void(const fs::path& input)> run;
    std::set<std::string> new_files;  // what the operation writes before it reaches the input
};

// Run inside the test's folder, so relative paths (the empty one) resolve there.
const std::vector<Operation> operations = {
    {"modify_main", [](const fs::path& in) { modify_main(in, "gcode", ";"); }, {}},
    {"concatenate_file", [](const fs::path& in) { concatenate_file("joined.gcode", in, ";"); }, {}},
    {"prepend_file", [](const fs::path& in) { prepend_file("joined.gcode", in, ";"); }, {}},
    {"separate run with it as V-CLEAN",
     [](const fs::path& in) {
         RunSnapshot run;
         run.concatenate = false;
         run.main = "main.ngc";
         run.vclean = in;
         run_processing(run, [](std::string_view) {});
     },
     {"main.gcode"}},
};

TEST(UnusableInputs, EveryOperationFailsQuicklyNamingTheInput)
{
    for (const Operation& operation : operations) {
        for (const InputCase& c : input_cases) {
            SCOPED_TRACE(std::string(operation.name) + ", " + c.name);
            TempFolder folder;
            write_file(folder / "main.ngc", main_text);
            write_file(folder / "joined.gcode", joined_text);
            const fs::path input = c.file;
            c.make(folder / input);
            std::set<std::string> expected_names = folder.names();
            expected_names.insert(operation.new_files.begin(), operation.new_files.end());

            const std::string outcome = testing::run_bounded([&] {
                const testing::WorkingDirectory here(folder.path());
                return testing::error_of([&] { operation.run(input); });
            });
            const std::string shown = *c.file ? c.file : "an empty file name";
            EXPECT_EQ(outcome, "Could not read " + shown + ": " + c.reason);
            EXPECT_EQ(folder.names(), expected_names);
            EXPECT_EQ(read_file(folder / "joined.gcode"), joined_text);
        }
    }
}

// The output goes beside its input, so the only way to a missing output
// folder is an extension with a separator in it.
TEST(UnusableInputs, OutputFolderThatDoesNotExistFailsNamingTheOutput)
{
    TempFolder folder;
    write_file(folder / "main.ngc", main_text);
    const std::set<std::string> names_before = folder.names();
    RunSnapshot run;
    run.main = folder / "main.ngc";
    run.extension = "gcode/out";
    for (const bool concatenate : {true, false}) {
        run.concatenate = concatenate;
        const std::string error = testing::error_of([&] { run_processing(run, [](std::string_view) {}); });
        EXPECT_EQ(error, "Could not write " + (folder / "main.gcode/out").string() + ": No such file or directory");
        EXPECT_EQ(folder.names(), names_before);
    }
}

}  // namespace
}  // namespace ketrun
