// Read-only files and folders: an output or Ketrun.ini that can't be written
// is reported with the file and the reason and stays exactly as it was;
// nothing is created beside it. As root the cases run as user "nobody",
// since root ignores permissions.
#include "fault_child.h"
#include "processing/processing_run.h"
#include "settings/settings_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ketrun {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr auto read_only_file = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// Read and execute for all three classes, 0444 | 0111 = 0555. The execute bits let a process reach
// files inside the folder; without them opening main.ngc would fail before any write was tried.
// With no write bit, no entry can be created, renamed or removed.
constexpr auto read_only_folder = read_only_file | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// The stores below set User's extension to "nc", so one that got through would change these bytes
// and show in the comparison.
const std::string factory_ini = "[Default]\nextension = gcode\n\n[User]\nextension = gcode\n\n";

// Leaves the snapshot's extension at its default, which the cases expect to give main.gcode.
void start(const fs::path& folder, bool concatenate)
{
    RunSnapshot run;
    run.main = folder / "main.ngc";
    run.concatenate = concatenate;
    run_processing(run, [](std::string_view) {});
}

struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    const char* read_only;  // the file made read-only; "" for the folder
    // Called in the child, after the permissions are set.
    std::function<void(const fs::path& folder)> write;
    const char* refused;  // the file the failure names
};

// Where only the file is read-only, its folder stays writable, and POSIX would let a rename
// replace the file whatever its mode. Those cases therefore pass only if the file's own permission
// is respected.
const std::vector<Case> cases = {
    {"run, join, read-only earlier output", {{"main.ngc", "(M)\n"}, {"main.gcode", "earlier\n"}}, "main.gcode",
     [](const fs::path& folder) { start(folder, true); }, "main.gcode"},
    {"run, separate, read-only earlier output", {{"main.ngc", "(M)\n"}, {"main.gcode", "earlier\n"}}, "main.gcode",
     [](const fs::path& folder) { start(folder, false); }, "main.gcode"},
    {"run in a read-only folder", {{"main.ngc", "(M)\n"}}, "", [](const fs::path& folder) { start(folder, true); },
     "main.gcode"},
    {"config_save to a read-only Ketrun.ini", {{"Ketrun.ini", factory_ini}}, "Ketrun.ini",
     [](const fs::path& folder) { config_save("extension", "nc", "User", [](std::string_view) {}, folder / "Ketrun.ini"); },
     "Ketrun.ini"},
    {"config_save in a read-only folder", {{"Ketrun.ini", factory_ini}}, "",
     [](const fs::path& folder) { config_save("extension", "nc", "User", [](std::string_view) {}, folder / "Ketrun.ini"); },
     "Ketrun.ini"},
    {"check_configfile in a read-only folder", {}, "",
     [](const fs::path& folder) { check_configfile(folder / "Ketrun.ini"); }, "Ketrun.ini"},
};

TEST(ReadOnly, WriteIsRefusedNamingTheFileAndChangesNothing)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const auto& [name, bytes] : c.files)
            write_file(folder / name, bytes);
        // An empty string's first character is '\0', so "" picks the folder itself.
        const fs::path made_read_only = *c.read_only ? folder / c.read_only : folder.path();
        // Comes after the files are written, since an ordinary user couldn't add them to a folder
        // of mode 0555.
        fs::permissions(made_read_only, *c.read_only ? read_only_file : read_only_folder);
        // Holds names and bytes only, so the child's change of owner doesn't count as a
        // difference.
        const auto before = contents(folder);

        const std::string outcome =
            testing::run_unprivileged(folder.path(), [&] { return testing::error_of([&] { c.write(folder.path()); }); });
        // The skip returns from the whole test, so the remaining cases are not tried either.
        if (outcome == testing::cannot_drop_root)
            GTEST_SKIP() << "running as root, which ignores permissions, and can't become user nobody";
        // In a read-only folder the error still names the file to be written, not the folder.
        EXPECT_EQ(outcome, "Could not write " + (folder / c.refused).string() + ": Permission denied");
        EXPECT_EQ(contents(folder), before);
    }
}

// Reading needs no write permission: a read-only Ketrun.ini still gives its values.
TEST(ReadOnly, ReadOnlyKetrunIniIsStillRead)
{
    TempFolder folder;
    write_file(folder / "Ketrun.ini", factory_ini);
    fs::permissions(folder / "Ketrun.ini", read_only_file);
    // With the folder closed as well, a read that needed to create a file beside Ketrun.ini would
    // fail here.
    fs::permissions(folder.path(), read_only_folder);
    const std::string outcome = testing::run_unprivileged(folder.path(), [&] {
        return config_read_text("extension", "User", folder / "Ketrun.ini");
    });
    if (outcome == testing::cannot_drop_root)
        GTEST_SKIP() << "running as root, which ignores permissions, and can't become user nobody";
    EXPECT_EQ(outcome, "gcode");
}

}  // namespace
}  // namespace ketrun
