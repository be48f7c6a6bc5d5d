// One line of G-code in, one block out. The line is bytes: any byte may stand
// in a comment. Outside comments, blanks are dropped and letters upper-cased
// first, as the controllers do, so "g 1 x 1 . 5" reads as "G1X1.5".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ketrun::gcode {

// A letter and its value. A value given as a parameter or a bracketed
// expression is `computed`: the interpreter evaluates it into `value`.
struct Word {
    char letter = 0;             // 'A'..'Z'
    bool computed = false;
    std::int8_t decimals = -1;   // digits after the point as written; -1 without a point
    double value = 0;
    std::uint32_t value_begin = 0, value_end = 0;  // the value in Block::code
    std::uint32_t begin = 0, end = 0;              // the whole word in the line
};

// "#1 = 0.25" or "#<depth> = [#1 * 2]": takes effect at the end of the line.
struct Assignment {
    std::uint32_t target_begin = 0, target_end = 0;  // after the '#', in Block::code
    std::uint32_t value_begin = 0, value_end = 0;    // in Block::code
    std::uint32_t begin = 0, end = 0;                // in the line
};

struct Comment {
    std::uint32_t begin = 0, end = 0;  // in the line, "(" to ")" or ";" to the end
    bool semicolon = false;
};

struct Block {
    std::string code;                  // the line outside comments: no blanks, upper case
    std::vector<std::uint32_t> origin; // for each byte of `code`, its offset in the line
    bool block_delete = false;         // a leading '/'
    bool percent = false;              // a '%' line
    bool o_word = false;               // an O-word (subroutines, loops): not read further
    bool checksum = false;             // a trailing "*NN"
    bool nested_comment = false;       // a '(' inside a '(' comment
    bool has_line_number = false;      // N word
    std::vector<Word> words;
    std::vector<Assignment> assignments;
    std::vector<Comment> comments;
    std::string_view error;            // why the line can't be read; empty when it can
    std::uint32_t error_at = 0;        // where, in the line

    bool empty() const noexcept { return words.empty() && assignments.empty() && !o_word; }

    // Member by member: cheaper than std::swap's three moves of the whole block.
    friend void swap(Block& a, Block& b) noexcept
    {
        using std::swap;
        swap(a.code, b.code);
        swap(a.origin, b.origin);
        swap(a.block_delete, b.block_delete);
        swap(a.percent, b.percent);
        swap(a.o_word, b.o_word);
        swap(a.checksum, b.checksum);
        swap(a.nested_comment, b.nested_comment);
        swap(a.has_line_number, b.has_line_number);
        swap(a.words, b.words);
        swap(a.assignments, b.assignments);
        swap(a.comments, b.comments);
        swap(a.error, b.error);
        swap(a.error_at, b.error_at);
    }
};

// Lexes `line` (without its line end) into `block`, reusing its storage.
void lex_line(std::string_view line, Block& block);

// Parses a plain number ("-1.5", "+.5", "3."); false if `text` isn't one.
bool parse_number(std::string_view text, double& value, std::int8_t& decimals);

}  // namespace ketrun::gcode
