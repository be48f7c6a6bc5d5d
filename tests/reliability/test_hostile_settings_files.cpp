// Ketrun.ini files a program must survive: empty, binary garbage, a 10 MB
// G-code file saved under the name, reference loops and reference trees
// that would take forever to expand. Reading fails with a message (or
// gives the value, quickly); start-up falls back to the factory values and
// says why; a store is refused, or keeps every other raw value, and never
// leaves a half-written file. Each case runs in a bounded child.
#include "fault_child.h"
#include "files/errors.h"
#include "settings/settings_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ketrun {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string binary_garbage()
{
    std::mt19937 random(7);
    std::string bytes(64 * 1024, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string ten_megabytes_of_gcode()
{
    std::string text;
    while (text.size() < (10u << 20))
        text += "G1 X12.3456 Y7.8910 (cut)\n";
    return text;
}

// Level n refers sixteen times to level n-1; level 0 is empty. Expanded
// naively, toolchange reaches the empty k0 by 16^9 paths: a read that
// doesn't remember what it expanded never ends.
std::string empty_reference_tree()
{
    std::string text = "[Default]\nextension = gcode\ncommentchar = ;\nconcatenate = Yes\nk0 =\n";
    for (int level = 1; level <= 10; ++level) {
        text += "k" + std::to_string(level) + " = ";
        for (int i = 0; i < 16; ++i)
            text += "%(k" + std::to_string(level - 1) + ")s";
        text += "\n";
    }
    return text + "toolchange = M0%(k9)s\n[User]\nextension = nc\n";
}

struct FileCase {
    const char* name;
    std::string text;
    bool read_fails;
    std::string read;  // the value of Default's toolchange, or a part of the error
    bool store_refused;
};

const std::vector<FileCase> file_cases = {
    {"an empty file", "", true, ": no section 'Default'", true},
    {"binary garbage", binary_garbage(), true, ", line ", true},
    {"10 MB of G-code", ten_megabytes_of_gcode(), true, ", line 1: a line that is neither", true},
    {"a reference loop", "[Default]\ntoolchange = %(a)s\na = %(b)s\nb = %(toolchange)s\n[User]\nextension = nc\n",
     true, "a reference loop", false},
    {"a tree of references to an empty value", empty_reference_tree(), false, "M0", false},
};

std::string read_toolchange(const fs::path& file)
{
    try {
        return "read: " + config_read_text("toolchange", "Default", file) + "\n";
    } catch (const SettingsError& error) {
        return std::string("read failed: ") + error.what() + "\n";
    }
}

// One line per step: the read, the start-up read, the store, the read after it.
std::string outcome_of(const fs::path& file)
{
    std::string outcome = read_toolchange(file);
    const StartupSettings startup = read_startup_defaults(file);
    outcome += "start-up: " + startup.values.toolchange + (startup.problems.empty() ? "" : " with problems") + "\n";
    try {
        config_save("extension", "nc", "User", [](std::string_view) {}, file);
        outcome += "stored\n";
    } catch (const SettingsError& error) {
        outcome += std::string("store refused: ") + error.what() + "\n";
    }
    return outcome + read_toolchange(file);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST(HostileSettingsFiles, ReadFailsCleanlyStartupFallsBackStoreKeepsTheFile)
{
    for (const FileCase& c : file_cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path file = folder / "Ketrun.ini";
        write_file(file, c.text);
        const std::vector<std::string> got = lines_of(testing::run_bounded([&] { return outcome_of(file); }, 60));
        ASSERT_EQ(got.size(), 4u) << "the child did not finish";

        if (c.read_fails) {
            EXPECT_TRUE(got[0].starts_with("read failed: " + file.string())) << got[0];
            EXPECT_NE(got[0].find(c.read), std::string::npos) << got[0];
            EXPECT_EQ(got[1], "start-up: M0 ==== TOOL CHANGE ==== with problems");
        } else {
            EXPECT_EQ(got[0], "read: " + c.read);
            EXPECT_EQ(got[1], "start-up: " + c.read);
        }
        if (c.store_refused) {
            EXPECT_TRUE(got[2].starts_with("store refused: " + file.string())) << got[2];
            EXPECT_EQ(read_file(file), c.text);
        } else {
            EXPECT_EQ(got[2], "stored");
        }
        EXPECT_EQ(got[3], got[0]) << "a store changed another value";
        EXPECT_EQ(folder.names(), std::set<std::string>{"Ketrun.ini"});
    }
}

}  // namespace
}  // namespace ketrun
