/*
 * Turns the text of a settings report into a changed copy of the base settings. Each line is
 * searched for one command, its words are taken apart one by one, and a word's letter decides
 * which field, if any, takes its value; the value is then parsed, converted from the current unit,
 * checked against the field's range and stored. The unit, the line number and the set of settings
 * already counted carry over from line to line, so the lines must arrive in order. A single bad
 * value adds an error, and any error withholds the whole result.
 */
#include "gcode/marlin_report.h"

#include "gcode/line_splitter.h"

#include <charconv>
#include <cmath>
#include <set>
#include <utility>

namespace ketrun::gcode {
namespace {

// The two unit commands sit beside the settings so that one search serves both; none stands for
// any other M or G word, whose line then changes nothing.
enum class Command { none, m92, m201, m203, m204, m205, inches, millimetres };

// Marlin's default jerk (Configuration.h), for axes a report leaves out.
constexpr std::array<double, 3> default_jerk{10, 10, 0.3};
constexpr double inch = 25.4;

// The views point into the line being read, so a Found must not outlive that text.
struct Found {
    Command command = Command::none;
    std::string_view name;  // "M203"
    std::string_view words; // what follows it, up to a comment
};

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The digits are compared as text: M92 matches, M092 does not.
Command command_of(char letter, std::string_view number)
{
    if (letter == 'G')
        return number == "20" ? Command::inches : number == "21" ? Command::millimetres : Command::none;
    if (number == "92")
        return Command::m92;
    if (number == "201")
        return Command::m201;
    if (number == "203")
        return Command::m203;
    if (number == "204")
        return Command::m204;
    return number == "205" ? Command::m205 : Command::none;
}

// The line's command: the first M or G word standing on its own (at the
// start, or after a blank, ':' or '>' a sender or "echo:" put there), unless
// a ';' comes first.
Found find_command(std::string_view line)
{
    // The search ends at the first numbered word even when its command isn't one read here, so a
    // second command on the line is never reached. "echo: M203 X500 ; max" gives the name "M203"
    // and the words " X500 ".
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ';')
            return {};
        const char letter = upper(line[i]);
        if ((letter != 'M' && letter != 'G') || (i > 0 && !blank(line[i - 1]) && line[i - 1] != ':' && line[i - 1] != '>'))
            continue;
        std::size_t end = i + 1;
        while (end < line.size() && digit(line[end]))
            ++end;
        // A letter without digits ("Marlin") or a number that runs into other text ("M205.1") is
        // passed over and the search goes on.
        if (end == i + 1 || (end < line.size() && !blank(line[end]) && line[end] != ';'))
            continue;
        std::string_view words = line.substr(end);
        words = words.substr(0, words.find(';'));
        return {command_of(letter, line.substr(i + 1, end - i - 1)), line.substr(i, end - i), words};
    }
    return {};
}

// Where a word's value goes, and what Marlin takes for it.
struct Target {
    // Null when the command has no field for the word's letter; the word is then skipped without
    // an error.
    double* value = nullptr;
    enum class Range { positive, not_negative, junction_deviation } range = Range::positive;
    double* also = nullptr;  // M204 S: both accelerations
};

class ReportLines {
public:
    ReportLines(MarlinReport& report, MarlinSettings& settings) : report_(report), s_(settings) {}

    void line(std::string_view text, std::string_view)
    {
        ++number_;
        const Found found = find_command(text);
        // The unit holds until the next G20 or G21: after G20, M203 X10 is stored as 254 mm/s.
        if (found.command == Command::inches || found.command == Command::millimetres)
            unit_ = found.command == Command::inches ? inch : 1;
        else if (found.command != Command::none)
            read_words(found);
    }
    void long_part(std::string_view) {}
    void long_end(std::string_view) { ++number_; }

private:
    void read_words(const Found& found)
    {
        std::string_view rest = found.words;
        while (!rest.empty()) {
            std::size_t start = 0;
            while (start < rest.size() && blank(rest[start]))
                ++start;
            std::size_t end = start;
            while (end < rest.size() && !blank(rest[end]))
                ++end;
            // Trailing blanks give an empty word, which must not reach read_word because it takes
            // front(). As rest isn't empty, end is at least 1, so each pass shortens rest and the
            // loop ends.
            if (end > start)
                read_word(found, rest.substr(start, end - start));
            rest.remove_prefix(end);
        }
    }

    void read_word(const Found& found, std::string_view word)
    {
        const char letter = upper(word.front());
        const Target target = target_of(found.command, letter);
        if (!target.value)
            return;  // E, an extruder's index and the like
        const std::string_view text = word.substr(1);
        double value = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const std::string where =
            "line " + std::to_string(number_) + ": " + std::string(found.name) + " " + std::string(1, letter) + ": ";
        // The number must use up the whole text, so "500mm" fails; the finite test is for "inf"
        // and "nan", which from_chars accepts.
        if (text.empty() || error != std::errc{} || stop != text.data() + text.size() || !std::isfinite(value)) {
            report_.errors.push_back(where + "\"" + std::string(text) + "\" is not a number");
            return;
        }
        value *= unit_;
        // The range applies to the converted value, while the message quotes the text as written:
        // J0.002 after G20 becomes 0.0508 and passes.
        if (const char* why = out_of_range(target.range, value)) {
            report_.errors.push_back(where + std::string(text) + " " + why);
            return;
        }
        *target.value = value;
        if (target.also)
            *target.also = value;
        // A setting given twice counts once and its last value stands. M204 S fills two fields but
        // counts as one setting.
        if (read_.insert({found.command, letter}).second)
            ++report_.usable;
    }

    static const char* out_of_range(Target::Range range, double value)
    {
        switch (range) {
        case Target::Range::positive: return value > 0 ? nullptr : "must be more than 0";
        case Target::Range::not_negative: return value >= 0 ? nullptr : "must not be negative";
        default: return value >= 0.01 && value <= 0.3 ? nullptr : "is outside the 0.01 to 0.3 Marlin takes";
        }
    }

    static int axis_of(char letter) { return letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1; }

    Target target_of(Command command, char letter)
    {
        using Range = Target::Range;
        const int axis = axis_of(letter);
        // Call this only with an axis of 0 or more: the -1 of another letter would become a huge
        // index.
        const auto at = [&](std::array<double, 3>& values) { return &values[static_cast<std::size_t>(axis)]; };
        switch (command) {
        case Command::m92: return {axis >= 0 ? at(s_.steps_per_mm) : nullptr};
        case Command::m203: return {axis >= 0 ? at(s_.max_feedrate) : nullptr};
        case Command::m201: return {axis >= 0 ? at(s_.max_acceleration) : nullptr};
        case Command::m204:
            if (letter == 'S')  // older Marlin's: both the print and the travel acceleration
                return {&s_.print_acceleration, Range::positive, &s_.travel_acceleration};
            return {letter == 'P' ? &s_.print_acceleration : letter == 'T' ? &s_.travel_acceleration
                                                       : letter == 'R' ? &retract_acceleration_ : nullptr};
        case Command::m205:
            if (axis >= 0) {
                // The defaults go in only while there is no jerk yet, so M205 X8 alone gives 8, 10
                // and 0.3, and a Y after it keeps the 8. This happens before the value is checked,
                // but a bad value withholds the settings anyway.
                if (!s_.jerk)
                    s_.jerk = default_jerk;
                return {at(*s_.jerk), Range::not_negative};
            }
            if (letter == 'J')
                return {&s_.junction_deviation, Range::junction_deviation};
            return {letter == 'B' ? &s_.min_segment_time_us : letter == 'S' ? &s_.min_feedrate
                                                          : letter == 'T' ? &s_.min_travel_feedrate : nullptr,
                    Range::not_negative};
        default: return {};
        }
    }

    MarlinReport& report_;
    MarlinSettings& s_;
    unsigned number_ = 0;
    double unit_ = 1;
    std::set<std::pair<Command, char>> read_;
    double retract_acceleration_ = 0;  // read and checked; moves without E never use it
};

}  // namespace

MarlinReport read_marlin_report(std::string_view text, const MarlinSettings& base)
{
    MarlinReport report;
    // Values are written to a copy, so a report that fails part way never hands out half-applied
    // settings.
    MarlinSettings settings = base;
    ReportLines lines(report, settings);
    // The whole report is at hand: no line is too long to hand over whole.
    LineSplitter<ReportLines> splitter(lines, text.size());
    splitter.feed(text.data(), text.size());
    splitter.finish();
    // A text without any setting also leaves the optional empty, with no error to say so; usable
    // being 0 tells the two cases apart.
    if (report.usable > 0 && report.errors.empty())
        report.settings = settings;
    return report;
}

}  // namespace ketrun::gcode
