/*
 * Checks one line of G-code at a time against a machine profile's rules and reports the first rule
 * that applies. apply_line_rules is the entry for a line: it brings the modes in RuleState up to
 * date, tries the rules in order until rule_problem returns a text, then notes the line's last G
 * code. The word-table rule replays the firmware's word-by-word reading to get a status number,
 * the real-time rule scans the raw line, and the others mostly look at the lexed Block. Lines must
 * come in file order, because RuleState carries over from one to the next.
 */
#include "gcode/machine_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace ketrun::gcode {
namespace {

// Capitals only: a lowercase letter ends the text reading in grbl_status with status 1, and
// WordReader's one bit per letter relies on this range.
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// For the few characters of a table's lists a plain loop beats memchr.
bool contains(std::string_view list, char c)
{
    for (const char x : list) {
        if (x == c)
            return true;
    }
    return false;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Grbl's read_float (grbl/nuts_bolts.c): a sign, digits and one point, at
// least one digit; no exponent. Reads from code[at] on.
bool read_float(std::string_view code, std::size_t& at, double& value)
{
    std::size_t i = at;
    const bool negative = i < code.size() && code[i] == '-';
    if (i < code.size() && (code[i] == '-' || code[i] == '+'))
        ++i;
    // The sign stays outside the range given to std::from_chars, which accepts no leading plus; a
    // minus is put back after the conversion.
    const std::size_t start = i;
    bool digits = false, point = false;
    // A second point ends the number instead of spoiling it: X1.5.2 reads as 1.5, and the caller
    // then meets the point where it expects a letter.
    for (; i < code.size(); ++i) {
        if (is_digit(code[i]))
            digits = true;
        else if (code[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // A lone sign or point is no number. The caller's position moves only on success.
    if (!digits)
        return false;
    std::from_chars(code.data() + start, code.data() + i, value, std::chars_format::fixed);
    value = negative ? -value : value;
    at = i;
    return true;
}

// One G word as gcode.c's switch reads it: unknown whole parts are error 20;
// a decimal is read only where the switch checks it (20 there), else 23.
int g_status(const CodeIndex& index, int whole, unsigned mantissa, std::uint32_t& groups)
{
    if (!index.g_whole[static_cast<std::size_t>(whole)])
        return 20;
    // The table is laid out in tenths: G38.2 arrives as whole 38 and mantissa 20 and is looked up
    // at 380 + 2 = 382. A mantissa of 25 is no whole tenth and has no entry. The bound of 100
    // matters because rounding can reach it: 1.999 gives whole 1 and mantissa 100, which would
    // otherwise land on entry 20, that of G2.
    const int group = mantissa % 10 == 0 && mantissa < 100
                          ? index.g[static_cast<std::size_t>(whole * 10) + mantissa / 10]
                          : -1;
    if (group < 0)
        return index.g_decimals_checked[static_cast<std::size_t>(whole)] ? 20 : 23;
    // One bit per modal group already used on the line, so even the same code written twice gives
    // 21. Group numbers must stay below 32 to fit.
    if (groups & (1u << group))
        return 21;
    groups |= 1u << group;
    return 0;
}

// Decimals are refused before the lookup, so an M word with one gives 23 whether or not its whole
// part is known. The groups are the same set the G words mark, so a G group and an M group with
// one number would clash.
int m_status(const CodeIndex& index, int whole, unsigned mantissa, std::uint32_t& groups)
{
    if (mantissa > 0)
        return 23;
    const int group = index.m[static_cast<std::size_t>(whole)];
    if (group < 0)
        return 20;
    if (groups & (1u << group))
        return 21;
    groups |= 1u << group;
    return 0;
}

// What the parser makes of one word, letter and value (step 2 of gc_execute_line).
struct WordReader {
    const WordTable& table;
    // Both sets grow over the words of a single line, so each line needs a new reader; a reused
    // one would report the earlier line's words as repeats.
    std::uint32_t groups = 0;
    std::uint32_t letters_seen = 0;

    int read(char letter, double value)
    {
        if (letter == 'G' || letter == 'M') {
            // int_value = trunc(value) into a byte; mantissa = round(100 * (value - int_value)) into 16 bits.
            int whole = 255;
            unsigned mantissa = 1;  // beyond any number it reads: an unknown code
            // Whole numbers from 0 to 255 skip the rounding; the general branch would give the
            // same pair.
            if (value >= 0 && value < 256 && value == std::trunc(value)) {
                whole = static_cast<int>(value);
                mantissa = 0;
            } else if (std::fabs(value) < 1e15) {
                const auto truncated = static_cast<long long>(std::trunc(value));
                // Wraps as a byte does, below zero too: -1 becomes 255 and 256 becomes 0. The
                // mantissa still tells them apart: for 256 it is 100 * (256 - 0) = 25600, so M256
                // gets 23 instead of passing as M0.
                whole = static_cast<int>(((truncated % 256) + 256) % 256);
                mantissa = static_cast<std::uint16_t>(std::llround(100.0 * (value - whole)));
            }
            return letter == 'G' ? g_status(*table.index, whole, mantissa, groups)
                                 : m_status(*table.index, whole, mantissa, groups);
        }
        // G and M have returned by now, so they may repeat and are limited by their groups alone;
        // another letter may stand once in a line.
        const std::uint32_t bit = 1u << (letter - 'A');
        const bool seen = letters_seen & bit;
        letters_seen |= bit;
        // An empty list accepts every letter. The order of these checks decides the status of a
        // word with two faults: a repeated letter that isn't in the list gives 20, not 25.
        if (!table.letters.empty() && !contains(table.letters, letter))
            return 20;
        if (seen)
            return 25;
        if (value < 0 && contains(table.positive_letters, letter))
            return 4;
        return letter == 'T' && value > 255 ? 38 : 0;
    }
};

bool kept(char c, std::string_view ignored)
{
    // The cast keeps the bytes from 0x80 up; as signed chars they would be negative and drop out
    // with the control characters. The blank itself is dropped.
    return static_cast<unsigned char>(c) > ' ' && !contains(ignored, c);
}

// The bytes the firmware's line reader keeps of `code`: no control characters,
// no ignored ones. Most lines have none to drop and are used as they are.
std::string_view kept_bytes(std::string_view code, std::string_view ignored, std::string& storage)
{
    // The result is a view of either the code or the storage, so both must outlive it.
    if (std::all_of(code.begin(), code.end(), [ignored](char c) { return kept(c, ignored); }))
        return code;
    storage.clear();
    std::copy_if(code.begin(), code.end(), std::back_inserter(storage), [ignored](char c) { return kept(c, ignored); });
    return storage;
}

// Fills only the first place where the key stands and returns the text unchanged without one, so a
// rule's text may leave its placeholder out.
std::string replace(std::string_view text, std::string_view key, std::string_view value)
{
    std::string out(text);
    const std::size_t at = out.find(key);
    if (at != std::string::npos)
        out.replace(at, key.size(), value);
    return out;
}

std::string shown_byte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
        return std::string(1, c);
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

// The bytes of a well-formed UTF-8 sequence at text[at] of two to four
// bytes (no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text, std::size_t at, std::uint32_t& code_point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and 0x80 to 0xBF
    // because they only continue a sequence. The code point means something only when the result
    // isn't 0.
    const std::size_t size = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4                                  ? 4
                                                                                             : 0;
    if (size == 0 || at + size > text.size())
        return 0;
    // Keeps the lead byte's 5, 4 or 3 payload bits for sizes 2, 3 and 4. For C3 84 that leaves 3,
    // and (3 << 6) | 4 = 0xC4 is the letter Ä.
    code_point = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (size == 3 && code_point < 0x800) || (size == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return overlong || surrogate || code_point > 0x10FFFF ? 0 : size;
}

bool in_ranges(std::span<const CharRange> ranges, std::uint32_t c)
{
    return std::any_of(ranges.begin(), ranges.end(), [c](const CharRange& r) { return c >= r.first && c <= r.last; });
}

// "'!'", "\x18", or a character of several bytes as it is with its bytes: "'Ä' (\xC3\x84)".
std::string shown_character(std::string_view character)
{
    // The character must have at least one byte.
    const auto first = static_cast<unsigned char>(character[0]);
    if (character.size() == 1 && (first < 0x20 || first >= 0x7f))
        return shown_byte(character[0]);
    std::string shown(1, '\'');
    shown += character;
    shown += '\'';
    if (character.size() == 1)
        return shown;
    shown += " (";
    for (const char c : character)
        shown += shown_byte(c);
    shown += ')';
    return shown;
}

// Whether a lexed line may hold a real-time character at all: in code the
// lexer reads nothing but letters, numbers and blanks, so only comments,
// lines it can't read and what it passes over unread (bracketed expressions,
// parameter names, O-word and % lines) may. Most lines are none of these.
bool may_hold_realtime(const Block& b)
{
    return !b.comments.empty() || !b.error.empty() || b.o_word || b.percent || !b.assignments.empty() ||
           std::any_of(b.words.begin(), b.words.end(), [](const Word& w) { return w.computed; });
}

bool has_motion_word(const Block& b)
{
    // Codes are compared in tenths, so 0 and 10 are G0 and G1; arcs don't count here.
    return std::any_of(b.words.begin(), b.words.end(), [](const Word& w) {
        return w.letter == 'G' && !w.computed && (code_of_word(w.value) == 0 || code_of_word(w.value) == 10);
    });
}

bool has_code(const Block& b) { return !b.words.empty() || !b.assignments.empty() || b.o_word; }

// Where the line's code begins and ends, in the line; false without code.
bool code_span(const Block& b, std::uint32_t& first, std::uint32_t& last)
{
    if (b.origin.empty())
        return false;
    first = b.origin.front();
    last = b.origin.back();
    return true;
}

bool paren_comment_with_code(const Block& b)
{
    if (!has_code(b))
        return false;
    return std::any_of(b.comments.begin(), b.comments.end(), [](const Comment& c) { return !c.semicolon; });
}

bool code_after_paren(const Block& b)
{
    std::uint32_t first = 0, last = 0;
    if (!has_code(b) || !code_span(b, first, last))
        return false;
    // A comment in the middle counts too, as it begins before the last code character: G1 (a) X5
    // applies, G1 X5 (a) doesn't.
    return std::any_of(b.comments.begin(), b.comments.end(),
                       [last](const Comment& c) { return !c.semicolon && c.begin < last; });
}

bool lone_value_words(const Block& b)
{
    if (b.words.empty() || !b.assignments.empty() || b.o_word)
        return false;
    // Only the first word decides: X10 Y5 qualifies, and so does X10 G1, but G1 X10 doesn't.
    const char first = b.words.front().letter;
    return first != 'G' && first != 'M' && first != 'T';
}

// The line's first `letter` code that is one of `codes`, or nullptr.
const Word* code_in(const Block& b, char letter, std::span<const int> codes)
{
    for (const Word& w : b.words) {
        // The list must hold tenths, as code_of_word returns them: 60 for M6, 382 for G38.2.
        if (w.letter == letter && !w.computed && std::find(codes.begin(), codes.end(), code_of_word(w.value)) != codes.end())
            return &w;
    }
    return nullptr;
}

// The motion and distance modes with the line's own codes, as the line is read.
void follow_modes(const Block& b, RuleState& state)
{
    // Words are taken in order, so the last code of a kind wins. A motion code that isn't listed,
    // such as G38.2, leaves the earlier mode in force.
    for (const Word& w : b.words) {
        if (w.computed || (w.letter != 'G' && w.letter != 'M'))
            continue;
        const int code = code_of_word(w.value);
        if (w.letter == 'M' && (code == 20 || code == 300))
            state.incremental = false;  // a program end resets the distance mode
        else if (w.letter == 'G' && (code == 0 || code == 10 || code == 20 || code == 30 || code == 800))
            state.motion = code;
        else if (w.letter == 'G' && (code == 900 || code == 910))
            state.incremental = code == 910;
    }
}

// A line that moves along an arc: G2 or G3 on it, or in force with axis words.
bool arc_line(const Block& b, const RuleState& state)
{
    // The state must already include this line's own codes, so that a G1 on it ends an earlier G2.
    // A line with only F100 is no arc, even while G2 is in force.
    if (state.motion != 20 && state.motion != 30)
        return false;
    return std::any_of(b.words.begin(), b.words.end(), [](const Word& w) {
        return w.letter == 'X' || w.letter == 'Y' || w.letter == 'Z' ||
               (w.letter == 'G' && !w.computed && (code_of_word(w.value) == 20 || code_of_word(w.value) == 30));
    });
}

void remember_last_g(const Block& b, RuleState& state)
{
    // A line without such a G word leaves the value alone, so it may come from many lines back.
    for (const Word& w : b.words) {
        if (w.letter == 'G' && !w.computed)
            state.last_g = code_of_word(w.value);
    }
}

std::string word_text(const Block& b, const Word& w)
{
    // Copies the number as written, so M06 is reported as M06 and not as M6.
    std::string text(1, w.letter);
    text.append(b.code, w.value_begin, w.value_end - w.value_begin);
    return text;
}

// One rule; returns the problem's text or "" when the rule doesn't apply.
std::string rule_problem(const Rule& rule, const MachineProfile& profile, std::string_view line, const Block& b,
                         const RuleState& state)
{
    // A rule needs a non-empty text: an empty one would look the same as a rule that doesn't apply
    // and never be reported.
    switch (rule.kind) {
    case RuleKind::realtime_bytes: {
        std::size_t size = 0;
        // Scans the raw line rather than the block's code, so characters inside comments are found
        // too. Without a real-time set nothing matches.
        const std::size_t at = profile.realtime ? find_realtime_character(*profile.realtime, line, size)
                                                : std::string_view::npos;
        if (at == std::string_view::npos)
            return {};
        return replace(rule.what, "{c}", shown_character(line.substr(at, size)));
    }
    case RuleKind::word_table: {
        const int status = grbl_status(*rule.words, b);
        if (status == 0)
            return {};
        // Status 20, for example, is shown as "20 (a code or letter it doesn't support)".
        return replace(rule.what, "{status}", std::to_string(status) + " (" + std::string(grbl_status_text(status)) + ")");
    }
    case RuleKind::bad_character:
        if (b.error != "bad character" || b.error_at >= line.size())
            return {};
        return replace(rule.what, "{c}", shown_byte(line[b.error_at]));
    case RuleKind::unreadable:
        // These two errors have rule kinds of their own, so this one leaves them out.
        if (b.error.empty() || b.error == "bad character" || b.error == "unclosed comment")
            return {};
        return replace(rule.what, "{why}", b.error);
    case RuleKind::unclosed_comment:
        return b.error == "unclosed comment" ? std::string(rule.what) : std::string();
    case RuleKind::nested_comment:
        return b.nested_comment ? std::string(rule.what) : std::string();
    case RuleKind::m_codes: {
        const Word* w = code_in(b, 'M', rule.codes);
        return w ? replace(rule.what, "{code}", word_text(b, *w)) : std::string();
    }
    case RuleKind::misread_g_codes:
        return code_in(b, 'G', rule.codes) ? std::string(rule.what) : std::string();
    case RuleKind::g_codes: {
        // An O-word applies whatever codes the rule lists.
        if (b.o_word)
            return replace(rule.what, "{code}", "O-words");
        const Word* w = code_in(b, 'G', rule.codes);
        return w ? replace(rule.what, "{code}", word_text(b, *w)) : std::string();
    }
    case RuleKind::parameters:
        if (rule.moves_only && !has_motion_word(b))
            return {};
        return std::any_of(b.words.begin(), b.words.end(), [](const Word& w) { return w.computed; })
                   ? std::string(rule.what)
                   : std::string();
    case RuleKind::paren_after_code:
        if (rule.moves_only && !has_motion_word(b))
            return {};
        return paren_comment_with_code(b) ? std::string(rule.what) : std::string();
    case RuleKind::code_after_paren:
        return code_after_paren(b) ? std::string(rule.what) : std::string();
    case RuleKind::inch_units:
        return std::any_of(b.words.begin(), b.words.end(),
                           [](const Word& w) { return w.letter == 'G' && !w.computed && code_of_word(w.value) == 200; })
                   ? std::string(rule.what)
                   : std::string();
    case RuleKind::lone_words:
        // The last G code is still that of the earlier lines. With unless_after_motion, X10 passes
        // after a G0 or G1 but is reported after a G2 or G90.
        if (!lone_value_words(b) || (rule.unless_after_motion && (state.last_g == 0 || state.last_g == 10)))
            return {};
        return std::string(rule.what);
    case RuleKind::line_length:
        // Counts the whole line with blanks and comments, unlike the word table's limit; a line of
        // exactly the limit passes.
        return line.size() > rule.limit ? std::string(rule.what) : std::string();
    case RuleKind::several_commands: {
        // G90 G1 X5 counts two and is reported; axis, F and T words don't count.
        const auto codes = std::count_if(b.words.begin(), b.words.end(), [](const Word& w) {
            return (w.letter == 'G' || w.letter == 'M') && !w.computed;
        });
        return codes > 1 ? std::string(rule.what) : std::string();
    }
    case RuleKind::radius_arc:
        return arc_line(b, state) && std::any_of(b.words.begin(), b.words.end(), [](const Word& w) { return w.letter == 'R'; })
                   ? std::string(rule.what)
                   : std::string();
    case RuleKind::relative_arc:
        return state.incremental && arc_line(b, state) ? std::string(rule.what) : std::string();
    case RuleKind::program_end:
    case RuleKind::extension:
        return {};  // whole-file rules: machine_check.cpp
    }
    return {};
}

}  // namespace

int code_of_word(double value)
{
    // The result is in tenths, so 1 gives 10. The range is tested first because casting a double
    // that doesn't fit an int is undefined.
    if (value >= 0 && value < 10000 && value == static_cast<int>(value))
        return static_cast<int>(value) * 10;  // the common case: a whole number
    const double tenfold = value * 10.0;
    const double rounded = std::round(tenfold);
    // The tolerance absorbs binary rounding in numbers like 38.2, which gives 382. 5.25 gives
    // 52.5, no whole tenth, and so -1. The limit of 1e7 keeps the cast within int.
    if (std::fabs(tenfold - rounded) > 1e-6 || std::fabs(rounded) > 1e7)
        return -1;
    return static_cast<int>(rounded);
}

std::size_t realtime_character(const RealtimeSet& set, std::string_view text, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    std::uint32_t code_point = 0;
    // An ASCII byte, or one that begins no well-formed sequence, is judged alone by the byte
    // table, even when the set decodes UTF-8.
    const std::size_t size = byte < 0x80 ? 0 : utf8_length(text, at, code_point);
    if (size == 0)
        return set.bytes[byte] ? 1 : 0;
    if (set.decodes_utf8)
        return in_ranges(set.characters, code_point) ? size : 0;
    // Without decoding, one listed byte anywhere in the character is enough, but the whole
    // character's size is returned so that the message can show it undivided.
    for (std::size_t i = 0; i < size; ++i) {
        if (set.bytes[static_cast<unsigned char>(text[at + i])])
            return size;
    }
    return 0;
}

std::size_t find_realtime_character(const RealtimeSet& set, std::string_view text, std::size_t& size)
{
    for (std::size_t at = 0; at < text.size();) {
        // A quick filter on the current byte. It must let through the lead byte of every character
        // that can match; otherwise the scan steps inside that character and looks up its
        // remaining bytes singly.
        if (!set.candidates[static_cast<unsigned char>(text[at])]) {
            ++at;
            continue;
        }
        size = realtime_character(set, text, at);
        if (size != 0)
            return at;
        std::uint32_t code_point = 0;
        // Steps over the whole character so that its later bytes aren't tested as beginnings. A
        // malformed byte has length 0 and is passed by one.
        at += std::max<std::size_t>(1, utf8_length(text, at, code_point));
    }
    return std::string_view::npos;
}

int grbl_status(const WordTable& t, std::string_view code)
{
    // With this setting a line holding a parameter or bracket isn't judged at all and counts as
    // accepted.
    if (t.skip_parameters && code.find_first_of("#[") != std::string_view::npos)
        return 0;
    std::string storage;
    const std::string_view line = kept_bytes(code, t.ignored, storage);
    // Only kept bytes count, so blanks don't use up the limit. The test comes before the words: an
    // overlong line gives 11 whatever it holds.
    if (t.line_limit > 0 && line.size() > t.line_limit)
        return 11;  // line buffer overflow
    WordReader reader{t};
    // Each round takes a letter, and read_float moves the index past its number to the next one.
    // The first fault ends the reading, so later ones stay unreported.
    for (std::size_t i = 0; i < line.size();) {
        const char letter = line[i++];
        if (!is_letter(letter))
            return 1;
        double value = 0;
        if (!read_float(line, i, value))
            return 2;
        if (const int status = reader.read(letter, value))
            return status;
    }
    return 0;
}

int grbl_status(const WordTable& t, const Block& b)
{
    // The lexer's words serve as a shortcut only for a plain line. For anything else, and for code
    // that is too long before dropping bytes or has bytes to drop, the text itself is read. Both
    // ways must give the same status, so a change to one belongs in the other.
    const bool clean = b.error.empty() && b.assignments.empty() && !b.o_word && !b.percent && !b.checksum &&
                       !b.has_line_number && !b.block_delete &&
                       std::none_of(b.words.begin(), b.words.end(), [](const Word& w) { return w.computed; });
    const auto dropped = [&t](char c) { return !kept(c, t.ignored); };
    if (!clean || (t.line_limit > 0 && b.code.size() > t.line_limit) ||
        std::any_of(b.code.begin(), b.code.end(), dropped))
        return grbl_status(t, b.code);
    WordReader reader{t};
    for (const Word& w : b.words) {
        if (const int status = reader.read(w.letter, w.value))
            return status;
    }
    return 0;
}

std::string_view grbl_status_text(int status)
{
    // Has a text for each non-zero status that grbl_status returns; a new status needs a case here
    // or it gets the default text.
    switch (status) {
    case 1: return "a character that isn't a G-code word";
    case 2: return "a letter without a number it can read";
    case 4: return "a negative value where none is allowed";
    case 11: return "too many characters in the line";
    case 20: return "a code or letter it doesn't support";
    case 21: return "two codes of one modal group";
    case 23: return "a command number it can't read as a whole number";
    case 25: return "a word repeated in the line";
    case 38: return "a tool number over 255";
    default: return "a line it can't read";
    }
}

void apply_line_rules(const MachineProfile& profile, std::string_view line, const Block& block, RuleState& state,
                      std::vector<std::string>& found)
{
    // The rules stand in the order the firmware meets the faults; the first
    // that applies is what happens to the line.
    if (state.follows_modes && block.error.empty())
        follow_modes(block, state);
    for (const Rule& rule : profile.rules) {
        if (rule.kind == RuleKind::realtime_bytes && !may_hold_realtime(block))
            continue;  // most lines: no call, no string
        // The modes already include this line's codes, so G91 G2 X5 on a single line can meet the
        // relative-arc rule.
        std::string problem = rule_problem(rule, profile, line, block, state);
        if (!problem.empty()) {
            found.push_back(std::move(problem));
            break;
        }
    }
    // Must follow the rules: done earlier, X10 G1 would count as coming after its own G1. Unlike
    // the modes, it is also updated from lines with a lexer error.
    remember_last_g(block, state);
}

}  // namespace ketrun::gcode
