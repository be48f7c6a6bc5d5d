/*
 * Works out the tool from the comments at the start of a G-code file. header_tool splits the text
 * into lines and passes them to a Header, which collects settings, notes and units. Once the walk
 * ends, from_settings or from_notes turns these into a tool, and checked drops one that isn't
 * valid. The overload for a path reads the beginning of the file and hands it to the one for text.
 */
#include "carving/fengrave_tool.h"

#include "files/file_handles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace ketrun::carving {
namespace {

constexpr double mm_per_inch = 25.4;
// Code lines read past the header to find G20 or G21 when the header names no unit.
constexpr int code_lines_for_units = 10;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    // NULs are dropped at the end only, along with the blanks.
    while (!s.empty() && (blank(s.back()) || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    // Changes ASCII letters only, whatever the locale: 'G' (0x47) becomes 'g' (0x67).
    std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return out;
}

// The words are views into the text behind `s`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view s)
{
    std::vector<std::string_view> words;
    while (true) {
        s = trim(s);
        if (s.empty())
            return words;
        const std::size_t end = std::min(s.size(), static_cast<std::size_t>(std::ranges::find_if(s, blank) - s.begin()));
        words.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
}

// Gives millimetres per unit. Expects a lower-case word; an unknown one gives no value, so a
// caller can fall back on another source.
std::optional<double> unit_factor(std::string_view word)
{
    if (word == "in" || word == "inch" || word == "inches")
        return mm_per_inch;
    if (word == "mm")
        return 1.0;
    return std::nullopt;
}

// What the header says, gathered line by line; lower-case text throughout.
struct Header {
    // A MAIN file's settings.
    std::optional<std::string> bit_shape;
    std::optional<double> v_bit_angle, v_bit_dia, units;
    // The clean-up files' notes.
    bool vbit_note = false, bit_note = false;
    std::optional<double> note_angle, note_diameter, note_units;
    // G20 or G21 on the first code lines.
    std::optional<double> code_units;

    void comment(std::string_view text);
    void code(std::string_view line);
    bool has_settings() const { return bit_shape || v_bit_angle || v_bit_dia; }
};

// Takes one comment without its brackets. The first value found for a setting stays and later ones
// are ignored. The notes depend on order: an angle or a diameter counts only after the line that
// names its kind of bit.
void Header::comment(std::string_view text)
{
    // Kept in a local because `words` points into it; for the same reason the bit shape is copied
    // to a string of its own.
    const std::string line = lower(text);
    const std::vector<std::string_view> words = words_of(line);
    if (words.size() >= 3 && words[0] == "fengrave_set") {
        if (words[1] == "bit_shape" && !bit_shape)
            bit_shape = std::string(words[2]);
        else if (words[1] == "v_bit_angle" && !v_bit_angle)
            v_bit_angle = finite_number(words[2]);
        else if (words[1] == "v_bit_dia" && !v_bit_dia)
            v_bit_dia = finite_number(words[2]);
        else if (words[1] == "units" && !units)
            units = unit_factor(words[2]);
    } else if (line.find("on using a v-bit") != std::string::npos) {
        vbit_note = true;
    } else if (line.find("on using a bit") != std::string::npos) {
        bit_note = true;
    } else if (words.size() >= 3 && words[0] == "angle" && words[1] == "of" && vbit_note && !note_angle) {
        note_angle = finite_number(words[2]);
    } else if (words.size() >= 3 && words[0] == "diameter" && words[1] == "of" && bit_note && !note_diameter) {
        // In "diameter of 0.25 in" the number is the third word and the unit, which may be absent,
        // the fourth.
        note_diameter = finite_number(words[2]);
        if (words.size() >= 4)
            note_units = unit_factor(words[3]);
    }
}

void Header::code(std::string_view line)
{
    // Cuts the line at its first comment, so a G20 mentioned there doesn't count. Without a
    // comment the search gives npos, which the min turns into the whole line.
    const std::string text = lower(line.substr(0, std::min(line.find_first_of("(;"), line.size())));
    // Tries each 'g' until one sets the unit: in "G90 G21" the first is followed by 90 and passed
    // over, the second gives 1.0. Blanks between the letter and its number are allowed.
    for (std::size_t at = text.find('g'); at != std::string::npos && !code_units; at = text.find('g', at + 1)) {
        std::size_t digits = at + 1;
        while (digits < text.size() && blank(text[digits]))
            ++digits;
        const std::string_view rest = std::string_view(text).substr(digits);
        // "G20" and "G21", not "G201" or "G20.1".
        const bool two_digits = rest.size() == 2 || (rest.size() > 2 && (rest[2] < '0' || rest[2] > '9') && rest[2] != '.');
        if (two_digits && rest.starts_with("20"))
            code_units = mm_per_inch;
        else if (two_digits && rest.starts_with("21"))
            code_units = 1.0;
    }
}

std::optional<HeaderTool> checked(const HeaderTool& found)
{
    return found.tool.valid() ? std::optional(found) : std::nullopt;
}

// A MAIN file: the shape F-Engrave was set to (a V-bit when the header
// predates the setting), sized in the file's units.
std::optional<HeaderTool> from_settings(const Header& h)
{
    // The header's own unit comes first, then G20 or G21, then inches. A diameter of 0.5 with no
    // unit anywhere becomes 12.7 mm.
    const double factor = h.units.value_or(h.code_units.value_or(mm_per_inch));
    const std::string shape = h.bit_shape.value_or("vbit");
    HeaderTool found;
    if (shape == "vbit") {
        if (!h.v_bit_angle)
            return std::nullopt;
        // A V-bit can't do without its angle, but its diameter may be missing: the default then
        // stands in, and diameter_given tells the caller so.
        found.tool = {ToolKind::vbit, *h.v_bit_angle, default_tool().diameter};
        if (h.v_bit_dia)
            found.tool.diameter = *h.v_bit_dia * factor;
        found.diameter_given = h.v_bit_dia.has_value();
        return checked(found);
    }
    // A ball or flat bit is nothing without its diameter, so no default is put in; an unknown
    // shape gives no tool either.
    if ((shape != "ball" && shape != "flat") || !h.v_bit_dia)
        return std::nullopt;
    found.tool = {shape == "ball" ? ToolKind::ball : ToolKind::flat, default_tool().angle, *h.v_bit_dia * factor};
    return checked(found);
}

std::optional<HeaderTool> from_notes(const Header& h)
{
    if (h.note_angle)
        return checked({{ToolKind::vbit, *h.note_angle, default_tool().diameter}, false});
    // Unlike the settings, a note's diameter isn't taken as inches when no unit is found: the tool
    // is given up. With "in", 0.25 becomes 6.35 mm.
    const std::optional<double> factor = h.note_units ? h.note_units : h.code_units;
    if (h.note_diameter && factor)
        return checked({{ToolKind::flat, default_tool().angle, *h.note_diameter * *factor}, true});
    return std::nullopt;
}

}  // namespace

std::optional<HeaderTool> header_tool(std::string_view beginning)
{
    beginning = beginning.substr(0, std::min(beginning.size(), header_bytes));
    Header h;
    int code_lines = 0;
    std::size_t lines = 0;
    while (!beginning.empty() && lines++ < header_lines) {
        const std::size_t end = std::min(beginning.find_first_of("\r\n"), beginning.size());
        const std::string_view line = trim(beginning.substr(0, end));
        // A CR and LF together end one line, so that they don't count twice towards header_lines;
        // either alone ends a line too.
        const bool crlf = end + 1 < beginning.size() && beginning[end] == '\r' && beginning[end + 1] == '\n';
        // The last line may have no line end, and the min keeps the cut within the text.
        beginning.remove_prefix(std::min(beginning.size(), end + (crlf ? 2 : 1)));
        if (line.empty() || line == "%")
            continue;
        if (line.front() == '(' || line.front() == ';') {
            // Comments after the first code line are skipped, as they no longer belong to the
            // header.
            if (code_lines == 0) {
                const std::size_t text = line.find_first_not_of("(; \t");
                std::string_view comment = text == std::string_view::npos ? std::string_view() : line.substr(text);
                while (!comment.empty() && (comment.back() == ')' || blank(comment.back())))
                    comment.remove_suffix(1);
                h.comment(comment);
            }
            continue;
        }
        h.code(line);
        // Stops as soon as more lines can't help: a unit was found in the code, or the header gave
        // both its unit and a setting. Otherwise it reads on for a G20 or G21, up to the limit.
        if (++code_lines >= code_lines_for_units || h.code_units || (h.units && h.has_settings()))
            break;
    }
    // A single setting is enough for the notes to be ignored, even if the settings then give no
    // tool.
    return h.has_settings() ? from_settings(h) : from_notes(h);
}

std::optional<HeaderTool> header_tool(const std::filesystem::path& file)
{
    InputFile in(file);
    std::string beginning(header_bytes, '\0');
    std::size_t filled = 0;
    // A read may return less than was asked for, so it goes on until the buffer is full or a read
    // gives 0.
    while (filled < beginning.size()) {
        const std::size_t got = in.read(beginning.data() + filled, beginning.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    // Cuts off the unfilled NULs of a short file, which would otherwise be parsed as text.
    beginning.resize(filled);
    return header_tool(std::string_view(beginning));
}

std::optional<Tool> tool_from_header(const std::filesystem::path& file)
{
    const auto found = header_tool(file);
    return found ? std::optional(found->tool) : std::nullopt;
}

std::optional<Tool> tool_from_header_text(std::string_view beginning)
{
    const auto found = header_tool(beginning);
    return found ? std::optional(found->tool) : std::nullopt;
}

}  // namespace ketrun::carving
