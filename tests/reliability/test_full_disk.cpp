// A full disk while an output or Ketrun.ini is written: a file size limit in
// a child process makes every write past it fail (EFBIG) as a full disk
// would. The failure names the file the user knows and the system's reason;
// the earlier file of that name is left byte for byte and no temporary
// remains beside it.
#include "fault_child.h"
#include "processing/processing_run.h"
#include "settings/settings_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ketrun {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr rlim_t disk_space = 100000;                   // bytes any one file may reach
const std::string too_big(3 * disk_space, 'G');         // an input whose output can't fit
const std::string small_job = "(Main)\nG1 X1 (feed)\n";
const std::string earlier = "earlier output\n";

struct RunCase {
    const char* name;
    bool concatenate;
    std::map<std::string, std::string> inputs;  // main.ngc is MAIN; v.ngc V-CLEAN, s.ngc START, e.ngc END when given
    std::string failing_output;                 // the output the failure names
    std::map<std::string, std::string> written;  // outputs completed before the failure, with their content
};

const std::vector<RunCase> run_cases = {
    {"separate mode, MAIN output", false, {{"main.ngc", too_big}}, "main.gcode", {}},
    {"separate mode, V-CLEAN output after MAIN", false, {{"main.ngc", small_job}, {"v.ngc", too_big}}, "v.gcode",
     {{"main.gcode", ";(Main)\nG1 X1 (feed)\n"}}},
    {"join, at the END piece", true, {{"main.ngc", small_job}, {"e.ngc", too_big}}, "main.gcode", {}},
    {"join, while START is put in front", true, {{"main.ngc", small_job}, {"s.ngc", too_big}}, "main.gcode", {}},
};

RunSnapshot snapshot_of(const RunCase& c, const TempFolder& folder)
{
    RunSnapshot run;
    run.concatenate = c.concatenate;
    run.main = folder / "main.ngc";
    const std::map<std::string, std::optional<fs::path>*> slots = {
        {"v.ngc", &run.vclean}, {"s.ngc", &run.start}, {"e.ngc", &run.end}};
    for (const auto& [name, slot] : slots)
        if (c.inputs.count(name) != 0)
            *slot = folder / name;
    return run;
}

// Each output of the run existed before with other content.
TEST(FullDisk, FailedRunNamesTheOutputAndKeepsEarlierOutputsWhole)
{
    for (const RunCase& c : run_cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const auto& [name, bytes] : c.inputs)
            write_file(folder / name, bytes);
        for (const char* output : {"main.gcode", "v.gcode"})
            write_file(folder / output, earlier);
        auto expected = contents(folder);
        for (const auto& [name, bytes] : c.written)
            expected[name] = bytes;

        const std::string outcome = testing::run_with_file_size_limit(disk_space, [&] {
            std::vector<std::string> entries;
            const std::string error =
                testing::error_of([&] { run_processing(snapshot_of(c, folder), [&](auto e) { entries.emplace_back(e); }); });
            return error + "|" + (entries.empty() ? std::string() : entries.back());
        });
        const std::string failure = "Could not write " + (folder / c.failing_output).string() + ": File too large";
        EXPECT_TRUE(outcome.starts_with(failure + "|")) << outcome;
        EXPECT_FALSE(outcome.ends_with("|.... Files completed....\n")) << "a failed run logged its end";
        EXPECT_EQ(contents(folder), expected);
    }
}

struct StoreCase {
    const char* name;
    bool file_exists;
    std::function<void(const fs::path&)> store;
};

const std::string long_value(200, 'M');

const std::vector<StoreCase> store_cases = {
    {"config_save of a longer value", true,
     [](const fs::path& file) { config_save("toolchange", long_value, "User", [](std::string_view) {}, file); }},
    {"check_configfile creating the file", false, [](const fs::path& file) { check_configfile(file); }},
};

// The limit lets the current Ketrun.ini be written again, but not a longer one.
TEST(FullDisk, FailedStoreNamesKetrunIniAndKeepsItWhole)
{
    for (const StoreCase& c : store_cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path file = folder / "Ketrun.ini";
        check_configfile(file);
        const rlim_t space = fs::file_size(file) + 10;
        if (!c.file_exists)
            fs::remove(file);
        const auto before = contents(folder);
        const std::string outcome = testing::run_with_file_size_limit(c.file_exists ? space : 10, [&] {
            return testing::error_of([&] { c.store(file); });
        });
        EXPECT_EQ(outcome, "Could not write " + file.string() + ": File too large");
        EXPECT_EQ(contents(folder), before);
    }
}

}  // namespace
}  // namespace ketrun
