// The tool-change height and the touch plate in Ketrun.ini's Machine
// section: defaults without them, values written by hand read (bad ones a
// warning and the default), and stored only once they differ from the
// defaults, the rest of the file kept.
#include "settings/machine_body_setting.h"

#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ketrun {
namespace {

using testing::native_text;

// Kept with plain "\n" so that a case can append its own Machine section; native_text is applied
// to the joined text, both for writing the file and for the expected contents.
const std::string factory =
    "[Default]\nextension = gcode\ncommentchar = ;\ntoolchange = M0 ==== TOOL CHANGE ====\nconcatenate = Yes\n\n"
    "[User]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\nconcatenate = Yes\n\n";

// The text in file is appended to the factory text, so "" means a file without a Machine section,
// while nullptr means that nothing is written. The warnings are fragments, matched by position,
// and their number has to agree as well.
struct BodyCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    double height, plate;
    std::vector<const char*> warnings_have;
};

// The lower bounds differ: a height has to be above zero, so 0 gives 40 and a warning, while for
// the plate 0 is the default itself and only a value below zero is refused. inf and nan get the
// same warning as a word such as "high".
const std::vector<BodyCase> body_cases = {
    {"no_file", nullptr, 40, 0, {}},
    {"no_section", "", 40, 0, {}},
    {"both_set", "[Machine]\nprofile = Grbl 1.1\ntoolchange_height = 25.5\ntouch_plate = 20\n", 25.5, 20, {}},
    {"keys_in_any_case", "[Machine]\nToolChange_Height = 30\nTOUCH_PLATE = 0.5\n", 30, 0.5, {}},
    {"zero_height", "[Machine]\ntoolchange_height = 0\n", 40, 0, {"'0' for toolchange_height in section 'Machine' is not above zero; using 40"}},
    {"bad_values", "[Machine]\ntoolchange_height = high\ntouch_plate = -3\n", 40, 0,
     {"'high' for toolchange_height in section 'Machine' is not a number of millimetres; using 40",
      "'-3' for touch_plate in section 'Machine' is below zero; using 0"}},
    {"not_finite", "[Machine]\ntoolchange_height = inf\ntouch_plate = nan\n", 40, 0,
     {"is not a number of millimetres", "is not a number of millimetres"}},
    // A file that can't be read: a warning for each of the two, none for the motion keys.
    {"unreadable_file", "[Machine]\ntoolchange_height = 25\nthis line is no setting\n", 40, 0,
     {"; using 40 for toolchange_height", "; using 0 for touch_plate"}},
};

class MachineBodyRead : public ::testing::TestWithParam<BodyCase> {};

TEST_P(MachineBodyRead, GivesTheValuesOrTheDefaults)
{
    testing::TempFolder folder;
    const auto file = folder / "Ketrun.ini";
    const BodyCase& c = GetParam();
    if (c.file)
        testing::write_file(file, native_text(factory + c.file));
    const MachineBodySetting setting = read_machine_body(file);
    // Exact comparison of doubles works here, because the decimal text in the file and the literal
    // in the table stand for the same number.
    EXPECT_EQ(setting.body.toolchange_height, c.height);
    EXPECT_EQ(setting.body.touch_plate, c.plate);
    // A different count has to end the test here, as the loop below uses positions in the expected
    // list to index the warnings read.
    ASSERT_EQ(setting.warnings.size(), c.warnings_have.size());
    for (std::size_t i = 0; i < c.warnings_have.size(); ++i)
        EXPECT_NE(setting.warnings[i].find(c.warnings_have[i]), std::string::npos) << setting.warnings[i];
}

// gtest builds the test's name from this, so case names have to be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MachineBodyRead, ::testing::ValuesIn(body_cases),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST(MachineBodyStore, WritesOnlyWhatDiffersFromTheDefaults)
{
    testing::TempFolder folder;
    const auto file = folder / "Ketrun.ini";
    testing::write_file(file, native_text(factory));
    // A body with default values must not even leave an empty Machine section behind.
    store_machine_body({}, file);
    EXPECT_EQ(testing::read_file(file), native_text(factory));

    store_machine_body({40, 12.5, {}}, file);
    // The height of 40 is the default and the file has no key for it, so only the plate is
    // written, in a new section after the existing ones.
    EXPECT_EQ(testing::read_file(file), native_text(factory + "[Machine]\ntouch_plate = 12.5\n\n"));
    // Back to the default: the key stays, with the default's value.
    store_machine_body({35, 0, {}}, file);
    // The order comes from the earlier store: touch_plate was already in the file and is
    // overwritten in place, while toolchange_height is new and goes to the section's end.
    EXPECT_EQ(testing::read_file(file), native_text(factory + "[Machine]\ntouch_plate = 0\ntoolchange_height = 35\n\n"));
    EXPECT_EQ(read_machine_body(file).body, (gcode::MachineBody{35, 0, {}}));
}

TEST(MachineBodyMotion, AbsentUntilSetThenStoredWholeAndReadBack)
{
    testing::TempFolder folder;
    const auto file = folder / "Ketrun.ini";
    testing::write_file(file, native_text(factory + "[Machine]\nprofile = Grbl 1.1\n"));
    // A Machine section without motion keys gives no motion at all, not one filled with defaults,
    // so "never set" can be told from "set to the factory values".
    EXPECT_FALSE(read_machine_body(file).body.motion.has_value());

    gcode::MotionSettings motion;
    motion.max_rate = {8000, 8000, 500};
    motion.acceleration = {500, 500, 50};
    motion.junction_deviation = 0.02;
    store_machine_body({40, 0, motion}, file);
    const MachineBodySetting read = read_machine_body(file);
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.body.motion, motion);
    // Cleared: the keys go, the rest stays.
    store_machine_body({40, 0, {}}, file);
    // Clearing differs from the height and the plate, whose keys stay with the default's value.
    // The second line end is the blank line the written form puts after a section.
    EXPECT_EQ(testing::read_file(file), native_text(factory + "[Machine]\nprofile = Grbl 1.1\n\n"));
}

TEST(MachineBodyMotion, OneKeyByHandSetsIt_BadValuesWarn)
{
    testing::TempFolder folder;
    const auto file = folder / "Ketrun.ini";
    // Three keys, three outcomes: 300 is taken, -5 is refused and replaced by 10, and 0 is a valid
    // junction deviation that gives no warning. That is why expected changes two fields only and
    // leaves acceleration_x at its default.
    testing::write_file(file, native_text(factory + "[Machine]\nmax_rate_z = 300\nacceleration_x = -5\njunction_deviation = 0\n"));
    const MachineBodySetting read = read_machine_body(file);
    gcode::MotionSettings expected;
    expected.max_rate[2] = 300;
    expected.junction_deviation = 0;
    // One motion key is enough to make the motion present; the check also guards the dereference
    // on the next line.
    ASSERT_TRUE(read.body.motion.has_value());
    EXPECT_EQ(*read.body.motion, expected);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("'-5' for acceleration_x in section 'Machine' is not above zero; using 10"),
              std::string::npos)
        << read.warnings[0];
}

// The steps per millimetre and the idle delay: written only once set, and
// gone again when cleared; set by hand, one axis gives the set (the others
// Grbl's factory 250), and a bad value warns.
TEST(MachineBodyMotion, StepsAndIdleDelayOnlyOnceSet)
{
    testing::TempFolder folder;
    const auto file = folder / "Ketrun.ini";
    testing::write_file(file, native_text(factory + "[Machine]\nprofile = Grbl 1.1\n"));
    gcode::MotionSettings motion;
    store_machine_body({40, 0, motion}, file);
    // This text has the motion keys but neither steps nor delay, and is kept as the state the file
    // has to return to at the end.
    const std::string without = testing::read_file(file);
    EXPECT_EQ(without.find("steps_per_mm"), std::string::npos) << without;
    EXPECT_EQ(without.find("idle_delay"), std::string::npos) << without;
    EXPECT_EQ(read_machine_body(file).body.motion, motion);

    // 188.947 has no exact binary form, so the comparison after reading also needs the written
    // decimal to lead back to the same double.
    motion.steps_per_mm = {40, 40, 188.947};
    motion.idle_delay_ms = 25;
    store_machine_body({40, 0, motion}, file);
    const std::string with = testing::read_file(file);
    // The line end is part of the searched text, so "idle_delay = 25" could not be satisfied by a
    // longer number such as 250.
    for (const char* line : {"steps_per_mm_x = 40\n", "steps_per_mm_z = 188.947\n", "idle_delay = 25\n"})
        EXPECT_NE(with.find(native_text(line)), std::string::npos) << line << " not in\n" << with;
    const MachineBodySetting read = read_machine_body(file);
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.body.motion, motion);

    motion.steps_per_mm.reset();
    motion.idle_delay_ms.reset();
    store_machine_body({40, 0, motion}, file);
    // Equality of the whole text shows that clearing took out the three steps keys and the delay
    // and left the other motion keys as they were.
    EXPECT_EQ(testing::read_file(file), without);
}

TEST(MachineBodyMotion, StepsAndIdleDelayByHand)
{
    struct Case {
        const char* section;
        std::optional<std::array<double, 3>> steps;
        std::optional<int> idle;
        const char* warning;  // empty: none
    };
    // A refused value still counts as set, with its fallback: "steps_per_mm_x = 0" gives 250 on
    // the three axes and "idle_delay = 256" gives 0, not nullopt. The values 0 and 255 are the two
    // ends of the accepted range and pass without a warning.
    for (const Case& c : {
             Case{"steps_per_mm_y = 80\n", std::array<double, 3>{250, 80, 250}, std::nullopt, ""},
             Case{"idle_delay = 0\n", std::nullopt, 0, ""},
             Case{"idle_delay = 255\n", std::nullopt, 255, ""},
             Case{"steps_per_mm_x = 0\n", std::array<double, 3>{250, 250, 250}, std::nullopt,
                  "'0' for steps_per_mm_x in section 'Machine' is not above zero; using 250"},
             Case{"idle_delay = 256\n", std::nullopt, 0,
                  "'256' for idle_delay in section 'Machine' is not a whole number of milliseconds from 0 to 255; using 0"},
             Case{"idle_delay = 2.5\n", std::nullopt, 0, "is not a whole number of milliseconds"},
             Case{"idle_delay = soon\n", std::nullopt, 0, "is not a whole number of milliseconds"},
         }) {
        testing::TempFolder folder;
        const auto file = folder / "Ketrun.ini";
        testing::write_file(file, native_text(factory + "[Machine]\n" + c.section));
        const MachineBodySetting read = read_machine_body(file);
        ASSERT_TRUE(read.body.motion.has_value()) << c.section;
        gcode::MotionSettings expected;  // the other motion settings Grbl's factory values
        // The optionals are copied as they are, so a case with only an idle delay demands that no
        // steps come back, rather than three times 250.
        expected.steps_per_mm = c.steps;
        expected.idle_delay_ms = c.idle;
        EXPECT_EQ(*read.body.motion, expected) << c.section;
        ASSERT_EQ(read.warnings.size(), std::string(c.warning).empty() ? 0u : 1u) << c.section;
        if (!read.warnings.empty())
            EXPECT_NE(read.warnings[0].find(c.warning), std::string::npos) << read.warnings[0];
    }
}

// Marlin's settings: absent until set, then stored whole (the jerk only for
// a build with classic jerk) and read back; one key by hand gives the rest
// Marlin's defaults; cleared, the keys go and the rest stays.
TEST(MachineBodyMarlin, StoredWholeReadBackAndClearedAgain)
{
    testing::TempFolder folder;
    const auto file = folder / "Ketrun.ini";
    const std::string start = factory + "[Machine]\nprofile = Marlin 2\n";
    testing::write_file(file, native_text(start));
    EXPECT_FALSE(read_machine_body(file).body.marlin.has_value());

    // Height, plate and motion keep their defaults, so they add no keys of their own and clearing
    // marlin can bring back the starting text.
    gcode::MachineBody body;
    body.marlin.emplace();
    body.marlin->max_feedrate = {50, 50, 10};
    // Zero is a value like others here and has to survive the round trip.
    body.marlin->min_segment_time_us = 0;
    store_machine_body(body, file);
    const std::string stored = testing::read_file(file);
    EXPECT_NE(stored.find(native_text("marlin_max_feedrate_x = 50\n")), std::string::npos) << stored;
    EXPECT_EQ(stored.find("marlin_jerk"), std::string::npos) << stored;
    EXPECT_EQ(read_machine_body(file).body.marlin, body.marlin);

    body.marlin->jerk = std::array<double, 3>{8, 8, 0.4};
    store_machine_body(body, file);
    MachineBodySetting read = read_machine_body(file);
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.body.marlin, body.marlin);

    body.marlin.reset();
    store_machine_body(body, file);
    // The text in start ends with one line end; the added one is the blank line that closes a
    // written section.
    EXPECT_EQ(testing::read_file(file), native_text(start + "\n"));

    testing::write_file(file, native_text(start + "marlin_jerk_z = 0.2\nmarlin_travel_acceleration = fast\n"));
    read = read_machine_body(file);
    // The z jerk alone makes the jerk present, with 10 for x and y. The unreadable travel
    // acceleration falls back to its default, so it shows up in the warning but not here.
    gcode::MarlinSettings expected;
    expected.jerk = std::array<double, 3>{10, 10, 0.2};
    EXPECT_EQ(read.body.marlin, expected);
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("'fast' for marlin_travel_acceleration in section 'Machine' is not a number"),
              std::string::npos)
        << read.warnings[0];
}

}  // namespace
}  // namespace ketrun
