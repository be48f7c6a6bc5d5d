/*
 * Checks how lex_line splits a line of G-code into a Block and how parse_number reads a single
 * number. render() flattens a Block into a short string, so a table row can state a whole result
 * as text. The offsets of words and their count of decimals don't appear in that string, so
 * LexerWords checks them on the Block itself. Numbers calls parse_number directly and compares
 * values exactly.
 */
#include "gcode/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace ketrun::gcode {
namespace {

// The block as short text: words (computed values in braces), assignments,
// then the flags and comments, or the error and where it stands in the line.
std::string render(const Block& b)
{
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    // An error hides what was read before it: "G1 X1 (open" shows just the error at 6, not its two
    // words. The nested mark is added here because the flags below are not reached.
    if (!b.error.empty())
        return "error: " + std::string(b.error) + " @" + std::to_string(b.error_at) + (b.nested_comment ? " nested" : "");
    for (const Word& w : b.words) {
        // value_begin and value_end index b.code, where blanks are gone and letters are in upper
        // case, so "F sin[30]" shows as F{SIN[30]}. They don't fit the line as it was written.
        if (w.computed) {
            add(std::string(1, w.letter) + "{" + b.code.substr(w.value_begin, w.value_end - w.value_begin) + "}");
        } else {
            // %g keeps six significant digits and drops trailing zeros, so even with the letter
            // the text stays far below 64 bytes.
            char number[64];
            std::snprintf(number, sizeof number, "%c%g", w.letter, w.value);
            add(number);
        }
    }
    for (const Assignment& a : b.assignments)
        add("#" + b.code.substr(a.target_begin, a.target_end - a.target_begin) + "=" +
            b.code.substr(a.value_begin, a.value_end - a.value_begin));
    // The flags come in this fixed order, not in that of the line: "N10 G1 X1*57" gives "G1 X1 *
    // N".
    if (b.block_delete) add("/");
    if (b.percent) add("%");
    if (b.o_word) add("O-word");
    if (b.checksum) add("*");
    if (b.has_line_number) add("N");
    if (b.nested_comment) add("nested");
    for (const Comment& c : b.comments)
        add(c.semicolon ? ";comment" : "(comment)");
    return text;
}

struct LexCase {
    const char* name;
    // A std::string because any_byte_in_a_comment holds a NUL byte, which would end a C string;
    // that case gives its length, 9, itself.
    std::string line;
    const char* expected;
};

class Lexer : public ::testing::TestWithParam<LexCase> {};

TEST_P(Lexer, ReadsTheLineAsControllersDo)
{
    Block block;
    lex_line(GetParam().line, block);
    EXPECT_EQ(render(block), GetParam().expected) << GetParam().line;
}

// Error offsets count from 0 in the line as written: the second point of "G1 X1.5.3" stands at 7.
// In "(a (b) c)" the comment is over after b, so the c at 7 is read as a word and has no value.
INSTANTIATE_TEST_SUITE_P(
    Lines, Lexer,
    ::testing::Values(
        LexCase{"plain", "G1 X1.5 Y-2 Z+.5 F100", "G1 X1.5 Y-2 Z0.5 F100"},
        LexCase{"blanks_and_case_inside_words", "g 1 x 1 . 5\tf 1 0", "G1 X1.5 F10"},
        LexCase{"parameters_and_expressions", "G1 X#1 Y[#2 * 2] Z-#<depth> F sin[30]",
                "G1 X{#1} Y{[#2*2]} Z{-#<DEPTH>} F{SIN[30]}"},
        LexCase{"atan_takes_two_arguments", "G0 X atan[1]/[2]", "G0 X{ATAN[1]/[2]}"},
        LexCase{"fengrave_variable", "#1 = 0.2500  ( Safe Z )", "#1=0.2500 (comment)"},
        LexCase{"named_assignment", "#<depth>=[#1*2]", "#<DEPTH>=[#1*2]"},
        LexCase{"semicolon_comment_ends_the_line", "G1 X1 ; tail (x", "G1 X1 ;comment"},
        LexCase{"paren_comment_between_words", "G1 (move) X2", "G1 X2 (comment)"},
        LexCase{"comment_ends_at_first_paren", "(a (b) c)", "error: a letter without a value @7 nested"},
        LexCase{"nested_then_code", "(a (b) G0 X1", "G0 X1 nested (comment)"},
        LexCase{"unclosed_comment", "G1 X1 (open", "error: unclosed comment @6"},
        LexCase{"percent_line", " % ", "%"},
        LexCase{"block_delete", "/G0 X1", "G0 X1 /"},
        LexCase{"line_number_and_checksum", "N10 G1 X1*57", "G1 X1 * N"},
        LexCase{"o_word", "o100 sub", "O-word"},
        LexCase{"factory_toolchange_line", "M0 ==== TOOL CHANGE ====", "error: bad character @3"},
        LexCase{"batch_mode_message", "Characters not found in font file:(x)", "error: a letter without a value @0"},
        LexCase{"letter_without_value", "G1 X", "error: a letter without a value @3"},
        LexCase{"bad_number", "G1 X.", "error: bad number @3"},
        LexCase{"two_points", "G1 X1.5.3", "error: bad character @7"},
        LexCase{"unclosed_bracket", "G1 X[1+2", "error: unclosed bracket @4"},
        LexCase{"any_byte_in_a_comment", std::string("(\xff\x00\x01 z)G0", 9), "G0 (comment)"},
        LexCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<LexCase>& info) { return std::string(info.param.name); });

// begin and end are offsets in the raw line, with end one past the last character. X stands at 4
// and its 1.50 fills 6 to 9, so the word ends at 10, the blank inside it included.
TEST(LexerWords, KeepWhereEachWordStandsAndHowItWasWritten)
{
    Block block;
    lex_line("G1  X 1.50 Y-0.0000 Z#1", block);
    ASSERT_EQ(block.words.size(), 4u);
    EXPECT_EQ(block.words[1].begin, 4u);
    EXPECT_EQ(block.words[1].end, 10u);
    EXPECT_EQ(block.words[1].decimals, 2);
    // -1 marks a number written without a point; "1." has a point and gives 0.
    EXPECT_EQ(block.words[0].decimals, -1);
    EXPECT_EQ(block.words[2].decimals, 4);
    // -0.0 compares equal to 0.0, so signbit is what shows that the minus sign was kept.
    EXPECT_TRUE(std::signbit(block.words[2].value));
    EXPECT_EQ(block.words[3].begin, 20u);
    EXPECT_EQ(block.words[3].end, 23u);
}

struct NumberCase {
    const char* text;
    bool ok;
    double value;
    int decimals;
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, ParseAsPlainDecimals)
{
    const NumberCase& c = GetParam();
    // Start values that no case expects: a parse that succeeds but leaves an output unwritten
    // fails the test.
    double value = -99;
    std::int8_t decimals = -99;
    ASSERT_EQ(parse_number(c.text, value, decimals), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(decimals, c.decimals) << c.text;
    }
}

// The whole text must be the number, so "1-" fails on its tail, and an exponent as in "1e5" is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Text, Numbers,
    ::testing::Values(NumberCase{"1.", true, 1.0, 0}, NumberCase{".5", true, 0.5, 1}, NumberCase{"+.5", true, 0.5, 1},
                      NumberCase{"-12.250", true, -12.25, 3}, NumberCase{"42", true, 42.0, -1},
                      NumberCase{"0.1", true, 0.1, 1},  // the double nearest 0.1, as from_chars gives
                      NumberCase{"1234567890.1234567", true, 1234567890.1234567, 7},
                      NumberCase{"123456789012345678901234", true, 123456789012345678901234.0, -1},
                      NumberCase{"1e5", false, 0, 0}, NumberCase{"", false, 0, 0}, NumberCase{"-", false, 0, 0},
                      NumberCase{".", false, 0, 0}, NumberCase{"++1", false, 0, 0}, NumberCase{"1-", false, 0, 0}));

}  // namespace
}  // namespace ketrun::gcode
