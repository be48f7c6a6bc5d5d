// The comment rule and the line-end rule, through the streaming converter at
// block sizes that put block boundaries everywhere. Expectations end lines
// with "\n"; the converter writes the native line end (see lf_text).
#include "processing/comment_converter.h"
#include "support/native_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ketrun {
namespace {

using testing::lf_text;

// Inputs and results are std::string, so a text can hold NUL bytes and commentchar can be empty or
// longer than one character.
struct RuleCase {
    const char* name;
    std::string commentchar;
    std::string input;
    std::string expected;
};

// Only a "(" as the very first byte makes a comment line, and then each "(" on it is marked: "(a
// (b))" gives ";(a ;(b))", while "  (indented)" stays as it is. The last case passes explicit
// lengths so its embedded NUL doesn't cut the text; 9 and 10 also take in the literal's closing
// NUL.
const std::vector<RuleCase> rule_cases = {
    {"comment_line", ";", "(Engrave text)\n", ";(Engrave text)\n"},
    {"every_paren_of_a_comment_line", ";", "(a (b))\n", ";(a ;(b))\n"},
    {"three_parens", ";", "(x (y) (z))\n", ";(x ;(y) ;(z))\n"},
    {"trailing_comment_unchanged", ";", "G1 X1 (feed)\n", "G1 X1 (feed)\n"},
    {"indented_comment_unchanged", ";", "  (indented)\n", "  (indented)\n"},
    {"mixed_lines", ";", "G0 Z1\n(a)\nG1 (b)\n(c)", "G0 Z1\n;(a)\nG1 (b)\n;(c)"},
    {"no_final_line_end", ";", "G1\n(a", "G1\n;(a"},
    {"crlf_becomes_lf", ";", "(a)\r\nG1\r\n", ";(a)\nG1\n"},
    {"lone_cr_ends_a_line", ";", "(a)\rG1\r(b)", ";(a)\nG1\n;(b)"},
    {"cr_then_crlf", ";", "\r\r\n(a", "\n\n;(a"},
    {"lf_then_cr", ";", "\n\r(a", "\n\n;(a"},
    {"empty_lines", ";", "\r\n\r\n\n", "\n\n\n"},
    {"empty_input", ";", "", ""},
    {"empty_commentchar_changes_nothing", "", "(a (b))\r\nG1\n", "(a (b))\nG1\n"},
    {"long_commentchar", "//", "(a(b\n", "//(a//(b\n"},
    {"commentchar_paren_marks_once", "(", "(a(b\n(", "((a((b\n(("},
    {"bytes_pass_through", ";", std::string("\xff(\x80\x00)\n(\xfe", 9), std::string("\xff(\x80\x00)\n;(\xfe", 10)},
};

class CommentRule : public ::testing::TestWithParam<std::size_t> {};

// EXPECT lets the remaining cases run after a mismatch, and the case name tells which one failed.
TEST_P(CommentRule, ConvertsEveryCaseAtThisBlockSize)
{
    for (const RuleCase& c : rule_cases) {
        EXPECT_EQ(lf_text(convert_text(c.input, c.commentchar, GetParam())), c.expected) << c.name;
    }
}

// Size 1 splits every CRLF between two blocks; 1 << 18 takes each table input whole.
INSTANTIATE_TEST_SUITE_P(BlockSizes, CommentRule, ::testing::Values(1, 2, 3, 5, 64, 1 << 18));

// A plain whole-buffer statement of the rule, to compare the streaming
// converter with on random text.
std::string reference_rule(const std::string& text, const std::string& commentchar)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Decided once per line from its first byte, so a later "(" can't turn the line into a
        // comment.
        const bool comment = !line.empty() && line[0] == '(';
        for (const char c : line) {
            if (comment && c == '(')
                out += commentchar;
            out += c;
        }
        // A last line without a line end gets none added.
        if (end == std::string::npos)
            break;
        out += '\n';
        // CRLF counts as one line end, a lone CR or LF as one each: "\r\r\n" steps 1, then 2,
        // giving two. At the end of the text compare sees just the one character left, so the step
        // is 1.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

TEST(CommentRuleRandom, MatchesTheWholeBufferRuleAtEveryBlockSize)
{
    // The fixed seed repeats the same texts on every run.
    std::mt19937 random(12345);
    const std::string alphabet = "((\r\n\n G1X;";
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 0 to 59, so empty text can occur.
        std::string text(random() % 60, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        // "((" would show a converter that marks its own inserted parens again.
        const std::string commentchar = round % 3 == 0 ? "" : round % 3 == 1 ? ";" : "((";
        const std::string expected = reference_rule(text, commentchar);
        for (const std::size_t block : {1, 2, 3, 7, 64}) {
            ASSERT_EQ(lf_text(convert_text(text, commentchar, block)), expected)
                << "text '" << text << "' block " << block << " commentchar '" << commentchar << "'";
        }
    }
}

TEST(CommentRuleLongLines, LineLongerThanManyBlocksKeepsItsState)
{
    const std::string body(100000, 'x');
    // The second "(" lies at offset 100001, over 24 blocks after the one that made this a comment
    // line, and must still be marked. The "(" ending the G1 line must not be, since the state ends
    // with the line.
    const std::string input = "(" + body + "(" + body + "\r\nG1 " + body + "(\n";
    const std::string expected = ";(" + body + ";(" + body + "\nG1 " + body + "(\n";
    EXPECT_EQ(lf_text(convert_text(input, ";", 4096)), expected);
}

}  // namespace
}  // namespace ketrun
