/*
 * Checks what read_klipper_config makes of the text of a printer.cfg. Each case hands over a text
 * and compares the whole result: the settings, or none, and the exact list of errors in their
 * order. Expected settings start from settings(), and with() alters a copy of them, so a field
 * that a case leaves alone must come back at its KlipperSettings default. A closing test looks at
 * the count of settings read.
 */
#include "gcode/klipper_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

KlipperSettings settings(double velocity, double accel)
{
    KlipperSettings s;
    s.max_velocity = velocity;
    s.max_accel = accel;
    return s;
}

// The struct comes by value, so the caller's settings stay as they were. change is a plain
// function pointer, so a lambda passed here can't capture anything.
KlipperSettings with(KlipperSettings s, void (*change)(KlipperSettings&))
{
    change(s);
    return s;
}

struct ConfigCase {
    const char* name;
    std::string text;
    // Empty when the text yields no settings. That needn't mean an error: no_motion_setting
    // expects nullopt and an empty error list.
    std::optional<KlipperSettings> settings;
    std::vector<std::string> errors;
};

class ReadingPrinterCfg : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ReadingPrinterCfg, TakesKlippersMotionSettings)
{
    const ConfigCase& c = GetParam();
    const KlipperConfig read = read_klipper_config(c.text);
    EXPECT_EQ(read.settings, c.settings);
    EXPECT_EQ(read.errors, c.errors);
}

// Covers both separators, ':' and '=', a key in upper case, and '#' and ';' comments after a
// value. The decoys would show if they were taken: a velocity of 1 from the macro, 999 from
// [stepper_x], and an acceleration of 1 from the saved block, where 500 must stand.
const std::string router_cfg =
    "# A router on Klipper\n"
    "[mcu]\n"
    "serial: /dev/serial/by-id/usb-Klipper_stm32f446xx-if00\n"
    "\n"
    "[printer]\n"
    "kinematics: cartesian\n"
    "max_velocity: 50   # mm/s\n"
    "max_accel = 500\n"
    "MAX_Z_VELOCITY: 10\n"
    "max_z_accel: 100 ; Z is slow\n"
    "square_corner_velocity: 2.5\n"
    "minimum_cruise_ratio: 0.25\n"
    "\n"
    "[gcode_macro M3]\n"
    "gcode:\n"
    "  SET_PIN PIN=spindle VALUE=1\n"
    "  max_velocity: 1\n"  // indented: part of the macro's text
    "\n"
    "[stepper_x]\n"
    "max_velocity: 999\n"  // not [printer]'s
    "\n"
    "[gcode_arcs]\n"
    "resolution: 0.1\n"
    "\n"
    "#*# <---------------------- SAVE_CONFIG ---------------------->\n"
    "#*# [printer]\n"
    "#*# max_accel = 1\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadingPrinterCfg,
    ::testing::Values(
        ConfigCase{"whole_file_sections_and_comments", router_cfg,
                   with(settings(50, 500),
                        [](KlipperSettings& s) {
                            s.max_z_velocity = 10;
                            s.max_z_accel = 100;
                            s.square_corner_velocity = 2.5;
                            s.minimum_cruise_ratio = 0.25;
                            // Read from resolution in [gcode_arcs]; the other values come from
                            // [printer].
                            s.arc_resolution = 0.1;
                        }),
                   {}},
        // A part pasted without its header is [printer]'s; CR LF line ends.
        ConfigCase{"pasted_part", "max_velocity: 300\r\nmax_accel: 3000\r\n", settings(300, 3000), {}},
        // Klipper's defaults for what isn't given.
        ConfigCase{"defaults", "[printer]\nmax_velocity: 300\nmax_accel: 3000\n", settings(300, 3000), {}},
        // The older key: minimum_cruise_ratio = 1 - max_accel_to_decel / max_accel.
        ConfigCase{"older_accel_to_decel", "[printer]\nmax_velocity: 300\nmax_accel: 3000\nmax_accel_to_decel: 750\n",
                   with(settings(300, 3000), [](KlipperSettings& s) { s.minimum_cruise_ratio = 0.75; }), {}},
        ConfigCase{"newer_key_wins",
                   "[printer]\nmax_velocity: 300\nmax_accel: 3000\nmax_accel_to_decel: 750\nminimum_cruise_ratio: 0.1\n",
                   with(settings(300, 3000), [](KlipperSettings& s) { s.minimum_cruise_ratio = 0.1; }), {}},
        ConfigCase{"accel_to_decel_above_accel", "max_velocity: 300\nmax_accel: 3000\nmax_accel_to_decel: 5000\n",
                   with(settings(300, 3000), [](KlipperSettings& s) { s.minimum_cruise_ratio = 0; }), {}},
        ConfigCase{"not_a_number", "[printer]\nmax_velocity: 300\nmax_accel: fast\n", std::nullopt,
                   {"line 3: max_accel: \"fast\" is not a number"}},
        ConfigCase{"out_of_klippers_range", "max_velocity: 300\nmax_accel: 3000\nminimum_cruise_ratio: 1\nmax_z_velocity: 400\n",
                   std::nullopt,
                   {"line 3: minimum_cruise_ratio must be at least 0 and below 1",
                    "line 4: max_z_velocity must be at most max_velocity"}},
        ConfigCase{"required_values_missing", "[printer]\nsquare_corner_velocity: 5\n", std::nullopt,
                   {"no max_velocity in [printer]: Klipper needs it", "no max_accel in [printer]: Klipper needs it"}},
        ConfigCase{"no_motion_setting", "$110=8000.000\n[mcu]\nserial: /tmp/x\n", std::nullopt, {}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(ReadingPrinterCfg, CountsTheSettingsRead)
{
    // Six keys of [printer] and the arc resolution; the decoys don't count.
    EXPECT_EQ(read_klipper_config(router_cfg).usable, 7);
    EXPECT_EQ(read_klipper_config("[mcu]\nserial: x\n").usable, 0);
}

}  // namespace
}  // namespace ketrun::gcode
