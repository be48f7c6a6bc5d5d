/*
 * Picks numbered settings out of a report and lays them over a base. A line yields at most one
 * assignment; its number is turned into a position in a table, and that position selects both the
 * field to write and the bit that marks the setting as counted. A value is checked before it is
 * written, so a bad one adds a message and leaves the field as it was, while the other lines still
 * take effect.
 */
#include "gcode/motion_report.h"

#include "gcode/line_splitter.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

namespace ketrun::gcode {
namespace {

// The settings read, by their number; -1 for the others.
constexpr int numbers[] = {11, 12, 110, 111, 112, 120, 121, 122, 100, 101, 102, 1};
// This checks the count but not the order, which matters just as much: the cases in apply() are
// positions in this table. $121 is at 6, for example, and so goes to acceleration[1].
static_assert(std::size(numbers) == motion_setting_count);

int setting_index(int number)
{
    for (int i = 0; i < static_cast<int>(std::size(numbers)); ++i)
        if (numbers[i] == number)
            return i;
    return -1;
}

void apply(MotionSettings& s, int index, double value)
{
    switch (index) {
    case 0: s.junction_deviation = value; return;
    case 1: s.arc_tolerance = value; return;
    case 2: case 3: case 4: s.max_rate[static_cast<std::size_t>(index - 2)] = value; return;
    case 5: case 6: case 7: s.acceleration[static_cast<std::size_t>(index - 5)] = value; return;
    case 8: case 9: case 10:
        // Filled once, by the first axis read; filling again would wipe out the axes already
        // stored.
        if (!s.steps_per_mm)
            s.steps_per_mm.emplace().fill(factory_steps_per_mm);
        (*s.steps_per_mm)[static_cast<std::size_t>(index - 8)] = value;
        return;
    // The cast loses nothing, as fault() lets only whole numbers in range through for this
    // setting.
    default: s.idle_delay_ms = static_cast<int>(value);
    }
}

bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t'; }

struct Assignment {
    int number = 0;
    std::string_view text;   // "$110=8000.000", for the message
    std::string_view value;  // "8000.000"
};

// The first `$<digits>=` on the line and the value after it, up to a blank
// (Grbl 0.9 wrote a comment there).
std::optional<Assignment> find_assignment(std::string_view line)
{
    // A '$' that doesn't start an assignment is passed over, so "$$ $110=8000" still gives 110.
    // The first assignment found ends the search, even if its setting isn't one read here.
    for (std::size_t dollar = line.find('$'); dollar != std::string_view::npos; dollar = line.find('$', dollar + 1)) {
        std::size_t i = dollar + 1;
        int number = 0;
        // The bound keeps the number from overflowing an int: a longer run of digits stops early,
        // meets a digit where '=' is needed and is rejected.
        while (i < line.size() && digit(line[i]) && number < 100000)
            number = number * 10 + (line[i++] - '0');
        if (i == dollar + 1 || i >= line.size() || line[i] != '=')
            continue;
        const std::size_t from = i + 1;
        std::size_t to = from;
        while (to < line.size() && !blank(line[to]))
            ++to;
        return Assignment{number, line.substr(dollar, to - dollar), line.substr(from, to - from)};
    }
    return std::nullopt;
}

// Why the value can't be used, or nothing when it can.
const char* fault(int number, std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Tested first because from_chars leaves value unchanged here, so the finite test below would
    // not notice "1e999".
    if (error == std::errc::result_out_of_range)
        return "not finite";
    if (error != std::errc{} || stop != end)
        return "not a number";
    // Reached by "inf" and "nan", which from_chars reads without an error.
    if (!std::isfinite(value))
        return "not finite";
    if (number == 11)
        return value < 0 ? "must not be negative" : nullptr;
    if (number == 1)
        return value >= 0 && value <= motors_kept_on && value == std::floor(value) ? nullptr
                                                                                   : "must be a whole number from 0 to 255";
    return value > 0 ? nullptr : "must be more than 0";
}

// LineSplitter's handler: one line of the report at a time.
class ReportLines {
public:
    explicit ReportLines(MotionReport& report) : report_(report) {}

    void line(std::string_view text, std::string_view)
    {
        ++number_;
        const std::optional<Assignment> found = find_assignment(text);
        const int index = found ? setting_index(found->number) : -1;
        if (index < 0)
            return;
        double value = 0;
        if (const char* why = fault(found->number, found->value, value)) {
            report_.bad_lines.push_back("line " + std::to_string(number_) + ": " + std::string(found->text) + ": " + why);
            return;
        }
        apply(report_.settings, index, value);
        // A repeated setting overwrites the earlier value but counts once.
        if (!(read_ & (1u << index))) {
            read_ |= 1u << index;
            ++report_.usable;
        }
    }
    void long_part(std::string_view) {}
    void long_end(std::string_view) { ++number_; }

private:
    MotionReport& report_;
    unsigned number_ = 0;
    unsigned read_ = 0;  // one bit per setting read
};

}  // namespace

// The settings are filled in even when nothing was read, so the caller must look at usable to tell
// a real report from unrelated text.
MotionReport read_motion_report(std::string_view text, const MotionSettings& base)
{
    MotionReport report;
    report.settings = base;
    ReportLines lines(report);
    // The whole report is at hand: no line is too long to hand over whole.
    LineSplitter<ReportLines> splitter(lines, text.size());
    splitter.feed(text.data(), text.size());
    splitter.finish();
    return report;
}

}  // namespace ketrun::gcode
