#include "processing/fit_toolchange_line.h"

#include "gcode/firmware_pauses.h"
#include "gcode/lexer.h"
#include "gcode/machine_rules.h"
#include "gcode/plain_text.h"
#include "processing/line_rewrite.h"

#include <algorithm>
#include <vector>

namespace ketrun {
namespace {

using gcode::same_text_any_case;
using gcode::trim_blanks;

struct Span {
    std::size_t begin = 0, end = 0;
};

// Where `pause` stands in the line: an M code as a word of it ("M0" as
// "m00" too), the first where the firmware reads one command a line; a named
// command (Klipper's PAUSE) as the whole of the code before a ; comment, as
// the firmware takes its command.
std::optional<Span> find_pause(const gcode::MachineProfile& profile, std::string_view pause, std::string_view line,
                               const gcode::Block& block)
{
    if (const int number = gcode::m_code_number(pause); number >= 0) {
        for (const gcode::Word& w : block.words) {
            if (w.letter == 'M' && !w.computed && gcode::code_of_word(w.value) == number * 10)
                return Span{w.begin, w.end};
            if (profile.one_command_per_line)
                break;
        }
        return std::nullopt;
    }
    const std::string_view code = trim_blanks(line.substr(0, line.find(';')));
    if (!same_text_any_case(code, pause))
        return std::nullopt;
    const auto begin = static_cast<std::size_t>(code.data() - line.data());
    return Span{begin, begin + code.size()};
}

// Whether the profile's check passes the line as it stands.
bool passes(const gcode::MachineProfile& profile, std::string_view line, const gcode::Block& block)
{
    gcode::RuleState state;
    std::vector<std::string> found;
    gcode::apply_line_rules(profile, line, block, state, found);
    return found.empty();
}

// `pause`, and behind the comment character `rest` where there is any.
std::string pause_with_comment(const gcode::MachineProfile& profile, std::string_view pause, std::string_view rest)
{
    std::string written(pause);
    if (!rest.empty()) {
        written += ' ';
        written += profile.commentchar;
        written += rest;
    }
    return written;
}

}  // namespace

ToolchangeLine fit_toolchange_line(const gcode::MachineProfile& profile, std::string_view user)
{
    FitCounts counts;
    const std::string line = without_realtime_characters(profile, user, counts);
    if (profile.pauses.empty())
        return {line, std::nullopt, counts.realtime};
    gcode::Block block;
    gcode::lex_line(line, block);
    std::optional<Span> found;
    for (const std::string_view pause : profile.pauses) {
        if ((found = find_pause(profile, pause, line, block)))
            break;
    }
    if (found && passes(profile, line, block))
        return {line, std::nullopt, counts.realtime};
    ToolchangeFit fit;
    fit.user = user;
    std::string written;
    if (found) {
        fit.pause = line.substr(found->begin, found->end - found->begin);
        const std::string rest = std::string(trim_blanks(std::string_view(line).substr(0, found->begin))) + " " +
                                 std::string(trim_blanks(std::string_view(line).substr(found->end)));
        written = pause_with_comment(profile, fit.pause, trim_blanks(rest));
        fit.change = ToolchangeFit::Change::rest_as_comment;
    } else {
        fit.pause = profile.pauses.front();
        written = pause_with_comment(profile, fit.pause, trim_blanks(line));
        fit.change = ToolchangeFit::Change::pause_added;
    }
    // What was code is a comment now: the characters the firmware acts on in it too.
    fit.written = without_realtime_characters(profile, written, counts);
    std::string result = fit.written;
    return {std::move(result), std::move(fit), counts.realtime};
}

}  // namespace ketrun
