/*
 * Reads the machine's values from the section 'Machine' of the settings file and stores them
 * there. Reading opens the section once; the helpers for each group of settings share it and add
 * to one list of warnings, so a bad value costs a warning and a fallback instead of an exception.
 * The each_..._value templates tie a key to its field and its parser, and both reading and storing
 * walk them, which keeps the two directions in step. Storing gathers keys and texts in one list
 * and hands it over in a single call.
 */
#include "settings/machine_body_setting.h"

#include "files/errors.h"
#include "gcode/plain_text.h"
#include "settings/machine_section.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <exception>
#include <optional>

namespace ketrun {
namespace {

// Takes the whole text or nothing: "+1.5" gives 1.5, "1.5mm" is refused. `why` is set only on
// failure and is worded to follow "is" in read_value's warning.
std::optional<double> parse_length(std::string_view text, bool zero_allowed, std::string& why)
{
    text = gcode::trim_blanks(text);
    // std::from_chars doesn't accept a leading '+', so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, or trailing text would pass unnoticed. std::from_chars also accepts
    // "inf" and "nan", which the isfinite test turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        why = "not a number of millimetres";
        return std::nullopt;
    }
    if (value < 0 || (value == 0 && !zero_allowed)) {
        why = zero_allowed ? "below zero" : "not above zero";
        return std::nullopt;
    }
    return value;
}

// The Machine section, read once for all its keys; when the file can't be
// read, why not.
struct StoredMachine {
    std::filesystem::path file;
    std::optional<MachineSection> section;
    std::string error;

    // Catches the failure and keeps its text, so that the readers can go on with fallbacks. When
    // the section can't be read `section` stays empty, which is what they test for.
    explicit StoredMachine(const std::filesystem::path& from) : file(from)
    {
        try {
            section.emplace(file);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }

    // True for a stored value even if it can't be parsed; whether it is usable is found out by
    // read_value. False for every key when the section couldn't be read.
    bool has_value(std::string_view key) const
    {
        try {
            return section && section->value(key).has_value();
        } catch (const std::exception&) {
            return false;  // read_value says why
        }
    }
};

// One value of the section: the stored one, or `fallback` with a warning.
double read_value(std::string_view key, double fallback, const StoredMachine& stored,
                  std::optional<double> (*parse)(std::string_view, std::string&), std::vector<std::string>& warnings)
{
    const std::string using_fallback = "; using " + gcode::millimetre_text(fallback);
    if (!stored.section) {
        warnings.push_back(stored.error + using_fallback + " for " + std::string(key));
        return fallback;
    }
    try {
        const std::optional<std::string> text = stored.section->value(key);
        // A key that isn't there is normal, not an error, hence no warning.
        if (!text)
            return fallback;
        std::string why;
        if (const std::optional<double> value = parse(*text, why))
            return *value;
        warnings.push_back(display_path(stored.file) + ": '" + *text + "' for " + std::string(key) +
                           " in section 'Machine' is " + why + using_fallback);
    } catch (const std::exception& e) {
        warnings.push_back(std::string(e.what()) + using_fallback + " for " + std::string(key));
    }
    return fallback;
}

// Each motion key with its place in the settings.
template <class Visit>
void each_motion_value(gcode::MotionSettings& m, Visit visit)
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        visit(max_rate_keys[axis], m.max_rate[axis], parse_positive);
        visit(acceleration_keys[axis], m.acceleration[axis], parse_positive);
    }
    visit(junction_deviation_key, m.junction_deviation, parse_touch_plate);  // 0 or more
    visit(arc_tolerance_key, m.arc_tolerance, parse_positive);
}

// The steps per millimetre when any axis has them, the others Grbl's factory value.
std::optional<std::array<double, 3>> read_steps(const StoredMachine& stored, std::vector<std::string>& warnings)
{
    // One stored axis is enough to make the set: with only the first stored, as 80, the result is
    // 80 and the factory value twice.
    if (std::none_of(std::begin(steps_per_mm_keys), std::end(steps_per_mm_keys),
                     [&](std::string_view key) { return stored.has_value(key); }))
        return std::nullopt;
    std::array<double, 3> steps{};
    for (std::size_t axis = 0; axis < 3; ++axis)
        steps[axis] = read_value(steps_per_mm_keys[axis], gcode::factory_steps_per_mm, stored, parse_positive, warnings);
    return steps;
}

// No value is kept apart from a stored 0. The cast loses nothing, since parse_idle_delay lets only
// whole numbers through.
std::optional<int> read_idle_delay(const StoredMachine& stored, std::vector<std::string>& warnings)
{
    if (!stored.has_value(idle_delay_key))
        return std::nullopt;
    // A bad value is no delay, as when none is set.
    return static_cast<int>(read_value(idle_delay_key, 0, stored, parse_idle_delay, warnings));
}

// The motion settings, when any is stored; none, and no warning for each
// of them, when the file can't be read.
std::optional<gcode::MotionSettings> read_motion(const StoredMachine& stored, std::vector<std::string>& warnings)
{
    if (!stored.section)
        return std::nullopt;
    gcode::MotionSettings motion;
    bool any = false;
    each_motion_value(motion, [&](std::string_view key, double& value, auto parse) {
        any = stored.has_value(key) || any;
        // The field still holds its default from MotionSettings when it is passed as the fallback,
        // so a missing key leaves it as it was.
        value = read_value(key, value, stored, parse, warnings);
    });
    motion.steps_per_mm = read_steps(stored, warnings);
    motion.idle_delay_ms = read_idle_delay(stored, warnings);
    // Without this test a file that stores none of these keys would yield a set made up of
    // defaults. One stored key is enough for the whole set, with defaults for the rest.
    if (!any && !motion.steps_per_mm && !motion.idle_delay_ms)
        return std::nullopt;
    return motion;
}

// Each of Klipper's keys with its place in the settings; the optional ones
// apart, as they are stored only when given.
template <class Visit>
void each_klipper_value(gcode::KlipperSettings& k, Visit visit)
{
    visit(klipper_max_velocity_key, k.max_velocity, parse_positive);
    visit(klipper_max_accel_key, k.max_accel, parse_positive);
    visit(klipper_minimum_cruise_ratio_key, k.minimum_cruise_ratio, parse_cruise_ratio);
    visit(klipper_square_corner_velocity_key, k.square_corner_velocity, parse_touch_plate);  // 0 or more
    visit(klipper_arc_resolution_key, k.arc_resolution, parse_positive);
}

std::optional<double> read_optional(std::string_view key, const StoredMachine& stored, std::vector<std::string>& warnings)
{
    if (!stored.has_value(key))
        return std::nullopt;
    // parse_positive never returns a number below zero, so -1 marks a text that couldn't be used,
    // and the test below turns it into no value.
    const double value = read_value(key, -1, stored, parse_positive, warnings);
    return value > 0 ? std::optional(value) : std::nullopt;
}

// Klipper's settings, when its two required values are stored and usable.
std::optional<gcode::KlipperSettings> read_klipper(const StoredMachine& stored, std::vector<std::string>& warnings)
{
    // With neither of the two required keys stored, the other Klipper keys are left unread and
    // nothing is warned about. With just one of them the reading goes on, and the test at the end
    // decides.
    if (!stored.section || (!stored.has_value(klipper_max_velocity_key) && !stored.has_value(klipper_max_accel_key)))
        return std::nullopt;
    gcode::KlipperSettings k;
    each_klipper_value(k, [&](std::string_view key, double& value, auto parse) {
        value = read_value(key, value, stored, parse, warnings);
    });
    k.max_z_velocity = read_optional(klipper_max_z_velocity_key, stored, warnings);
    k.max_z_accel = read_optional(klipper_max_z_accel_key, stored, warnings);
    // Tests the numbers after any fallback, not whether the keys are stored, so a key with an
    // unusable text is judged by the default that replaced it.
    if (k.max_velocity > 0 && k.max_accel > 0)
        return k;
    warnings.push_back(display_path(stored.file) + ": Klipper's settings need both " +
                       std::string(klipper_max_velocity_key) + " and " + std::string(klipper_max_accel_key) +
                       " above zero in section 'Machine'; not used");
    return std::nullopt;
}

// Each of Marlin's keys with its place in the settings; the jerk apart, as
// it is stored only for a build with classic jerk.
template <class Visit>
void each_marlin_value(gcode::MarlinSettings& m, Visit visit)
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        visit(marlin_steps_per_mm_keys[axis], m.steps_per_mm[axis], parse_positive);
        visit(marlin_max_feedrate_keys[axis], m.max_feedrate[axis], parse_positive);
        visit(marlin_max_acceleration_keys[axis], m.max_acceleration[axis], parse_positive);
    }
    visit(marlin_print_acceleration_key, m.print_acceleration, parse_positive);
    visit(marlin_travel_acceleration_key, m.travel_acceleration, parse_positive);
    visit(marlin_min_segment_time_key, m.min_segment_time_us, parse_touch_plate);  // 0 or more
    visit(marlin_min_feedrate_key, m.min_feedrate, parse_touch_plate);
    visit(marlin_min_travel_feedrate_key, m.min_travel_feedrate, parse_touch_plate);
    // Must be above zero, unlike the junction deviation in each_motion_value, which may be 0.
    visit(marlin_junction_deviation_key, m.junction_deviation, parse_positive);
}

// Marlin's settings, when any of its keys is stored.
std::optional<gcode::MarlinSettings> read_marlin(const StoredMachine& stored, std::vector<std::string>& warnings)
{
    if (!stored.section)
        return std::nullopt;
    gcode::MarlinSettings m;
    bool any = false;
    each_marlin_value(m, [&](std::string_view key, double& value, auto parse) {
        any = stored.has_value(key) || any;
        value = read_value(key, value, stored, parse, warnings);
    });
    // Any one jerk key switches the whole set on, and the missing axes take the defaults: a first
    // axis stored as 8 gives 8, 10 and 0.3. A jerk of 0 is accepted. Without such a key the jerk
    // isn't set here.
    if (std::any_of(std::begin(marlin_jerk_keys), std::end(marlin_jerk_keys),
                    [&](std::string_view key) { return stored.has_value(key); })) {
        any = true;
        m.jerk = std::array<double, 3>{10, 10, 0.3};  // Marlin's default jerk
        for (std::size_t axis = 0; axis < 3; ++axis)
            (*m.jerk)[axis] = read_value(marlin_jerk_keys[axis], (*m.jerk)[axis], stored, parse_touch_plate, warnings);
    }
    return any ? std::optional(m) : std::nullopt;
}

}  // namespace

// Replaces the reason given by parse_length, which speaks of millimetres, with one that fits a
// ratio. 0 and 0.99 pass, 1 doesn't.
std::optional<double> parse_cruise_ratio(std::string_view text, std::string& why)
{
    const std::optional<double> value = parse_length(text, true, why);
    if (!value || *value >= 1) {
        why = "not a ratio of at least 0 and below 1";
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_toolchange_height(std::string_view text, std::string& why)
{
    return parse_length(text, false, why);
}

// Zero is allowed, which is why the lists above also use this parser for other values that may be
// 0.
std::optional<double> parse_touch_plate(std::string_view text, std::string& why)
{
    return parse_length(text, true, why);
}

std::optional<double> parse_positive(std::string_view text, std::string& why)
{
    return parse_length(text, false, why);
}

// Returns a double, though the value is whole, to fit the parser type read_value takes. The limit
// motors_kept_on itself is accepted; 25.5 and -1 are not.
std::optional<double> parse_idle_delay(std::string_view text, std::string& why)
{
    const std::optional<double> value = parse_length(text, true, why);
    if (value && (*value > gcode::motors_kept_on || *value != std::floor(*value))) {
        why = "not a whole number of milliseconds from 0 to 255";
        return std::nullopt;
    }
    // A text that parse_length refused carries its reason in millimetres, so it is replaced here
    // too.
    if (!value)
        why = "not a whole number of milliseconds from 0 to 255";
    return value;
}

MachineBodySetting read_machine_body(const std::filesystem::path& file)
{
    MachineBodySetting setting;
    std::error_code error;
    // A missing file is no error: the defaults are returned without warnings. The overload with an
    // error code is used because it doesn't throw for file system errors.
    if (!std::filesystem::exists(file, error))
        return setting;
    // Shared by all the reads below. If the section can't be read, the next two calls each add a
    // warning, while the three groups after them return nothing in silence.
    const StoredMachine stored(file);
    setting.body.toolchange_height = read_value(toolchange_height_key, gcode::default_toolchange_height, stored,
                                                parse_toolchange_height, setting.warnings);
    setting.body.touch_plate = read_value(touch_plate_key, 0, stored, parse_touch_plate, setting.warnings);
    setting.body.motion = read_motion(stored, setting.warnings);
    setting.body.klipper = read_klipper(stored, setting.warnings);
    setting.body.marlin = read_marlin(stored, setting.warnings);
    return setting;
}

void store_machine_body(const gcode::MachineBody& body, const std::filesystem::path& file)
{
    // A text is a value to store; nullopt passes the key on without one. Keys of a group the body
    // doesn't have are listed as well, so the saving call hears of them too.
    std::vector<std::pair<std::string_view, std::optional<std::string>>> values;
    // A value equal to its default is listed only if its key is already stored. So a touch plate
    // of 0 adds no key to a file without one, but does replace a stored 12.
    const auto keep = [&](std::string_view key, double value, double fallback) {
        if (value != fallback || config_read_machine_value(key, file))
            values.emplace_back(key, gcode::millimetre_text(value));
    };
    keep(toolchange_height_key, body.toolchange_height, gcode::default_toolchange_height);
    keep(touch_plate_key, body.touch_plate, 0);
    // A default set stands in for a missing one so that the keys can still be walked; body.motion,
    // not this copy, decides whether a text goes with them.
    gcode::MotionSettings motion = body.motion.value_or(gcode::MotionSettings{});
    each_motion_value(motion, [&](std::string_view key, double& value, auto) {
        values.emplace_back(key, body.motion ? std::optional(gcode::millimetre_text(value)) : std::nullopt);
    });
    // The three axes are stored together or not at all, as the steps are one optional array.
    for (std::size_t axis = 0; axis < 3; ++axis)
        values.emplace_back(steps_per_mm_keys[axis], motion.steps_per_mm
                                                         ? std::optional(gcode::millimetre_text((*motion.steps_per_mm)[axis]))
                                                         : std::nullopt);
    values.emplace_back(idle_delay_key, motion.idle_delay_ms ? std::optional(std::to_string(*motion.idle_delay_ms))
                                                             : std::nullopt);
    gcode::KlipperSettings klipper = body.klipper.value_or(gcode::KlipperSettings{});
    // Gives a text only if the body has Klipper settings and the value itself is set. Plain
    // doubles convert to the optional parameter, so the required and the optional fields can share
    // it.
    const auto text = [&](std::optional<double> value) {
        return body.klipper && value ? std::optional(gcode::millimetre_text(*value)) : std::nullopt;
    };
    each_klipper_value(klipper, [&](std::string_view key, double& value, auto) { values.emplace_back(key, text(value)); });
    values.emplace_back(klipper_max_z_velocity_key, text(klipper.max_z_velocity));
    values.emplace_back(klipper_max_z_accel_key, text(klipper.max_z_accel));
    gcode::MarlinSettings marlin = body.marlin.value_or(gcode::MarlinSettings{});
    const auto marlin_text = [&](std::optional<double> value) {
        return body.marlin && value ? std::optional(gcode::millimetre_text(*value)) : std::nullopt;
    };
    each_marlin_value(marlin, [&](std::string_view key, double& value, auto) { values.emplace_back(key, marlin_text(value)); });
    // Without classic jerk each of the three keys is still listed, with nullopt.
    for (std::size_t axis = 0; axis < 3; ++axis)
        values.emplace_back(marlin_jerk_keys[axis],
                            marlin_text(marlin.jerk ? std::optional((*marlin.jerk)[axis]) : std::nullopt));
    // One call for the complete list, after the last group has been added.
    config_save_machine_values(values, file);
}

}  // namespace ketrun
