// The Machine section of Ketrun.ini: absent in a fresh file and read as
// None, written when a profile is chosen, a hand-edited unknown name read as
// None with a warning.
#include "settings/machine_setting.h"

#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrun {
namespace {

using testing::native_text;
namespace fs = std::filesystem;

// Converted as a whole, because it is compared directly with what is on disk; text added to it
// later has to go through native_text itself.
const std::string factory_file = native_text(
    "[Default]\nextension = gcode\ncommentchar = ;\ntoolchange = M0 ==== TOOL CHANGE ====\nconcatenate = Yes\n\n"
    "[User]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\nconcatenate = Yes\n\n");

// Members are initialised in the order of declaration, so folder_ has to stand before file_, which
// is built from it. No file exists until a test makes one.
class MachineSection : public ::testing::Test {
protected:
    void write(const std::string& text) const { testing::write_file(file_, text); }
    std::string contents() const { return testing::read_file(file_); }

    testing::TempFolder folder_;
    fs::path file_ = folder_ / "Ketrun.ini";
    std::vector<std::string> log_;
    // The entry is a view, so its text is copied into log_ to outlast the call.
    LogSink sink_ = [this](std::string_view entry) { log_.emplace_back(entry); };
};

struct ReadCase {
    const char* name;
    const char* file;         // nullptr: no file at all
    const char* profile;      // the profile's id, or nullptr for None
    const char* warning_has;  // a part of the warning, or nullptr for none
};

// WithParamInterface supplies only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from MachineSection.
class MachineSectionRead : public MachineSection, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MachineSectionRead, GivesTheProfileOrNone)
{
    const ReadCase& c = GetParam();
    if (c.file)
        write(native_text(c.file));
    const MachineSetting setting = read_machine_setting(file_);
    // This compares addresses, not contents: "Grbl 1.1" in the file has to lead to the same
    // profile object as a lookup of "grbl". A null pointer stands for None.
    EXPECT_EQ(setting.profile, c.profile ? gcode::find_machine_profile(c.profile) : nullptr);
    // None without a warning is right for a missing file, section or key and for the word None; an
    // unknown name or a file that does not parse has to be reported.
    if (c.warning_has)
        EXPECT_NE(setting.warning.find(c.warning_has), std::string::npos) << setting.warning;
    else
        EXPECT_EQ(setting.warning, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, MachineSectionRead,
    ::testing::Values(
        ReadCase{"no_file", nullptr, nullptr, nullptr},
        ReadCase{"factory_file_without_the_section", "[Default]\nextension = gcode\n\n[User]\nextension = gcode\n",
                 nullptr, nullptr},
        ReadCase{"section_without_the_key", "[Machine]\nother = 1\n", nullptr, nullptr},
        ReadCase{"chosen_by_name", "[Machine]\nprofile = Grbl 1.1\n", "grbl", nullptr},
        ReadCase{"written_by_hand_by_id_in_upper_case", "[Machine]\nPROFILE = KLIPPER\n", "klipper", nullptr},
        ReadCase{"none", "[Machine]\nprofile = None\n", nullptr, nullptr},
        ReadCase{"hand_edited_unknown_name", "[Machine]\nprofile = Grbl 9\n", nullptr,
                 "'Grbl 9' in section 'Machine' is not a machine profile; using None"},
        ReadCase{"file_that_does_not_parse", "no section here\n", nullptr, "using the machine profile None"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(MachineSection, IsWrittenAtTheEndOnlyWhenAProfileIsChosen)
{
    check_configfile(file_);
    EXPECT_EQ(contents(), factory_file);
    store_machine_setting(gcode::find_machine_profile("marlin"), file_);
    // The file holds the profile's display name, not the id it was looked up by.
    EXPECT_EQ(contents(), factory_file + native_text("[Machine]\nprofile = Marlin 2\n\n"));
    EXPECT_EQ(read_machine_setting(file_).profile, gcode::find_machine_profile("marlin"));
    store_machine_setting(nullptr, file_);
    // Going back to None overwrites the key with the word; the section is not removed.
    EXPECT_EQ(contents(), factory_file + native_text("[Machine]\nprofile = None\n\n"));
}

TEST_F(MachineSection, ChoosingAProfileStoresItsValuesInTheUserSection)
{
    check_configfile(file_);
    const gcode::MachineProfile& klipper = *gcode::find_machine_profile("klipper");
    apply_machine_profile(klipper, sink_, file_);
    // The factory file already has "gcode" and ";" in User, yet both get an entry: storing logs
    // without regard to whether the value changes. There is no entry for concatenate.
    const std::vector<std::string> entries = {"The EXTENSION was updated\n",
                                              "The CHARACTER used for comments was updated\n",
                                              "The TOOL CHANGE gcode line was updated\n"};
    EXPECT_EQ(log_, entries);
    const Settings user = read_settings(user_section, file_);
    EXPECT_EQ(user.extension, "gcode");
    EXPECT_EQ(user.commentchar, ";");
    EXPECT_EQ(user.toolchange, "PAUSE");
    // Default keeps its own tool change; the profile's PAUSE goes to User alone.
    EXPECT_EQ(read_settings(default_section, file_).toolchange, "M0 ==== TOOL CHANGE ====");
    EXPECT_EQ(read_machine_setting(file_).profile, &klipper);
}

}  // namespace
}  // namespace ketrun
