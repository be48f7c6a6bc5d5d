#include "settings/machine_body_setting.h"

#include "files/errors.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <optional>

namespace ketrun {
namespace {

std::optional<double> parse_length(std::string_view text, bool zero_allowed, std::string& why)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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

// One value of the section: the stored one, or `fallback` with a warning.
double read_value(std::string_view key, double fallback, const std::filesystem::path& file,
                  std::optional<double> (*parse)(std::string_view, std::string&), std::vector<std::string>& warnings)
{
    try {
        const std::optional<std::string> stored = config_read_machine_value(key, file);
        if (!stored)
            return fallback;
        std::string why;
        if (const std::optional<double> value = parse(*stored, why))
            return *value;
        warnings.push_back(display_path(file) + ": '" + *stored + "' for " + std::string(key) +
                           " in section 'Machine' is " + why + "; using " + gcode::millimetre_text(fallback));
    } catch (const std::exception& e) {
        warnings.push_back(std::string(e.what()) + "; using " + gcode::millimetre_text(fallback) + " for " + std::string(key));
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

std::optional<gcode::MotionSettings> read_motion(const std::filesystem::path& file, std::vector<std::string>& warnings)
{
    gcode::MotionSettings motion;
    bool any = false;
    each_motion_value(motion, [&](std::string_view key, double& value, auto parse) {
        try {
            any = any || config_read_machine_value(key, file).has_value();
        } catch (const std::exception&) {
            return;  // read_value says why
        }
        value = read_value(key, value, file, parse, warnings);
    });
    if (!any)
        return std::nullopt;
    return motion;
}

}  // namespace

std::optional<double> parse_toolchange_height(std::string_view text, std::string& why)
{
    return parse_length(text, false, why);
}

std::optional<double> parse_touch_plate(std::string_view text, std::string& why)
{
    return parse_length(text, true, why);
}

std::optional<double> parse_positive(std::string_view text, std::string& why)
{
    return parse_length(text, false, why);
}

MachineBodySetting read_machine_body(const std::filesystem::path& file)
{
    MachineBodySetting setting;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return setting;
    setting.body.toolchange_height = read_value(toolchange_height_key, gcode::default_toolchange_height, file,
                                                parse_toolchange_height, setting.warnings);
    setting.body.touch_plate = read_value(touch_plate_key, 0, file, parse_touch_plate, setting.warnings);
    setting.body.motion = read_motion(file, setting.warnings);
    return setting;
}

void store_machine_body(const gcode::MachineBody& body, const std::filesystem::path& file)
{
    std::vector<std::pair<std::string_view, std::optional<std::string>>> values;
    const auto keep = [&](std::string_view key, double value, double fallback) {
        if (value != fallback || config_read_machine_value(key, file))
            values.emplace_back(key, gcode::millimetre_text(value));
    };
    keep(toolchange_height_key, body.toolchange_height, gcode::default_toolchange_height);
    keep(touch_plate_key, body.touch_plate, 0);
    gcode::MotionSettings motion = body.motion.value_or(gcode::MotionSettings{});
    each_motion_value(motion, [&](std::string_view key, double& value, auto) {
        values.emplace_back(key, body.motion ? std::optional(gcode::millimetre_text(value)) : std::nullopt);
    });
    config_save_machine_values(values, file);
}

}  // namespace ketrun
