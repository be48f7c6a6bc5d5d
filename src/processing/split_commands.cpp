/*
 * Splits a line holding several G and M commands into lines of one command each, in the order the
 * controller would execute them. The splitter first collects the commands in line order, then
 * hands each value word to the command that uses it, and only then sorts by step. Thus "G0 X10 M3
 * S1000 M8" becomes "M3 S1000", "M8" and "G0 X10". The order of these phases matters, because
 * values find their commands through indexes that sorting would spoil.
 */
#include "processing/split_commands.h"

#include "gcode/machine_rules.h"

#include <algorithm>
#include <array>
#include <optional>

namespace ketrun {
namespace {

using gcode::Word;

// LinuxCNC's order of execution within a line (the RS274/NGC manual's
// "Order of Execution"), as steps.
enum Step : int {
    // The numbers serve only for comparison, a smaller one running first. A tool change therefore
    // precedes the spindle start, and a stop comes after the move on its line.
    feed_mode = 3, tool_change = 8, spindle = 9, coolant = 11, overrides = 12, other_m = 13,
    dwell = 14, plane = 15, units = 16, compensation = 17, tool_length = 18, coordinates = 19, path_control = 20,
    distance = 21, retract = 22, set_positions = 23, motion = 24, stop = 25,
};

// Codes are ten times the written number, which keeps decimals whole: G17.1 is 171 and G4 is 40. A
// code not listed counts as motion, so it sorts after the settings.
Step g_step(int code)
{
    switch (code) {
    case 930: case 940: return feed_mode;
    case 40: return dwell;
    case 170: case 180: case 190: case 171: case 181: case 191: return plane;
    case 200: case 210: return units;
    case 400: case 410: case 411: case 420: case 421: return compensation;
    case 430: case 431: case 432: case 490: return tool_length;
    case 540: case 550: case 560: case 570: case 580: case 590: case 591: case 592: case 593: return coordinates;
    case 610: case 611: case 640: return path_control;
    case 900: case 910: case 901: case 911: return distance;
    case 980: case 990: return retract;
    case 100: case 280: case 281: case 300: case 301: case 520: case 920: case 921: case 922: case 923:
        return set_positions;
    default: return motion;  // G0-G3, G33, G38.x, G53, G73, G76, G80-G89 and codes unknown here
    }
}

Step m_step(int code)
{
    switch (code) {
    case 60: return tool_change;
    case 30: case 40: case 50: return spindle;
    case 70: case 80: case 90: return coolant;
    case 480: case 490: case 500: case 510: case 520: case 530: return overrides;
    case 0: case 10: case 20: case 300: case 600: return stop;
    default: return other_m;
    }
}

// G codes whose axis words are theirs, not a move's.
bool takes_axes(int code) { return code == 100 || code == 280 || code == 300 || code == 520 || code == 920; }

// The first test covers X, Y and Z and relies on capital letters. I, J, K, R and F are not axes
// and go to the motion command.
bool is_axis(char letter) { return letter >= 'X' || (letter >= 'A' && letter <= 'C'); }

// The text starts as the code alone and grows as value words are appended to it.
struct Command {
    Step step;
    std::size_t order;  // its place on the line, for commands of one step
    std::string text;
};

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

void append(std::string& text, std::string_view word)
{
    if (!text.empty())
        text += ' ';
    text += word;
}

// Gives the code that restates the mode in force. An empty result means the mode is not restated
// here, and the caller then adds the word to an existing command.
std::string_view motion_code(gcode::MotionMode mode)
{
    switch (mode) {
    case gcode::MotionMode::rapid: return "G0";
    case gcode::MotionMode::arc_cw: return "G2";
    case gcode::MotionMode::arc_ccw: return "G3";
    case gcode::MotionMode::line:
    case gcode::MotionMode::none: return "G1";
    default: return {};
    }
}

// Good for one split only, since the commands gather in its fields. It keeps a view of the line
// and a reference to the block, so both must outlive it.
class Splitter {
public:
    Splitter(std::string_view line, const gcode::Block& block) : line_(line), block_(block) {}

    // On false, `lines` is left as it was, because it is cleared only once the split is certain.
    bool split(gcode::MotionMode mode, std::vector<std::string>& lines)
    {
        if (!gather())
            return false;
        place_values(mode);
        if (commands_.size() < 2)
            return false;  // one command, with its own words
        // Commands of one step keep their order on the line. The order is a word index, so no two
        // commands share one.
        std::stable_sort(commands_.begin(), commands_.end(), [](const Command& a, const Command& b) {
            return a.step < b.step || (a.step == b.step && a.order < b.order);
        });
        lines.clear();
        for (const Command& c : commands_)
            lines.push_back(c.text);
        // The line number goes to whichever command runs first: "N10 G1 X5 M3 S800" gives "N10 M3
        // S800", then "G1 X5". Comments go to the last line.
        if (!line_number_.empty())
            lines.front() = line_number_ + " " + lines.front();
        for (const gcode::Comment& c : block_.comments)
            append(lines.back(), line_.substr(c.begin, c.end - c.begin));
        return true;
    }

private:
    std::string_view text_of(const Word& w) const { return line_.substr(w.begin, w.end - w.begin); }

    // The commands and their codes; false when the line has none, or can't be split.
    bool gather()
    {
        if (!block_.error.empty() || !block_.assignments.empty() || block_.o_word || block_.block_delete)
            return false;
        // A line with only value words, such as "X5 Y2", has no command to separate and is refused
        // here.
        if (std::none_of(block_.words.begin(), block_.words.end(),
                         [](const Word& w) { return (w.letter == 'G' || w.letter == 'M') && !w.computed; }))
            return false;
        // The number is not among the words, so it is taken from the text before the first of
        // them.
        if (block_.has_line_number && !block_.words.empty())
            line_number_ = trimmed(line_.substr(0, block_.words.front().begin));
        for (std::size_t i = 0; i < block_.words.size(); ++i) {
            const Word& w = block_.words[i];
            if (w.computed && (w.letter == 'G' || w.letter == 'M'))
                return false;  // a code the fitting couldn't write out
            if (w.letter == 'G') {
                const int code = gcode::code_of_word(w.value);
                add(g_step(code), i, w);
                if (code == 40)
                    dwell_ = commands_.size() - 1;
                else if (takes_axes(code))
                    axes_owner_ = commands_.size() - 1;
                else if (g_step(code) == motion && code != 530)
                    motion_ = commands_.size() - 1;
                else if (g_step(code) == path_control)
                    path_ = commands_.size() - 1;
                else if (code == 530)
                    g53_ = i;
            } else if (w.letter == 'M') {
                const int code = gcode::code_of_word(w.value);
                add(m_step(code), i, w);
                if (code == 30 || code == 40)
                    spindle_ = commands_.size() - 1;
                else if (code == 60)
                    tool_change_ = commands_.size() - 1;
            }
        }
        return true;
    }

    void add(Step step, std::size_t order, const Word& w) { commands_.push_back({step, order, std::string(text_of(w))}); }

    // Each value word goes with the command it belongs to.
    void place_values(gcode::MotionMode mode)
    {
        // Value words are copied as written, so a computed value keeps its expression.
        for (std::size_t i = 0; i < block_.words.size(); ++i) {
            const Word& w = block_.words[i];
            if (w.letter == 'G' || w.letter == 'M')
                continue;
            Command* owner = owner_of(w.letter, mode, i);
            append(owner->text, text_of(w));
        }
        if (g53_ && motion_) {  // G53 changes the move of its own line: it stays with it
            commands_[*motion_].text = std::string(text_of(block_.words[*g53_])) + " " + commands_[*motion_].text;
            // The separate G53 entry goes last, since erasing it shifts the indexes behind it.
            // "G53 G0 Z0 M5" ends as "M5" and "G53 G0 Z0".
            commands_.erase(std::find_if(commands_.begin(), commands_.end(),
                                         [&](const Command& c) { return c.order == *g53_; }));
        }
    }

    Command* owner_of(char letter, gcode::MotionMode mode, std::size_t order)
    {
        // The pointer is good only until commands_ grows, so the caller uses it before asking for
        // the next owner.
        const auto at = [&](const std::optional<std::size_t>& index) { return index ? &commands_[*index] : nullptr; };
        Command* owner = nullptr;
        // P can belong to several commands; a dwell comes first, then a code that takes axes, then
        // path control. With none of these it falls through to the motion.
        if (letter == 'P')
            owner = at(dwell_) ? at(dwell_) : at(axes_owner_) ? at(axes_owner_) : at(path_);
        else if (letter == 'Q')
            owner = at(path_);
        else if (letter == 'L')
            owner = at(axes_owner_);
        else if (letter == 'S')
            owner = at(spindle_);
        else if (letter == 'T')
            owner = at(tool_change_);
        else if (is_axis(letter))
            owner = at(axes_owner_);
        if (owner)
            return owner;
        const bool own_word = letter == 'S' || letter == 'T' || letter == 'H' || letter == 'D';
        if (own_word && !motion_)
            return &commands_.front();  // without a move: with the first command
        return motion_command(mode, order);
    }

    // The line's motion command, made of the motion in force where the line
    // has axis or feed words without one.
    Command* motion_command(gcode::MotionMode mode, std::size_t order)
    {
        if (!motion_) {
            const std::string_view code = motion_code(mode);
            if (code.empty())
                return &commands_.back();
            // "M8 X5" in line mode gets a G1 here and splits into "M8" and "G1 X5". The new
            // command is remembered, so later words of the line join it.
            commands_.push_back({motion, order, std::string(code)});
            motion_ = commands_.size() - 1;
        }
        return &commands_[*motion_];
    }

    std::string_view line_;
    const gcode::Block& block_;
    std::vector<Command> commands_;
    // These are indexes into commands_, except g53_, which is the index of the word in the block
    // and so equals its command's order.
    std::optional<std::size_t> dwell_, axes_owner_, motion_, path_, spindle_, tool_change_, g53_;
    std::string line_number_;
};

}  // namespace

bool split_commands(std::string_view line, const gcode::Block& block, gcode::MotionMode motion,
                    std::vector<std::string>& lines)
{
    return Splitter(line, block).split(motion, lines);
}

}  // namespace ketrun
