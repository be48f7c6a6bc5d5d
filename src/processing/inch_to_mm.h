// Inches to millimetres, for firmware without a usable G20: G20 becomes G21
// and every length on a line in inches is written in millimetres with four
// decimals. In incremental distance (G91) the rounding is carried from move
// to move, so that the positions don't drift.
#pragma once

#include "gcode/lexer.h"
#include "processing/line_edit.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ketrun {

class InchToMm {
public:
    // Reads the line's unit, distance and feed-mode codes: from here on the
    // line's values are read in the modes it sets.
    void begin_line(const gcode::Block& block);

    // The word with `value` written in millimetres ("X25.4000"), or empty
    // when it is no length or the line isn't in inches. Call once per word,
    // in the line's order: incremental axes carry their rounding.
    std::string word_text(const gcode::Word& word, double value);

    // Adds the edits that write the line's own words (not computed ones) in
    // millimetres, and G21 for its G20. Returns whether the line changes.
    bool fit(const gcode::Block& block, std::vector<LineEdit>& edits);

    // Counts a line that was converted, by fit() or through word_text().
    void count_line() noexcept { ++lines_; }
    std::uint64_t lines() const noexcept { return lines_; }

    // Reads the end of the line: a program end resets the distance and feed modes.
    void end_line(const gcode::Block& block);

private:
    bool inch_ = false;          // G20 in force for this line
    bool incremental_ = false;   // G91
    bool inverse_time_ = false;  // G93: F is 1/min, no length
    std::array<double, 3> carry_{};  // per axis, the exact position less the written one, mm
    std::uint64_t lines_ = 0;
};

}  // namespace ketrun
