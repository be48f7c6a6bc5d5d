/*
 * Parses configuration text line by line into a fixed array with one slot per known key, then
 * checks the values and converts them to settings. The line loop keeps the current section and
 * fills the slots, noting each value's line for later messages. Range checks run over the filled
 * slots once the whole text is read, since some limits depend on another key that may come later.
 * Settings are built only if at least one value was read and no error was noted at any stage.
 */
#include "gcode/klipper_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ketrun::gcode {
namespace {

// The values index both the table of keys and the array of found values; key_count stays last, as
// it is their size.
enum Key { max_velocity, max_accel, minimum_cruise_ratio, max_accel_to_decel, square_corner_velocity, max_z_velocity,
           max_z_accel, resolution, key_count };

struct KeyInfo {
    std::string_view name;
    std::string_view section;  // where Klipper reads it
};

// Must stay in the order of Key, because the parser uses a name's position here as its slot:
// "resolution" stands at 7, the value of Key's resolution.
constexpr std::array<KeyInfo, key_count> keys{{
    {"max_velocity", "printer"},
    {"max_accel", "printer"},
    {"minimum_cruise_ratio", "printer"},
    {"max_accel_to_decel", "printer"},
    {"square_corner_velocity", "printer"},
    {"max_z_velocity", "printer"},
    {"max_z_accel", "printer"},
    {"resolution", "gcode_arcs"},
}};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// A value without its inline comment: # or ; after a blank.
std::string_view without_comment(std::string_view value)
{
    // Starts at 1 so that there is a character before to look at: "300 # fast" gives "300", while
    // "300#fast" is kept whole and then fails as a number.
    for (std::size_t i = 1; i < value.size(); ++i)
        if ((value[i] == '#' || value[i] == ';') && blank(value[i - 1]))
            return trimmed(value.substr(0, i));
    return trimmed(value);
}

// Python's float() on the value: a decimal number, with an optional sign and exponent.
std::optional<double> number(std::string_view text)
{
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "300mm" is refused; from_chars also reads "inf" and
    // "nan", which the last test turns away.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// `read` tells a value given as 0 from one not given.
struct Found {
    double value = 0;
    std::size_t line = 0;
    bool read = false;
};

std::string line_name(std::size_t line) { return "line " + std::to_string(line); }

// Klipper's own limits on each value (configfile.py getfloat's above, minval, below, maxval).
void check_ranges(const std::array<Found, key_count>& f, std::vector<std::string>& errors)
{
    // A key that wasn't given passes, so its default value of 0 raises no error.
    const auto require = [&](Key key, bool ok, std::string_view what) {
        if (f[key].read && !ok)
            errors.push_back(line_name(f[key].line) + ": " + std::string(keys[key].name) + " must be " +
                              std::string(what));
    };
    require(max_velocity, f[max_velocity].value > 0, "above 0");
    require(max_accel, f[max_accel].value > 0, "above 0");
    require(minimum_cruise_ratio, f[minimum_cruise_ratio].value >= 0 && f[minimum_cruise_ratio].value < 1,
            "at least 0 and below 1");
    require(max_accel_to_decel, f[max_accel_to_decel].value > 0, "above 0");
    require(square_corner_velocity, f[square_corner_velocity].value >= 0, "0 or more");
    require(max_z_velocity, f[max_z_velocity].value > 0, "above 0");
    require(max_z_accel, f[max_z_accel].value > 0, "above 0");
    require(resolution, f[resolution].value > 0, "above 0");
    // Compared only when both are given: max_velocity 300 with max_z_velocity 400 is an error on
    // the line of the Z value.
    if (f[max_velocity].read)
        require(max_z_velocity, f[max_z_velocity].value <= f[max_velocity].value, "at most max_velocity");
    if (f[max_accel].read)
        require(max_z_accel, f[max_z_accel].value <= f[max_accel].value, "at most max_accel");
}

// Needs max_accel read and above 0, as it may divide by it. Optional keys that weren't read keep
// the defaults of KlipperSettings.
KlipperSettings settings_of(const std::array<Found, key_count>& f)
{
    KlipperSettings s;
    s.max_velocity = f[max_velocity].value;
    s.max_accel = f[max_accel].value;
    if (f[minimum_cruise_ratio].read)
        s.minimum_cruise_ratio = f[minimum_cruise_ratio].value;
    else if (f[max_accel_to_decel].read)
        s.minimum_cruise_ratio = 1 - std::min(1.0, f[max_accel_to_decel].value / s.max_accel);
    if (f[square_corner_velocity].read)
        s.square_corner_velocity = f[square_corner_velocity].value;
    if (f[max_z_velocity].read)
        s.max_z_velocity = f[max_z_velocity].value;
    if (f[max_z_accel].read)
        s.max_z_accel = f[max_z_accel].value;
    if (f[resolution].read)
        s.arc_resolution = f[resolution].value;
    return s;
}

}  // namespace

KlipperConfig read_klipper_config(std::string_view text)
{
    KlipperConfig result;
    std::array<Found, key_count> found{};
    std::string section;  // lower case; empty before the first header
    std::size_t number_of_line = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, end);
        // CR LF is one line end; taken as two it would add an empty line and shift the numbers in
        // the messages.
        const bool cr_lf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        text.remove_prefix(std::min(text.size(), end + (cr_lf ? 2 : 1)));
        ++number_of_line;
        // Tested before trimming, which would remove the indent that marks a continuation. It also
        // ensures that the trimmed line has a first character to look at.
        if (line.empty() || blank(line.front()))
            continue;  // an empty line, or one that continues a value
        line = trimmed(line);
        if (line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name; "[ Printer ]" becomes
            // "printer".
            section = lower(trimmed(line.substr(1, close == std::string_view::npos ? line.size() : close - 1)));
            continue;
        }
        const std::size_t delimiter = line.find_first_of(":=");
        if (delimiter == std::string_view::npos)
            continue;
        const std::string key = lower(trimmed(line.substr(0, delimiter)));
        const auto info = std::find_if(keys.begin(), keys.end(), [&](const KeyInfo& k) { return k.name == key; });
        if (info == keys.end() || (!section.empty() && section != info->section))
            continue;
        const std::string_view value = without_comment(line.substr(delimiter + 1));
        const std::optional<double> read = number(value);
        if (!read) {
            result.errors.push_back(line_name(number_of_line) + ": " + key + ": \"" + std::string(value) +
                                    "\" is not a number");
            continue;
        }
        // A key given again replaces the earlier value and line, though usable counts both.
        found[static_cast<std::size_t>(info - keys.begin())] = {*read, number_of_line, true};
        ++result.usable;
    }
    check_ranges(found, result.errors);
    // Text with none of the known keys gets no complaint about missing ones. The condition is
    // tested once for both keys, so both can be reported together.
    if (result.usable > 0 && result.errors.empty()) {
        if (!found[max_velocity].read)
            result.errors.push_back("no max_velocity in [printer]: Klipper needs it");
        if (!found[max_accel].read)
            result.errors.push_back("no max_accel in [printer]: Klipper needs it");
    }
    // Tested again because the checks just above may have added errors.
    if (result.usable > 0 && result.errors.empty())
        result.settings = settings_of(found);
    return result;
}

}  // namespace ketrun::gcode
