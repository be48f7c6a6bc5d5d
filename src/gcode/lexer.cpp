/*
 * Turns one line of G-code into a Block in several passes over the same buffers. The first pass
 * copies the bytes outside comments into `code` and the place each had in the line into `origin`;
 * later passes look only at `code` and translate positions back through `origin`. A trailing
 * checksum is cut off next, then words and assignments are read from left to right. BlockLexer's
 * scan functions return the index just past what they accepted, or 0 once an error is recorded.
 * The first error ends the reading, and what was read before it stays in the block.
 */
#include "gcode/lexer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace ketrun::gcode {
namespace {

// What scan_short_number found: `decimals` is -1 for "3", 0 for "3." and 2 for "3.25".
struct ShortNumber {
    double value = 0;
    std::int8_t decimals = -1;
};

// Most numbers in G-code have few digits: as a whole number of at most 15
// digits divided by an exact power of ten, the quotient is the correctly
// rounded value, the same from_chars gives. Reads an optional sign, digits
// and one point from the start of `text`; returns how many bytes make the
// number, or 0 when there is none or it has more than 15 digits.
std::size_t scan_short_number(std::string_view text, ShortNumber& number)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    i += negative || (!text.empty() && text[0] == '+');
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // A long run of digits may wrap the mantissa; unsigned arithmetic allows that, and the
            // digit count below then rejects the number.
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            // Adds nothing until a point has set `fraction` to 0, so digits before the point
            // aren't counted as decimals.
            fraction += fraction >= 0;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    // Leading zeros count too: a 1 after fifteen zeros is refused here. `number` is left untouched
    // when 0 is returned.
    if (digits == 0 || digits > 15)
        return 0;
    // For "-1.25" the mantissa is 125 and `fraction` 2, so 125 / 100 gives 1.25 and the sign is
    // put on last. With at most 15 digits the index stays within the table.
    const double magnitude = static_cast<double>(mantissa) / powers[fraction < 0 ? 0 : fraction];
    number.value = negative ? -magnitude : magnitude;
    number.decimals = static_cast<std::int8_t>(fraction);
    return i;
}


bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What the lexer's first pass does with each byte outside comments.
enum class ByteClass : unsigned char { code, blank, special };
// A byte not named here, such as one of 0x80 and above, gets the enum's zero value, `code`, and is
// copied unchanged. Index it by unsigned char, as a plain char may be negative.
constexpr auto byte_classes = [] {
    std::array<ByteClass, 256> classes{};
    classes[' '] = classes['\t'] = ByteClass::blank;
    classes[';'] = classes['('] = ByteClass::special;
    for (int c = 'a'; c <= 'z'; ++c)
        classes[static_cast<std::size_t>(c)] = ByteClass::special;  // upper-cased
    return classes;
}();

// The functions a value may start with; ATAN takes two bracketed arguments.
constexpr std::string_view function_names[] = {"ABS", "ACOS", "ASIN", "ATAN", "COS", "EXISTS", "EXP",
                                               "FIX", "FUP", "LN", "ROUND", "SIN", "SQRT", "TAN"};

// Refers to the line and the block without owning them, so it must not outlive either. `run`
// expects a block already emptied, as lex_line leaves it.
class BlockLexer {
public:
    BlockLexer(std::string_view line, Block& block) : line_(line), b_(block) {}

    // The checksum has to go before the words are read, or its '*' would be a bad character. A
    // line with an unclosed comment keeps the code before it but gets no words.
    void run()
    {
        if (!strip_comments())
            return;
        strip_checksum();
        if (!b_.code.empty() && b_.code[0] == '%') {
            b_.percent = true;
            return;
        }
        read_code();
    }

private:
    // Keeps the first error; later calls change nothing. `why` is stored as a view, so pass text
    // that outlives the block, such as a literal. `code_at` is an index into `code`; one past its
    // end is reported as the end of the line.
    void fail(std::string_view why, std::uint32_t code_at)
    {
        if (!b_.error.empty())
            return;
        b_.error = why;
        b_.error_at = code_at < b_.origin.size() ? b_.origin[code_at] : static_cast<std::uint32_t>(line_.size());
    }

    // Splits the line into code (blanks dropped, letters upper-cased) and comments.
    bool strip_comments()
    {
        // Sized for a line with nothing to drop, so the loop can write through plain pointers;
        // both are cut to `n` afterwards.
        b_.code.resize(line_.size());
        b_.origin.resize(line_.size());
        char* code = b_.code.data();
        std::uint32_t* origin = b_.origin.data();
        std::size_t n = 0;
        bool ok = true;
        for (std::size_t i = 0; i < line_.size(); ++i) {
            char c = line_[i];
            const ByteClass kind = byte_classes[static_cast<unsigned char>(c)];
            if (kind == ByteClass::code) {
                code[n] = c;
                origin[n++] = static_cast<std::uint32_t>(i);
                continue;
            }
            if (kind == ByteClass::blank)
                continue;
            if (c == ';') {
                b_.comments.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(line_.size()), true});
                break;
            }
            if (c == '(') {
                // The first ')' closes the comment, whatever was opened inside it: "(a (b) c)"
                // gives a comment from 0 up to 6 and leaves "C)" as code.
                const auto* close = static_cast<const char*>(std::memchr(line_.data() + i + 1, ')', line_.size() - i - 1));
                if (close == nullptr) {
                    // Not through fail(), which takes an index into `code`: `i` is already an
                    // offset in the line.
                    b_.error = "unclosed comment";
                    b_.error_at = static_cast<std::uint32_t>(i);
                    ok = false;
                    break;
                }
                const auto end = static_cast<std::size_t>(close - line_.data());
                if (std::memchr(line_.data() + i + 1, '(', end - i - 1) != nullptr)
                    b_.nested_comment = true;
                b_.comments.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end + 1), false});
                // Lands on the ')', and the loop's own step passes it.
                i = end;
                continue;
            }
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            code[n] = c;
            origin[n] = static_cast<std::uint32_t>(i);
            ++n;
        }
        b_.code.resize(n);
        b_.origin.resize(n);
        return ok;
    }

    // A trailing "*NN" outside brackets is a sender's checksum, not code.
    void strip_checksum()
    {
        // Comments and blanks are gone by now, so "G1 X5 *71 ; note" ends in "*71" here and is cut
        // to "G1X5".
        const std::size_t star = b_.code.rfind('*');
        if (star == std::string::npos || star + 1 == b_.code.size())
            return;
        for (std::size_t i = star + 1; i < b_.code.size(); ++i) {
            if (!is_digit(b_.code[i]))
                return;
        }
        // In "#1=[2*3" the depth before the star is 1, so the star belongs to an expression and
        // stays, and scan_brackets later reports the unclosed bracket.
        int depth = 0;
        for (std::size_t i = 0; i < star; ++i)
            depth += b_.code[i] == '[' ? 1 : b_.code[i] == ']' ? -1 : 0;
        if (depth != 0)
            return;
        b_.checksum = true;
        b_.code.resize(star);
        b_.origin.resize(star);
    }

    // The readers return an index past `at`, or the end of `code` after failing, so each turn of
    // the loop moves on.
    void read_code()
    {
        const std::string& code = b_.code;
        std::size_t i = 0;
        if (i < code.size() && code[i] == '/') {
            b_.block_delete = true;
            ++i;
        }
        // The digits are skipped and not kept: "N10G1X5" gives the words G1 and X5. An N without a
        // digit after it, as in "N#1", is read as an ordinary word.
        if (i + 1 < code.size() && code[i] == 'N' && is_digit(code[i + 1])) {
            b_.has_line_number = true;
            for (++i; i < code.size() && is_digit(code[i]);)
                ++i;
        }
        while (i < code.size() && b_.error.empty()) {
            const char c = code[i];
            // Words before the O stay in the block; what follows it is neither read nor an error.
            if (c == 'O') {
                b_.o_word = true;
                return;
            }
            if (c == '#')
                i = read_assignment(i);
            else if (is_letter(c))
                i = read_word(i);
            else
                return fail("bad character", static_cast<std::uint32_t>(i));
        }
    }

    std::size_t read_word(std::size_t at)
    {
        if (const std::size_t end = read_short_number_word(at))
            return end;
        const std::size_t end = scan_value(at + 1);
        if (end == 0)
            return b_.code.size();
        // Filled in place: a Word built aside and copied in stalls the store.
        Word& word = b_.words.emplace_back();
        word.letter = b_.code[at];
        word.value_begin = static_cast<std::uint32_t>(at + 1);
        word.value_end = static_cast<std::uint32_t>(end);
        const std::string_view value(b_.code.data() + at + 1, end - at - 1);
        // For "X[1+2]" parse_number fails, so the word is computed, with `value` still 0 and
        // `decimals` -1. A plain number of more than 15 digits also comes this way and is parsed
        // here.
        word.computed = !parse_number(value, word.value, word.decimals);
        word.begin = b_.origin[at];
        // Taken from the word's last byte, so blanks inside count and blanks after it don't: in "x
        // 1 . 5 y2" the X word runs from 0 up to 7.
        word.end = b_.origin[end - 1] + 1;
        return end;
    }

    // The common word, a letter and a plain number of at most 15 digits, read
    // in one pass (see scan_short_number); 0 for anything else.
    std::size_t read_short_number_word(std::size_t at)
    {
        const std::string_view rest(b_.code.data() + at + 1, b_.code.size() - at - 1);
        ShortNumber number;
        const std::size_t length = scan_short_number(rest, number);
        const std::size_t i = at + 1 + length;
        const bool ends_word = i == b_.code.size() || (b_.code[i] != '#' && b_.code[i] != '[');
        if (length == 0 || !ends_word)
            return 0;
        Word& word = b_.words.emplace_back();
        word.letter = b_.code[at];
        word.value_begin = static_cast<std::uint32_t>(at + 1);
        word.value_end = static_cast<std::uint32_t>(i);
        word.value = number.value;
        word.decimals = number.decimals;
        word.begin = b_.origin[at];
        word.end = b_.origin[i - 1] + 1;
        return i;
    }

    // For "#1=0.25" the target is 1 up to 2 in `code` and the value 3 up to 7. The assignment is
    // stored only once both parts are accepted, so a failed one leaves nothing in the block.
    std::size_t read_assignment(std::size_t at)
    {
        Assignment assignment;
        assignment.target_begin = static_cast<std::uint32_t>(at + 1);
        const std::size_t target_end = scan_parameter(at + 1);
        if (target_end == 0)
            return b_.code.size();
        if (target_end >= b_.code.size() || b_.code[target_end] != '=') {
            fail("a parameter without '='", static_cast<std::uint32_t>(target_end));
            return b_.code.size();
        }
        assignment.target_end = static_cast<std::uint32_t>(target_end);
        assignment.value_begin = static_cast<std::uint32_t>(target_end + 1);
        const std::size_t end = scan_value(target_end + 1);
        if (end == 0)
            return b_.code.size();
        assignment.value_end = static_cast<std::uint32_t>(end);
        assignment.begin = b_.origin[at];
        assignment.end = b_.origin[end - 1] + 1;
        b_.assignments.push_back(assignment);
        return end;
    }

    // The end of the value starting at `at`, or 0 after failing.
    std::size_t scan_value(std::size_t at)
    {
        const std::string& code = b_.code;
        if (at >= code.size()) {
            fail("a letter without a value", static_cast<std::uint32_t>(at - 1));
            return 0;
        }
        // A sign before a parameter, bracket, function or another sign is stepped over, so "-[1]"
        // ends where its "[1]" does. A sign before a digit or a point is left to the number scan
        // below.
        if (code[at] == '+' || code[at] == '-') {
            const char next = at + 1 < code.size() ? code[at + 1] : '\0';
            if (next == '#' || next == '[' || next == '+' || next == '-' || is_letter(next))
                return scan_value(at + 1);
        }
        const char c = code[at];
        if (c == '[')
            return scan_brackets(at);
        if (c == '#')
            return scan_parameter(at + 1);
        if (is_letter(c))
            return scan_function(at);
        std::size_t i = at;
        if (code[i] == '+' || code[i] == '-')
            ++i;
        bool digits = false;
        for (; i < code.size() && is_digit(code[i]); ++i)
            digits = true;
        if (i < code.size() && code[i] == '.')
            for (++i; i < code.size() && is_digit(code[i]); ++i)
                digits = true;
        // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" don't.
        // The error points at the byte before the value, the X in "X.".
        if (!digits) {
            const bool number_like = c == '.' || c == '+' || c == '-';
            fail(number_like ? "bad number" : "a letter without a value", static_cast<std::uint32_t>(at - 1));
            return 0;
        }
        return i;
    }

    // `at` must be on a '['. Only the nesting is followed: in "[1+[2]]" the depth goes 1, 2, 1, 0,
    // and the index after the last ']' is returned.
    std::size_t scan_brackets(std::size_t at)
    {
        int depth = 0;
        for (std::size_t i = at; i < b_.code.size(); ++i) {
            if (b_.code[i] == '[')
                ++depth;
            else if (b_.code[i] == ']' && --depth == 0)
                return i + 1;
        }
        fail("unclosed bracket", static_cast<std::uint32_t>(at));
        return 0;
    }

    // After a '#': a number, a <name>, another parameter or a bracketed expression.
    std::size_t scan_parameter(std::size_t at)
    {
        const std::string& code = b_.code;
        if (at < code.size() && code[at] == '<') {
            // Names arrive upper-cased and without blanks, so "#<my depth>" and "#<MyDepth>" name
            // the same parameter.
            const std::size_t close = code.find('>', at);
            if (close == std::string::npos || close == at + 1) {
                fail("bad parameter name", static_cast<std::uint32_t>(at));
                return 0;
            }
            return close + 1;
        }
        // "##2" is one parameter whose number is held in parameter 2, so the scan goes on from the
        // second '#'.
        if (at < code.size() && (code[at] == '#' || code[at] == '['))
            return code[at] == '#' ? scan_parameter(at + 1) : scan_brackets(at);
        std::size_t i = at;
        while (i < code.size() && (is_digit(code[i]) || code[i] == '.'))
            ++i;
        if (i == at) {
            fail("bad parameter", static_cast<std::uint32_t>(at == 0 ? 0 : at - 1));
            return 0;
        }
        return i;
    }

    // A name counts only with a '[' right after it: "SIN[30]" matches, "SINX" doesn't. For ATAN
    // the end is that of the second bracket, so "ATAN[1]/[2]" is one value.
    std::size_t scan_function(std::size_t at)
    {
        const std::string_view rest(b_.code.data() + at, b_.code.size() - at);
        for (std::string_view name : function_names) {
            if (rest.substr(0, name.size()) != name || rest.size() <= name.size() || rest[name.size()] != '[')
                continue;
            std::size_t end = scan_brackets(at + name.size());
            if (end != 0 && name == "ATAN") {
                if (end + 1 >= b_.code.size() || b_.code[end] != '/' || b_.code[end + 1] != '[') {
                    // When `code` ends after the first bracket there is no next byte to point at,
                    // so the error points at the function's name.
                    fail("ATAN needs [y]/[x]", static_cast<std::uint32_t>(end == b_.code.size() ? at : end));
                    return 0;
                }
                end = scan_brackets(end + 1);
            }
            return end;
        }
        fail("a letter without a value", static_cast<std::uint32_t>(at - 1));
        return 0;
    }

    std::string_view line_;
    Block& b_;
};

}  // namespace


bool parse_number(std::string_view text, double& value, std::int8_t& decimals)
{
    // from_chars takes no leading '+', so it is removed first. A second one, as in "++5", is
    // refused here because scan_short_number would accept it.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    ShortNumber number;
    // A smaller count means that something follows the number, or, when 0, that it is too long or
    // no number at all; from_chars then decides.
    if (scan_short_number(text, number) == text.size()) {
        value = number.value;
        decimals = number.decimals;
        return true;
    }
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The fixed format reads no exponent, so "1e3" stops at the 'e' and is refused. `value` may
    // already be changed by then.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    const std::size_t point = text.find('.');
    // Capped at 127, the most an int8_t holds.
    decimals = point == std::string_view::npos ? -1 : static_cast<std::int8_t>(std::min<std::size_t>(text.size() - point - 1, 127));
    return true;
}

// Clearing keeps the vectors' storage for the next line. Each field of Block must be reset here:
// an error left from the line before would stop read_code at once and keep fail() from recording a
// new one.
void lex_line(std::string_view line, Block& block)
{
    block.code.clear();
    block.origin.clear();
    block.words.clear();
    block.assignments.clear();
    block.comments.clear();
    block.block_delete = block.percent = block.o_word = block.checksum = false;
    block.nested_comment = block.has_line_number = false;
    block.error = {};
    block.error_at = 0;
    BlockLexer(line, block).run();
}

}  // namespace ketrun::gcode
