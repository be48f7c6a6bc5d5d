// The machine's body in Ketrun.ini's Machine section: the tool-change height
// and the touch plate, each stored only once it differs from its default, and
// the motion settings, stored only once they are set.
#pragma once

#include "gcode/machine_body.h"
#include "settings/settings_file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun {

inline constexpr std::string_view toolchange_height_key = "toolchange_height";
inline constexpr std::string_view touch_plate_key = "touch_plate";
// The motion settings, as Grbl numbers them: $110-$112, $120-$122, $11, $12.
inline constexpr std::string_view max_rate_keys[] = {"max_rate_x", "max_rate_y", "max_rate_z"};
inline constexpr std::string_view acceleration_keys[] = {"acceleration_x", "acceleration_y", "acceleration_z"};
inline constexpr std::string_view junction_deviation_key = "junction_deviation";
inline constexpr std::string_view arc_tolerance_key = "arc_tolerance";
// $100-$102 and $1, each stored only once set.
inline constexpr std::string_view steps_per_mm_keys[] = {"steps_per_mm_x", "steps_per_mm_y", "steps_per_mm_z"};
inline constexpr std::string_view idle_delay_key = "idle_delay";
// Klipper's own settings (printer.cfg's [printer] and [gcode_arcs]), stored
// once set; the Z limits only where printer.cfg gives them.
inline constexpr std::string_view klipper_max_velocity_key = "klipper_max_velocity";
inline constexpr std::string_view klipper_max_accel_key = "klipper_max_accel";
inline constexpr std::string_view klipper_minimum_cruise_ratio_key = "klipper_minimum_cruise_ratio";
inline constexpr std::string_view klipper_square_corner_velocity_key = "klipper_square_corner_velocity";
inline constexpr std::string_view klipper_max_z_velocity_key = "klipper_max_z_velocity";
inline constexpr std::string_view klipper_max_z_accel_key = "klipper_max_z_accel";
inline constexpr std::string_view klipper_arc_resolution_key = "klipper_arc_resolution";
// Marlin's own settings (its M503 report: M92, M203, M201, M204, M205),
// stored whole once set; the jerk only where the build has classic jerk.
inline constexpr std::string_view marlin_steps_per_mm_keys[] = {"marlin_steps_per_mm_x", "marlin_steps_per_mm_y",
                                                                "marlin_steps_per_mm_z"};
inline constexpr std::string_view marlin_max_feedrate_keys[] = {"marlin_max_feedrate_x", "marlin_max_feedrate_y",
                                                                "marlin_max_feedrate_z"};
inline constexpr std::string_view marlin_max_acceleration_keys[] = {
    "marlin_max_acceleration_x", "marlin_max_acceleration_y", "marlin_max_acceleration_z"};
inline constexpr std::string_view marlin_print_acceleration_key = "marlin_print_acceleration";
inline constexpr std::string_view marlin_travel_acceleration_key = "marlin_travel_acceleration";
inline constexpr std::string_view marlin_min_segment_time_key = "marlin_min_segment_time";
inline constexpr std::string_view marlin_min_feedrate_key = "marlin_min_feedrate";
inline constexpr std::string_view marlin_min_travel_feedrate_key = "marlin_min_travel_feedrate";
inline constexpr std::string_view marlin_junction_deviation_key = "marlin_junction_deviation";
inline constexpr std::string_view marlin_jerk_keys[] = {"marlin_jerk_x", "marlin_jerk_y", "marlin_jerk_z"};

struct MachineBodySetting {
    gcode::MachineBody body;
    std::vector<std::string> warnings;  // a value that was not taken, and why
};

// Reads the Machine section's values; a missing file, section or key is the
// default, a bad value is a warning and the default. The motion settings are
// there when any of their keys is (the others then Grbl's factory values); the
// steps per millimetre when any of theirs is (the others then 250), the idle
// delay when its key is; Klipper's settings when its max velocity and
// acceleration are (a bad value is a warning and Klipper's default, or no
// Klipper settings where it has none); Marlin's when any of its keys is (the
// others Marlin's defaults). Never throws.
MachineBodySetting read_machine_body(const std::filesystem::path& file = settings_file_name);

// Stores the values that differ from their defaults, and those already in
// the file; the motion settings whole when they are set, and removes them when
// they are not. Throws FileError or SettingsError as config_save does.
void store_machine_body(const gcode::MachineBody& body, const std::filesystem::path& file = settings_file_name);

// A tool-change height must be above zero, a touch plate's thickness zero or
// more: the value, or nothing with `why` set ("not a number", ...).
std::optional<double> parse_toolchange_height(std::string_view text, std::string& why);
std::optional<double> parse_touch_plate(std::string_view text, std::string& why);
// A rate, an acceleration, the arc tolerance or steps per millimetre: above zero.
std::optional<double> parse_positive(std::string_view text, std::string& why);
// Grbl's $1: whole milliseconds from 0 to 255.
std::optional<double> parse_idle_delay(std::string_view text, std::string& why);
// Klipper's minimum_cruise_ratio: at least 0 and below 1.
std::optional<double> parse_cruise_ratio(std::string_view text, std::string& why);

}  // namespace ketrun
