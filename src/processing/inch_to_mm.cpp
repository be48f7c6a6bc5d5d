#include "processing/inch_to_mm.h"

#include "gcode/machine_rules.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace ketrun {
namespace {

constexpr double mm_per_inch = 25.4;

}  // namespace

// The words that are lengths in LinuxCNC's language: the axes (U V W too),
// the arc centres and radius, the feed, a peck's Q; G64's P and Q (its
// tolerances) and G41.1/G42.1's D (the tool's diameter) on their own lines.
// Never A B C (angles), L (a count), S (a speed), E, H, T, N; P elsewhere is a
// time, a number of turns or of a coordinate system, D a tool number, and Q
// beside an M code M66's timeout.
bool InchToMm::is_length(char letter) const noexcept
{
    switch (letter) {
    case 'X': case 'Y': case 'Z': case 'U': case 'V': case 'W':
    case 'I': case 'J': case 'K': case 'R': case 'F': return true;
    case 'Q': return !line_.has_m_code || line_.path_tolerance;
    case 'P': return line_.path_tolerance;
    case 'D': return line_.diameter_on_line;
    default: return false;
    }
}

namespace {

int axis_of(char letter) { return letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : -1; }

// Four decimals, fixed notation whatever the locale, no "-0.0000".
std::string four_decimals(double mm)
{
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, mm, std::chars_format::fixed, 4);
    std::string written(text, result.ptr);
    if (written.find_first_not_of("-0.") == std::string::npos)
        written = "0.0000";
    return written;
}

double read_back(std::string_view text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

template <class Visit>
void each_code(const gcode::Block& block, Visit visit)
{
    for (const gcode::Word& w : block.words) {
        if ((w.letter == 'G' || w.letter == 'M') && !w.computed)
            visit(w, gcode::code_of_word(w.value));
    }
}

}  // namespace

void InchToMm::begin(const gcode::Block& block)
{
    line_ = {};
    each_code(block, [this](const gcode::Word& w, int code) {
        if (w.letter == 'M')
            line_.has_m_code = true;
        if (w.letter != 'G')
            return;
        if (code == 640)
            line_.path_tolerance = true;
        else if (code == 411 || code == 421)
            line_.diameter_on_line = true;
        if (code == 200 || code == 210)
            inch_ = code == 200;
        else if (code == 900 || code == 910)
            incremental_ = code == 910;
        else if (code == 930 || code == 940)
            inverse_time_ = code == 930;
    });
}

std::string InchToMm::word_text(const gcode::Word& word, double value)
{
    if (!inch_ || !is_length(word.letter) || (word.letter == 'F' && inverse_time_) || !std::isfinite(value))
        return {};
    const double exact = value * mm_per_inch;
    if (!std::isfinite(exact))
        return {};
    const int axis = axis_of(word.letter);
    if (axis < 0)
        return word.letter + four_decimals(exact);
    double& carry = carry_[static_cast<std::size_t>(axis)];
    const double wanted = incremental_ ? exact + carry : exact;
    const std::string text = four_decimals(wanted);
    carry = wanted - read_back(text);
    return word.letter + text;
}

bool InchToMm::fit(FittedLine& line)
{
    const gcode::Block& block = line.block();
    bool converted = line.converted_units;
    if (block.error.empty()) {
        each_code(block, [&](const gcode::Word& w, int code) {
            if (w.letter == 'G' && code == 200) {
                line.replace(w.begin, w.end, "G21");
                converted = true;
            }
        });
        for (const gcode::Word& w : block.words) {
            if (!inch_)
                break;  // nothing to convert on a line in millimetres
            if (w.computed || line.claimed(w.begin, w.end))
                continue;
            std::string text = word_text(w, w.value);
            if (!text.empty()) {
                line.replace(w.begin, w.end, std::move(text));
                converted = true;
            }
        }
    }
    if (converted)
        ++counts_.inch_lines;
    return false;
}

void InchToMm::follow(const gcode::Block& block)
{
    each_code(block, [this](const gcode::Word& w, int code) {
        if (w.letter == 'M' && (code == 20 || code == 300)) {
            incremental_ = false;
            inverse_time_ = false;
        }
    });
}

}  // namespace ketrun
