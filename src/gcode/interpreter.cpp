/*
 * Turns lines of G code into moves and machine events for a sink, holding modes, position and
 * parameters between lines. The read functions leave a lexed line in block_ for read_block(),
 * which evaluates the words, checks the codes, stores parameters and calls execute(). That applies
 * the codes in a fixed order, modes before motion, and ends in motion(), canned_cycle() or a mere
 * change of mode. Positions are kept in millimetres. A probe move is held back until the next
 * executed line, so finish() must follow the last one.
 */
#include "gcode/interpreter.h"

#include "gcode/expression.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

namespace ketrun::gcode {
namespace {

constexpr double mm_per_inch = 25.4;
// LinuxCNC's tolerances for arcs, in mm. A centre-format arc may end off its
// circle by up to 0.001 inch or 0.01 mm rounded on both ends (2 * sqrt 2
// times that), or by any amount up to a hundred times that within 0.1 % of
// its radius; an R arc may fall short of its end, and a radius count as zero,
// by 0.00005 inch.
constexpr double spiral_tolerance_inch = 2 * 0.001 * std::numbers::sqrt2 * mm_per_inch;
constexpr double spiral_tolerance_mm = 2 * 0.01 * std::numbers::sqrt2;
constexpr double spiral_relative_tolerance = 0.001;
constexpr double radius_tolerance = 0.00005 * mm_per_inch;

// Gives a reference, so callers can assign through it; an index other than 0 and 1 means Z.
double& axis(Point& p, int index) { return index == 0 ? p.x : index == 1 ? p.y : p.z; }

// The plane's two axes (indices into a point), its normal, and the letters
// of the centre offsets along the two axes.
struct PlaneAxes {
    // In each plane a, b and the normal follow one another as X, Y and Z do (for zx: Z, X, Y), so
    // an angle from a to b turns the same way in all three and arc() needs only one formula.
    int a, b, normal;
    char offset_a, offset_b;
};
PlaneAxes axes_of(Plane plane)
{
    switch (plane) {
    case Plane::zx: return {2, 0, 1, 'K', 'I'};
    case Plane::yz: return {1, 2, 0, 'J', 'K'};
    case Plane::xy: break;
    }
    return {0, 1, 2, 'I', 'J'};
}

const char* plane_name(Plane plane) { return plane == Plane::xy ? "XY" : plane == Plane::zx ? "ZX" : "YZ"; }

// Codes are kept as ten times their number: G91.1 is 911.
int code_of(double value)
{
    // The range test comes first because the cast is undefined for a value an int can't hold.
    if (value >= 0 && value < 10000 && value == static_cast<int>(value))
        return static_cast<int>(value) * 10;  // the common case: a whole number
    const double tenfold = value * 10.0;
    const double rounded = std::round(tenfold);
    // 91.1 times ten may miss 911 by a rounding error, which 1e-6 absorbs; 1.25 gives 12.5 and is
    // refused. The other limit keeps the cast within an int.
    if (std::fabs(tenfold - rounded) > 1e-6 || std::fabs(rounded) > 1e6)
        return -1;
    // A negative number comes out negative, and check_codes() refuses it just like the -1 above.
    return static_cast<int>(rounded);
}

// For codes of zero or more: 911 gives "G91.1", 10 gives "G1".
std::string code_text(char letter, int code)
{
    char text[32];
    if (code % 10 == 0)
        std::snprintf(text, sizeof text, "%c%d", letter, code / 10);
    else
        std::snprintf(text, sizeof text, "%c%d.%d", letter, code / 10, code % 10);
    return text;
}

// G73 and G81 to G89.
bool is_cycle(int g) { return g == 730 || (g >= 810 && g <= 890 && g % 10 == 0); }

// The modal group of a G code, or why it can't be read.
enum class GGroup { motion, plane, distance, arc_distance, feed_mode, units, cutter, tool_length, coordinates,
                    path, retract, spindle_mode, non_modal, unsupported, unknown };
// Two codes of one group on a line are mostly refused by check_codes(), which also treats
// unsupported and unknown codes apart so that the warning can tell them from each other.
GGroup group_of(int g)
{
    switch (g) {
    case 0: case 10: case 20: case 30: case 800: case 382: case 383: case 384: case 385: case 730: return GGroup::motion;
    case 170: case 180: case 190: return GGroup::plane;
    case 900: case 910: return GGroup::distance;
    case 901: case 911: return GGroup::arc_distance;
    case 930: case 940: return GGroup::feed_mode;
    case 200: case 210: return GGroup::units;
    case 400: return GGroup::cutter;
    case 430: case 431: case 490: return GGroup::tool_length;
    case 540: case 550: case 560: case 570: case 580: case 590: return GGroup::coordinates;
    case 610: case 611: case 640: return GGroup::path;
    case 980: case 990: return GGroup::retract;
    case 960: case 970: return GGroup::spindle_mode;
    case 40: case 100: case 280: case 281: case 300: case 301: case 920: case 921: case 922: return GGroup::non_modal;
    case 410: case 411: case 420: case 421: case 760: case 330: case 331: case 530: case 950:
    case 923: return GGroup::unsupported;
    default: break;
    }
    if (is_cycle(g))
        return GGroup::motion;
    return GGroup::unknown;
}

std::string why_unsupported(int g)
{
    const std::string code = code_text('G', g);
    if (g >= 410 && g <= 421)
        return code + " (cutter compensation) is not supported; line skipped";
    return code + " is not supported; line skipped";
}

enum class MGroup { stop, tool_change, spindle, coolant, wait, unknown };
// Codes are tenfold here too: 60 is M6, 600 is M60.
MGroup m_group_of(int m)
{
    switch (m) {
    case 0: case 10: case 20: case 300: case 600: return MGroup::stop;
    case 60: return MGroup::tool_change;
    case 30: case 40: case 50: return MGroup::spindle;
    case 70: case 80: case 90: return MGroup::coolant;
    case 4000: return MGroup::wait;  // M400: wait for the moves to finish
    default: return MGroup::unknown;
    }
}

}  // namespace

// The line's words after evaluation: one value per letter, the G and M codes apart.
struct Interpreter::Words {
    // Only what `present` and the counts cover is ever read: left uninitialised.
    std::array<double, 26> value;
    // Bit 0 stands for A and bit 23 for X. get() doesn't test the bit, so has() must be asked
    // first.
    std::uint32_t present = 0;
    std::array<int, 16> g;
    std::size_t g_count = 0;
    std::array<int, 8> m;
    std::size_t m_count = 0;

    bool has(char letter) const { return (present >> (letter - 'A')) & 1u; }
    double get(char letter) const { return value[static_cast<std::size_t>(letter - 'A')]; }
    // Entries of -1 are codes that check_codes() dropped; they match no code asked for.
    bool has_g(int code) const
    {
        for (std::size_t i = 0; i < g_count; ++i)
            if (g[i] == code)
                return true;
        return false;
    }
    bool has_m(int code) const
    {
        for (std::size_t i = 0; i < m_count; ++i)
            if (m[i] == code)
                return true;
        return false;
    }
    bool has_axis() const { return has('X') || has('Y') || has('Z'); }
};

void Interpreter::read_line(std::string_view line, Source source)
{
    if (skip_after_percent(line, source))
        return;
    lex_line(line, block_);
    read_block(line, source);
}

// Takes over a line lexed elsewhere by swapping blocks; the caller's then holds what block_ held
// before. `line` must be the text the block was lexed from, since error_at is an index into it.
void Interpreter::read_lexed(std::string_view line, Block& lexed, Source source)
{
    if (skip_after_percent(line, source))
        return;
    swap(block_, lexed);
    read_block(line, source);
}

// Works as read_lexed() does, but the second swap gives the caller its block back, to be read
// again. Its computed words then carry the values of this pass; another pass evaluates them anew,
// as their `computed` flag stays set.
void Interpreter::read_borrowed(std::string_view line, Block& lexed, Source source)
{
    if (skip_after_percent(line, source))
        return;
    swap(block_, lexed);
    read_block(line, source);
    swap(block_, lexed);
}

void Interpreter::read_block(std::string_view line, Source source)
{
    // A nested comment only warns; the line is still carried out.
    if (block_.nested_comment)
        warn(source, "nested comment");
    if (!block_.error.empty()) {
        // A firmware's own command may be a line the lexer can't read, so the pauses are looked
        // for before the error is reported.
        if (pauses_.pauses_at_line(line)) {
            sink_.pause(source);
            return;
        }
        std::string text(block_.error);
        // The error may lie at the end of the line, where there is no character to show, and only
        // printable ASCII goes into the message.
        if (block_.error_at < line.size()) {
            const unsigned char c = static_cast<unsigned char>(line[block_.error_at]);
            if (c >= 0x20 && c < 0x7f)
                text += std::string(" '") + static_cast<char>(c) + "'";
        }
        warn(source, text + "; line skipped");
        return;
    }
    // A '%' opens the piece only when nothing has come before it; the next one closes it, and
    // skip_after_percent() drops what follows. After other content, with no opening '%', it
    // changes nothing.
    if (block_.percent) {
        if (percent_ == Percent::opened)
            percent_ = Percent::closed;
        else if (!piece_has_content_)
            percent_ = Percent::opened;
        piece_has_content_ = true;
        return;
    }
    // Blank lines don't count as content, so a '%' after them can still open the piece.
    piece_has_content_ = piece_has_content_ || !block_.code.empty() || !block_.comments.empty();
    if (block_.o_word) {
        warn(source, "O-words (subroutines, loops) are not supported; line skipped");
        return;
    }
    if (block_.empty())
        return;
    // Names must exist before a value is evaluated, and the words are evaluated before
    // assign_parameters() stores anything: with #1 at 3, "#1=5 X#1" goes to X3.
    define_named_targets();
    if (!evaluate_words(source))
        return;

    Words words;
    for (const Word& word : block_.words) {
        if (word.letter == 'G' || word.letter == 'M') {
            const bool g = word.letter == 'G';
            const std::size_t capacity = g ? words.g.size() : words.m.size();
            std::size_t& count = g ? words.g_count : words.m_count;
            // There is room for 16 G codes and 8 M codes, tested before the write.
            if (count == capacity) {
                warn(source, std::string("too many ") + word.letter + " codes on one line; line skipped");
                return;
            }
            int* codes = g ? words.g.data() : words.m.data();
            codes[count++] = code_of(word.value);
            continue;
        }
        // A line number has no effect, so it is dropped before the test for repeated letters.
        if (word.letter == 'N')
            continue;
        const std::uint32_t bit = 1u << (word.letter - 'A');
        if (words.present & bit) {
            warn(source, std::string("more than one ") + word.letter + " word on one line; line skipped");
            return;
        }
        words.present |= bit;
        words.value[static_cast<std::size_t>(word.letter - 'A')] = word.value;
    }
    // Comes before the assignments, so a line refused for its codes stores no value.
    if (!check_codes(words, source))
        return;
    if (!assign_parameters(source))
        return;
    // execute() changes the modes step by step and may fail late, for instance on a bad arc after
    // a G20 on the same line; this copy undoes such changes.
    const ModalState before = state_;
    if (!execute(words, source))
        state_ = before;  // a line that can't be carried out changes no mode
}

// Lines after a piece's closing '%' are not read; a new piece starts afresh.
bool Interpreter::skip_after_percent(std::string_view line, Source source)
{
    // The state of '%' belongs to one piece, so a closing '%' doesn't silence the piece after it.
    if (source.piece != piece_) {
        piece_ = source.piece;
        percent_ = Percent::none;
        piece_has_content_ = false;
    }
    if (percent_ == Percent::none || percent_ == Percent::opened)
        return false;
    // The first line that isn't blank gives the warning, and `warned` keeps the later ones silent.
    if (percent_ == Percent::closed && line.find_first_not_of(" \t") != std::string_view::npos) {
        warn(source, "the program ended at the closing '%'; this line and the rest of the file are not read");
        percent_ = Percent::warned;
    }
    return true;
}

// A name first given a value on this line reads as 0 until the line ends, as in LinuxCNC.
void Interpreter::define_named_targets()
{
    for (const Assignment& a : block_.assignments) {
        const std::string_view target(block_.code.data() + a.target_begin, a.target_end - a.target_begin);
        // Numbered targets and an empty "<>" are passed over. On its first use, "#<N>=[#<N>+1]"
        // reads 0 and so stores 1.
        if (target.size() > 2 && target.front() == '<' && target.back() == '>') {
            const std::string_view name = target.substr(1, target.size() - 2);
            if (!parameters_.exists(name))
                parameters_.set(name, 0.0);
        }
    }
}

// Fills in the value of every word given as a parameter or an expression.
bool Interpreter::evaluate_words(Source source)
{
    // Words written as plain numbers hold their value already. The first failure refuses the whole
    // line, with the reason evaluate() gave.
    for (Word& word : block_.words) {
        if (!word.computed)
            continue;
        const std::string_view text(block_.code.data() + word.value_begin, word.value_end - word.value_begin);
        if (!evaluate(text, parameters_, word.value, error_)) {
            warn(source, error_ + "; line skipped");
            return false;
        }
    }
    return true;
}

// Assignments take effect together, after every value on the line was read.
bool Interpreter::assign_parameters(Source source)
{
    if (block_.assignments.empty())
        return true;
    // The name in `target` is a view into block_.code, which must not change until the values are
    // stored below.
    struct Pending {
        ParameterRef target;
        double value;
    };
    std::array<Pending, 32> pending;
    std::size_t count = 0;
    // Every target and value is read with the old parameters, and only then are all stored: with
    // #1 at 7, "#1=2 #2=#1" leaves 2 in #1 and 7 in #2. A failure in this loop stores none of the
    // values; a target given twice keeps the last one.
    for (const Assignment& a : block_.assignments) {
        const std::string_view target(block_.code.data() + a.target_begin, a.target_end - a.target_begin);
        const std::string_view value(block_.code.data() + a.value_begin, a.value_end - a.value_begin);
        Pending p;
        if (!resolve_target(target, parameters_, p.target, error_) || !evaluate(value, parameters_, p.value, error_)) {
            warn(source, error_ + "; line skipped");
            return false;
        }
        if (count == pending.size()) {
            warn(source, "too many parameter assignments on one line; line skipped");
            return false;
        }
        pending[count++] = p;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (pending[i].target.name.empty())
            parameters_.set(pending[i].target.number, pending[i].value);
        else
            parameters_.set(pending[i].target.name, pending[i].value);
    }
    return true;
}

// Refuses lines with codes that can't be read or that contradict each other.
bool Interpreter::check_codes(Words& words, Source source)
{
    std::array<int, 16> group_code{};
    // -1 means no code of the group so far; 0 won't do, since it is G0.
    group_code.fill(-1);
    for (std::size_t i = 0; i < words.g_count; ++i) {
        const int g = words.g[i];
        const GGroup group = group_of(g);
        if (g < 0 || group == GGroup::unknown) {
            warn(source, (g < 0 ? std::string("bad G code") : "unknown code " + code_text('G', g)) + "; line skipped");
            return false;
        }
        if (group == GGroup::unsupported) {
            warn(source, why_unsupported(g));
            return false;
        }
        auto& seen = group_code[static_cast<std::size_t>(group)];
        if (group == GGroup::motion && seen >= 0 && (seen == 800 || g == 800)) {
            // LinuxCNC lets G80 stand beside another motion code, which wins.
            const int dropped = g == 800 ? g : seen;
            seen = g == 800 ? seen : g;
            // The dropped G80 becomes -1, which no later test matches: "G80 G1" leaves -1 and 10,
            // so the line ends in G1 mode.
            std::replace(words.g.begin(), words.g.begin() + static_cast<std::ptrdiff_t>(words.g_count), dropped, -1);
            continue;
        }
        // A repeated code is refused too: the second G1 of "G1 G1" finds 10 in `seen`.
        if (seen >= 0 && group != GGroup::non_modal) {
            warn(source, "two G codes from the same group (" + code_text('G', seen) + ", " + code_text('G', g) +
                             "); line skipped");
            return false;
        }
        // G4 takes its time from P and leaves the axis words alone, so it may stand beside G92,
        // while G28 with G92 would give the axis words two meanings.
        if (group == GGroup::non_modal && seen >= 0 && seen != 40 && g != 40) {
            warn(source, "two G codes that use the axis words (" + code_text('G', seen) + ", " + code_text('G', g) +
                             "); line skipped");
            return false;
        }
        seen = g;
    }
    for (std::size_t i = 0; i < words.m_count; ++i) {
        // Only a code without a meaning of its own here can become a pause, so M3 stays a spindle
        // code whatever the firmware's list holds.
        if (m_group_of(words.m[i]) == MGroup::unknown && pauses_.pauses_at_code(words.m[i]))
            words.m[i] = 0;  // the firmware's pause, as M0
        if (words.m[i] < 0 || m_group_of(words.m[i]) == MGroup::unknown) {
            warn(source, (words.m[i] < 0 ? std::string("bad M code") : "unknown code " + code_text('M', words.m[i])) +
                             "; line skipped");
            return false;
        }
    }
    return true;
}

// Reads the units and distance mode in force, so execute() must have applied the line's G20, G21,
// G90 or G91 first. Axes without a word stay where they are. From X10 in G20 and G91, X1 gives 10
// + 25.4 = 35.4.
Point Interpreter::target(const Words& words) const
{
    const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
    Point end = state_.position;
    static constexpr char letters[] = {'X', 'Y', 'Z'};
    for (int i = 0; i < 3; ++i) {
        if (!words.has(letters[i]))
            continue;
        const double value = words.get(letters[i]) * factor;
        axis(end, i) = state_.distance == DistanceMode::incremental ? axis(end, i) + value : value;
    }
    return end;
}

// The common line: G0 to G3 or no G code, no M code and no S. Every step
// of execute() but the feed and the motion has nothing to do for it.
bool Interpreter::only_motion(const Words& words) const
{
    // A held probe move needs the full path through execute(), which sends it before the line's
    // own steps.
    if (words.m_count != 0 || words.has('S') || pending_probe_)
        return false;
    // With no G code the loop passes, so a bare "X5" that repeats the mode in force, even a cycle,
    // takes the short way too.
    for (std::size_t i = 0; i < words.g_count; ++i) {
        const int g = words.g[i];
        if (g != 0 && g != 10 && g != 20 && g != 30)
            return false;
    }
    return true;
}

void Interpreter::set_feed(const Words& words)
{
    // In G93 F isn't a length per minute and stays as given. Otherwise F10 in inches gives 254
    // mm/min. The units are those earlier lines left, since execute() takes F before G20 and G21.
    state_.feed = words.get('F') * (state_.inverse_time || state_.units == Units::mm ? 1.0 : mm_per_inch);
}

// The steps below fix the order in which the codes of a line take effect, whatever their order in
// the text. When this returns false, read_block() puts state_ back.
bool Interpreter::execute(const Words& words, Source source)
{
    if (only_motion(words)) {
        if (words.has('F'))
            set_feed(words);
        return move_or_set_mode(words, false, source);
    }
    // The held probe move goes out before this line does anything. A G10 L20 says where the probe
    // touched, so it corrects the move's end first.
    if (pending_probe_) {
        if (words.has_g(100) && words.has('L') && words.get('L') == 20)
            settle_probe_at(words);
        settle_probe();
    }
    // Tested before the line changes a mode or sends a tool or spindle event.
    if (words.has_g(920) && !words.has_axis()) {
        warn(source, "G92 without axis words; line skipped");
        return false;
    }
    if (words.has_g(930) || words.has_g(940)) {
        state_.inverse_time = words.has_g(930);
        state_.feed = 0;  // as LinuxCNC: a feed mode code, even the one in force, wants a new F
    }
    // Follows the reset above, so the F of "G93 F2" is kept.
    if (words.has('F'))
        set_feed(words);
    // Comes before the dwell, so "M3 G4 P2" waits with the spindle already started.
    machine_codes(words, source);
    if (words.has_g(40)) {
        // dwell_scale_ turns P into seconds: with a scale of 0.001, P500 would be 0.5 s.
        if (!words.has('P'))
            warn(source, "G4 without a P word; no dwell");
        else
            sink_.dwell(words.get('P') * dwell_scale_, source);
    }
    if (words.has_g(170) || words.has_g(180) || words.has_g(190))
        state_.plane = words.has_g(170) ? Plane::xy : words.has_g(180) ? Plane::zx : Plane::yz;
    // Lengths taken from here on, those of the line's own move included, are read in the new
    // units.
    if (words.has_g(200) || words.has_g(210)) {
        state_.units = words.has_g(200) ? Units::inch : Units::mm;
        sink_.units(state_.units, source);
    }
    // G54 to G59 give 1 to 6: for G55, (550 - 540) / 10 + 1 = 2.
    for (int g = 540; g <= 590; g += 10)
        if (words.has_g(g))
            state_.coordinate_system = (g - 540) / 10 + 1;
    if (words.has_g(900) || words.has_g(910))
        state_.distance = words.has_g(900) ? DistanceMode::absolute : DistanceMode::incremental;
    if (words.has_g(980) || words.has_g(990))
        state_.retract = words.has_g(980) ? RetractMode::old_z : RetractMode::r_plane;
    if (words.has_g(901) || words.has_g(911))
        state_.arc_distance = words.has_g(901) ? DistanceMode::absolute : DistanceMode::incremental;

    bool axes_used = false;
    if (words.has_g(280) || words.has_g(300)) {
        // The first of three parameters in a row that hold the stored X, Y and Z, read below in
        // the units in force: 5161 to 5163 for G28, 5181 to 5183 for G30.
        const int base = words.has_g(280) ? 5161 : 5181;
        const MotionMode mode = state_.motion;  // G28 and G30 leave the motion mode as it was
        if (words.has_axis() && !motion(words, MotionMode::rapid, source))  // through the intermediate point
            return false;
        state_.motion = mode;
        const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
        for (int i = 0; i < 3; ++i) {
            double stored = 0;
            parameters_.get(base + i, stored);
            axis(state_.position, i) = stored * factor;
        }
        // No move to the stored position is sent, so the next move has to say that it starts a new
        // path.
        state_.position_known = false;
        warn(source, code_text('G', words.has_g(280) ? 280 : 300) +
                         " goes to a position the machine keeps; the next move starts a new path");
        axes_used = true;
    } else if (words.has_g(920)) {
        const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
        static constexpr char letters[] = {'X', 'Y', 'Z'};
        for (int i = 0; i < 3; ++i) {
            if (!words.has(letters[i]))
                continue;
            const double value = words.get(letters[i]) * factor;
            // Position plus offset stays the same: at X10, G92 X0 gives offset 10 and position 0,
            // and G92 X5 after it gives offset 5 and position 5. That is why G92.1 can restore 10
            // by adding the two.
            axis(state_.g92_offset, i) += axis(state_.position, i) - value;
            axis(state_.position, i) = value;
        }
        axes_used = true;
    } else if (words.has_g(100)) {
        if (!set_position(words, source))
            return false;
        axes_used = true;
    } else if (words.has_g(921) || words.has_g(922)) {
        // axes_used stays false here, so axis words beside G92.1 or G92.2 still make a move,
        // starting from the restored position.
        for (int i = 0; i < 3; ++i)
            axis(state_.position, i) += axis(state_.g92_offset, i);
        state_.g92_offset = {};
    }

    if (!move_or_set_mode(words, axes_used, source))
        return false;
    // Pauses and the program's end come after the line's motion: "G0 Z50 M0" lifts the tool and
    // then pauses.
    if (words.has_m(0) || words.has_m(10) || words.has_m(600))
        sink_.pause(source);
    if (words.has_m(20) || words.has_m(300))
        end_program(source);
    return true;
}

// The motion mode the line leaves, and its move where its axis (or arc)
// words are not used by another code (`axes_used`).
bool Interpreter::move_or_set_mode(const Words& words, bool axes_used, Source source)
{
    // The new mode is worked out in locals, because canned_cycle() must still find the old one in
    // state_ to tell whether its cycle continues.
    MotionMode mode = state_.motion;
    int cycle = state_.cycle;
    bool cycle_code = false;
    for (std::size_t i = 0; i < words.g_count; ++i) {
        switch (words.g[i]) {
        case 0: mode = MotionMode::rapid; break;
        case 10: mode = MotionMode::line; break;
        case 20: mode = MotionMode::arc_cw; break;
        case 30: mode = MotionMode::arc_ccw; break;
        case 800: mode = MotionMode::none; break;
        case 382: case 383: case 384: case 385: mode = MotionMode::probe; break;
        // Codes of other groups, and the -1 of a dropped G80, leave the mode alone.
        default:
            if (is_cycle(words.g[i])) {
                mode = MotionMode::cycle;
                cycle = words.g[i];
                cycle_code = true;
            }
            break;
        }
    }
    if (mode == MotionMode::none)
        cycle_memory_.initial_level_set = false;  // G80 ends the run of cycles
    // An arc may come without axis words: "G2 I5" ends where it starts and is a full circle.
    const bool arc_words = words.has('I') || words.has('J') || words.has('K') || words.has('R');
    if (!axes_used && (words.has_axis() || ((mode == MotionMode::arc_cw || mode == MotionMode::arc_ccw) && arc_words))) {
        if (mode == MotionMode::none) {
            warn(source, "axis words without a motion code; line skipped");
            return false;
        }
        if (mode == MotionMode::cycle)
            return canned_cycle(words, cycle, source);
        cycle_memory_.initial_level_set = false;  // a move that is no cycle ends the run
        return motion(words, mode, source);
    }
    // Only a cycle's code on this very line demands axis words; a line with just an F passes while
    // a cycle is in force.
    if (cycle_code && !axes_used) {
        warn(source, "all axes missing with a canned cycle's code; line skipped");
        return false;
    }
    // Nothing moves: lines such as "G1 F300" or "G1 G92 X0" only set the mode.
    state_.motion = mode;
    state_.cycle = cycle;
    return true;
}

// Tool change, spindle, coolant and waits, in LinuxCNC's order: before the motion.
void Interpreter::machine_codes(const Words& words, Source source)
{
    // The tool change is sent first, so a spindle start on the same line belongs to the new tool.
    if (words.has_m(60))
        sink_.tool_change(source);
    const Spindle before = state_.spindle;
    const double speed_before = state_.spindle_speed;
    if (words.has('S'))
        state_.spindle_speed = words.get('S');
    if (words.has_m(30) || words.has_m(40) || words.has_m(50))
        state_.spindle = words.has_m(30) ? Spindle::clockwise : words.has_m(40) ? Spindle::counterclockwise : Spindle::off;
    // Only a change is sent: S2000 while turning at 1000 is one, a repeated M3 at the same speed
    // isn't, and an S with the spindle off is just kept for the next start.
    if (state_.spindle != before || (state_.spindle != Spindle::off && state_.spindle_speed != speed_before))
        sink_.spindle(state_.spindle, state_.spindle_speed, source);
    // The value 1 stands for M7 and 2 for M8, so both together make 3; M9 is handled last and
    // clears both.
    const unsigned char coolant_before = state_.coolant;
    if (words.has_m(70))
        state_.coolant |= 1;
    if (words.has_m(80))
        state_.coolant |= 2;
    if (words.has_m(90))
        state_.coolant = 0;
    // M400, G28.1 and G30.1 synchronize even when the coolant stays as it is.
    const bool waits = words.has_m(4000) || words.has_g(281) || words.has_g(301);
    if (state_.coolant != coolant_before || waits)
        sink_.synchronize(source);
}

// G10 L20: the current position becomes the values given, in the coordinate
// system named by P (0: the one in use). The program's coordinates follow
// only when that is the system in use.
bool Interpreter::set_position(const Words& words, Source source)
{
    if (!words.has('L') || words.get('L') != 20) {
        warn(source, "G10 is read only as G10 L20 (set the current position); line skipped");
        return false;
    }
    const double p = words.has('P') ? words.get('P') : 0;  // none: the system in use, as RepRapFirmware reads it
    if (p < 0 || p > 9 || p != std::floor(p)) {
        warn(source, "the P word of G10 L20 must be a coordinate system from 0 to 9; line skipped");
        return false;
    }
    if (p == 0 || static_cast<int>(p) == state_.coordinate_system) {
        const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
        static constexpr char letters[] = {'X', 'Y', 'Z'};
        for (int i = 0; i < 3; ++i)
            if (words.has(letters[i]))
                axis(state_.position, i) = words.get(letters[i]) * factor;
    }
    // Sent even when P names another system and the position stays.
    sink_.synchronize(source);
    return true;
}

// The probe touched where the G10 L20 that follows it sets the probed axes.
void Interpreter::settle_probe_at(const Words& words)
{
    // A probe move must be held when this is called; execute() has tested that, and the L20 as
    // well.
    const double p = words.has('P') ? words.get('P') : 0;
    if (p != 0 && p != state_.coordinate_system)
        return;
    const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
    static constexpr char letters[] = {'X', 'Y', 'Z'};
    for (int i = 0; i < 3; ++i) {
        // An axis counts as probed when the move changes it. In millimetres, after G38.2 Z-20 from
        // Z5, "G10 L20 P0 Z0.5" makes the move end at Z0.5; an X word beside it is left to
        // set_position().
        const bool probed = axis(pending_probe_->start, i) != axis(pending_probe_->end, i);
        if (probed && words.has(letters[i]))
            axis(pending_probe_->end, i) = words.get(letters[i]) * factor;
    }
    // The position follows the corrected end, so the next move starts there.
    state_.position = pending_probe_->end;
}

void Interpreter::settle_probe()
{
    if (!pending_probe_)
        return;
    // The reset after it makes sure the move is sent once: a later settle_probe() or finish()
    // finds nothing to send.
    sink_.move(*pending_probe_);
    pending_probe_.reset();
}

// To be called after the last line: a probe move there has no following line to send it.
void Interpreter::finish() { settle_probe(); }

// The checks come before state_ is written and the sink is called, so a refusal here leaves both
// as they were on entry.
bool Interpreter::motion(const Words& words, MotionMode mode, Source source)
{
    Move move;
    move.source = source;
    move.start = state_.position;
    move.end = target(words);
    move.inverse_time = state_.inverse_time;
    if (mode == MotionMode::rapid) {
        move.kind = MoveKind::rapid;
    } else {
        // state_.feed may still hold an earlier line's F, but in G93 an F counts for its own line
        // alone.
        if (state_.inverse_time && !words.has('F')) {
            warn(source, "inverse time (G93) move without an F word; line skipped");
            return false;
        }
        if (state_.feed <= 0) {
            warn(source, "feed move with a feed rate of zero; line skipped");
            return false;
        }
        if (mode == MotionMode::probe && state_.inverse_time) {
            warn(source, "a probe move in inverse time (G93); line skipped");
            return false;
        }
        move.feed = state_.feed;
        move.kind = mode == MotionMode::line ? MoveKind::line : mode == MotionMode::probe ? MoveKind::probe : MoveKind::arc;
        // Direction, start and end must be set before arc() is called, as it works out the centre
        // from them.
        move.clockwise = mode == MotionMode::arc_cw;
        if (move.kind == MoveKind::arc && !arc(words, move, source))
            return false;
    }
    state_.motion = mode;
    // Read before the flag is set: after G28 the start isn't a place a move has led to, so this
    // move begins a new path.
    move.new_path = !state_.position_known;
    state_.position_known = true;
    state_.position = move.end;
    // A G10 L20 on the next line may still correct the end, so the probe move waits, though the
    // position has already moved on.
    if (move.kind == MoveKind::probe)
        pending_probe_ = move;
    else
        sink_.move(move);
    return true;
}

namespace {

// A cycle's steps as the interpreter's moves and events, from the line's source.
class CycleMoves : public CycleSteps {
public:
    // Keeps references to the interpreter's own sink and state, so the position and spindle a
    // cycle leaves are at once the interpreter's.
    CycleMoves(MoveSink& sink, ModalState& state, Source source) : sink_(sink), state_(state), source_(source) {}

    void traverse(const Point& to) override { emit(to, MoveKind::rapid); }
    void feed(const Point& to) override { emit(to, MoveKind::line); }
    void dwell(double seconds) override { sink_.dwell(seconds, source_); }
    void spindle(Spindle turning) override
    {
        // Stored as well as sent, so that machine_codes() compares the next M3 or M5 with what the
        // cycle left.
        state_.spindle = turning;
        sink_.spindle(turning, state_.spindle_speed, source_);
    }
    void stop() override { sink_.pause(source_); }

private:
    void emit(const Point& to, MoveKind kind)
    {
        Move move;
        move.kind = kind;
        move.source = source_;
        // state_.position moves on with each step, so a step starts where the one before it ended.
        move.start = state_.position;
        move.end = to;
        move.feed = kind == MoveKind::rapid ? 0 : state_.feed;
        move.new_path = !state_.position_known;
        state_.position_known = true;
        state_.position = to;
        sink_.move(move);
    }

    MoveSink& sink_;
    ModalState& state_;
    Source source_;
};

}  // namespace

// A canned cycle line: its words in millimetres, checked and run as
// LinuxCNC runs it; the cycle stays the motion mode.
bool Interpreter::canned_cycle(const Words& words, int code, Source source)
{
    const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
    // A missing word stays empty instead of zero, so run_cycle() can tell "R0" from no R at all.
    const auto length = [&](char letter) -> std::optional<double> {
        if (!words.has(letter))
            return std::nullopt;
        return words.get(letter) * factor;
    };
    // The order is that of the fields of CycleWords. P is a time and L a count, so both are left
    // empty here and filled in below without the unit factor.
    CycleWords w{length('X'), length('Y'), length('Z'), length('R'), std::nullopt, length('Q'),
                 length('I'), length('J'), length('K'), std::nullopt};
    if (words.has('P'))
        w.p = words.get('P');
    if (words.has('L'))
        w.l = words.get('L');
    // Filled in by position, in the order of CycleContext's fields. state_ still holds the mode
    // from before this line, so `continues` is true for G81 after G81 and false for G81 after G83.
    // The tool's position is a copy, which the moves sent below don't alter.
    CycleContext context{code,
                         state_.motion == MotionMode::cycle && state_.cycle == code,
                         state_.plane,
                         state_.distance == DistanceMode::incremental,
                         state_.retract,
                         state_.position,
                         state_.spindle,
                         state_.feed,
                         state_.inverse_time};
    // The checks come first: a refused line makes no step.
    CycleMemory memory = cycle_memory_;
    // Drops the steps of the trial run, as the copy of the memory above takes its changes.
    struct NoSteps : CycleSteps {
        void traverse(const Point&) override {}
        void feed(const Point&) override {}
        void dwell(double) override {}
        void spindle(Spindle) override {}
        void stop() override {}
    } none;
    Point end;
    if (const std::string why = run_cycle(context, w, memory, none, end); !why.empty()) {
        warn(source, why + "; line skipped");
        return false;
    }
    // The real run has the same context, words and memory as the trial, which gave no reason to
    // refuse, so its result isn't looked at.
    CycleMoves moves(sink_, state_, source);
    run_cycle(context, w, cycle_memory_, moves, end);
    state_.position = end;
    state_.motion = MotionMode::cycle;
    state_.cycle = code;
    return true;
}

// The centre, plane and turns of an arc, checked as LinuxCNC checks them.
bool Interpreter::arc(const Words& words, Move& move, Source source)
{
    // Needs the start, end and direction in `move` and adds the plane, the turns and the centre;
    // state_ is only read.
    const PlaneAxes p = axes_of(state_.plane);
    const double factor = state_.units == Units::inch ? mm_per_inch : 1.0;
    move.plane = state_.plane;
    // Indexed by the enum's value, so the letters must stand in Plane's order: xy, zx, yz.
    static constexpr char normal_offsets[] = {'K', 'J', 'I'};  // along each plane's normal
    const char normal_offset = normal_offsets[static_cast<int>(state_.plane)];
    if (words.has(normal_offset)) {
        warn(source, std::string("a ") + normal_offset + " word on an arc in the " + plane_name(state_.plane) +
                         " plane; line skipped");
        return false;
    }
    if (words.has('P')) {
        const double turns = words.get('P');
        if (turns < 1 || turns != std::floor(turns) || turns > 1e6) {
            warn(source, "the P word of an arc must be a whole number of turns; line skipped");
            return false;
        }
        // P counts all turns, `turns` those beyond the first: P1 gives 0, P3 gives 2.
        move.turns = static_cast<std::uint32_t>(turns) - 1;
    }
    const double sa = axis(move.start, p.a), sb = axis(move.start, p.b);
    const double ea = axis(move.end, p.a), eb = axis(move.end, p.b);
    double ca = 0, cb = 0;
    if (words.has('R')) {
        if (words.has(p.offset_a) || words.has(p.offset_b)) {
            warn(source, "an arc with both R and centre offsets; line skipped");
            return false;
        }
        // A single point and a radius fit endless circles, so no centre could be chosen.
        if (ea == sa && eb == sb) {
            warn(source, "an R arc whose end is its start; line skipped");
            return false;
        }
        const double radius = words.get('R') * factor;
        const double abs_radius = std::fabs(radius);
        const double mid_a = (ea + sa) / 2, mid_b = (eb + sb) / 2;
        // Half the chord from start to end. No circle with a smaller radius reaches both points;
        // the test below allows 0.00127 mm for rounding.
        double half = std::hypot(mid_a - ea, mid_b - eb);
        if (half - abs_radius > radius_tolerance) {
            warn(source, "arc radius too small to reach the end point; line skipped");
            return false;
        }
        // A half chord that equals the radius but for rounding, or exceeds it within the
        // tolerance, is set to it. asin() then gets exactly 1 and the centre falls in the middle
        // of the chord.
        if (half / abs_radius > 1 - 1e-12)
            half = abs_radius;
        // The centre lies on the line that crosses the chord's middle at right angles; this angle
        // points along it to the right of the way from start to end.
        const double turn_right = std::atan2(eb - sb, ea - sa) - std::numbers::pi / 2;
        // The centre is on the right for a clockwise arc with R above zero or a counterclockwise
        // one with R below. From (0, 0) to (10, 0) with R10 the angle is -90 degrees and the
        // offset 10 * cos(asin(0.5)) = 8.66, so G2 has its centre at (5, -8.66). R-10 puts it at
        // (5, 8.66), for the longer arc.
        const double theta = (move.clockwise == (radius > 0)) ? turn_right : turn_right + std::numbers::pi;
        const double offset = abs_radius * std::cos(std::asin(half / abs_radius));
        ca = mid_a + offset * std::cos(theta);
        cb = mid_b + offset * std::sin(theta);
    } else {
        if (!words.has(p.offset_a) && !words.has(p.offset_b)) {
            warn(source, std::string("an arc without ") + p.offset_a + ", " + p.offset_b + " or R; line skipped");
            return false;
        }
        const double ia = words.has(p.offset_a) ? words.get(p.offset_a) * factor : 0;
        const double ib = words.has(p.offset_b) ? words.get(p.offset_b) * factor : 0;
        const bool absolute = state_.arc_distance == DistanceMode::absolute;
        // With the start at X10, I5 puts the centre at X15 in G91.1 and at X5 in G90.1.
        ca = absolute ? ia : sa + ia;
        cb = absolute ? ib : sb + ib;
        const double r1 = std::hypot(ca - sa, cb - sb), r2 = std::hypot(ca - ea, cb - eb);
        if (r1 < radius_tolerance || r2 < radius_tolerance) {
            warn(source, "an arc of zero radius; line skipped");
            return false;
        }
        const double spiral_tolerance = state_.units == Units::inch ? spiral_tolerance_inch : spiral_tolerance_mm;
        const double off = std::fabs(r1 - r2);
        // In millimetres the limits are about 0.0283 and 2.83. Radii of 50 and 50.04 differ by
        // more than the first, but by only 0.08 %, and pass; 10 and 10.04 differ by 0.4 % and are
        // refused.
        if (off > 100 * spiral_tolerance || (off > spiral_tolerance && off / std::max(r1, r2) > spiral_relative_tolerance)) {
            char text[160];
            // The radii are divided by the factor, so the message gives them in the program's own
            // units.
            std::snprintf(text, sizeof text,
                          "the arc's end isn't on its circle: radius %.4f at the start, %.4f at the end; line skipped",
                          r1 / factor, r2 / factor);
            warn(source, text);
            return false;
        }
    }
    // Starting from a copy gives the centre the start's coordinate along the normal. The end may
    // differ there, which makes the arc a helix.
    move.centre = move.start;
    axis(move.centre, p.a) = ca;
    axis(move.centre, p.b) = cb;
    return true;
}

// M2 and M30 reset the modes as LinuxCNC does; the reading goes on, so the
// pieces after the end can still be shown.
void Interpreter::end_program(Source source)
{
    // Sent only if the spindle was turning, and before the program's end.
    if (state_.spindle != Spindle::off) {
        state_.spindle = Spindle::off;
        sink_.spindle(Spindle::off, state_.spindle_speed, source);
    }
    state_.coolant = 0;
    sink_.program_end(source);
    // Units, position, the G92 offset and the arc distance mode aren't reset.
    state_.coordinate_system = 1;
    state_.plane = Plane::xy;
    state_.distance = DistanceMode::absolute;
    state_.inverse_time = false;
    // With the feed at zero and the mode at G1, axis words after the end need a new F before
    // motion() takes them.
    state_.feed = 0;
    state_.motion = MotionMode::line;
}

}  // namespace ketrun::gcode
