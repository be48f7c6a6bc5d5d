// Inches to millimetres, for firmware without a usable G20: G20 becomes G21
// and every length on a line in inches is written in millimetres with four
// decimals. In incremental distance (G91) the rounding is carried from move
// to move, so that the positions don't drift.
#pragma once

#include "gcode/lexer.h"
#include "processing/line_rewrite.h"

#include <array>
#include <string>

namespace ketrun {

class InchToMm : public LineRewrite {
public:
    explicit InchToMm(FitCounts& counts) : counts_(counts) {}
    unsigned hooks() const noexcept override { return begins | fits | follows; }

    // Reads the line's unit, distance and feed-mode codes: from here on the
    // line's values are read in the modes it sets.
    void begin(const gcode::Block& block) override;

    // The word with `value` written in millimetres ("X25.4000"), or empty
    // when it is no length or the line isn't in inches. Call once per word,
    // in the line's order: incremental axes carry their rounding.
    std::string word_text(const gcode::Word& word, double value);

    // Writes the line's own words (not computed ones) in millimetres, and
    // G21 for its G20; counts the line if it or a value of it was converted.
    bool fit(FittedLine& line) override;

    // Reads the end of the line: a program end resets the distance and feed modes.
    void follow(const gcode::Block& block) override;

private:
    bool is_length(char letter) const noexcept;

    FitCounts& counts_;
    struct LineCodes {
        bool has_m_code = false;
        bool path_tolerance = false;    // G64: its P and Q are lengths
        bool diameter_on_line = false;  // G41.1 or G42.1: its D is a length
    } line_;
    bool inch_ = false;          // G20 in force for this line
    bool incremental_ = false;   // G91
    bool inverse_time_ = false;  // G93: F is 1/min, no length
    std::array<double, 3> carry_{};  // per axis, the exact position less the written one, mm
};

}  // namespace ketrun
