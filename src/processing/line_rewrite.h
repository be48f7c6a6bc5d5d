// The rewrites that fit a job to a machine profile, one kind each (a file of
// its own, fit_*.cpp), run as a chain in the order the profile lists them.
// Each looks at a line of code as read and asks for its changes on the
// FittedLine; the chain applies them together and writes the result.
#pragma once

#include "gcode/machine_profile.h"
#include "processing/fit_counts.h"
#include "processing/fitted_line.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace ketrun {

class InchToMm;

// What the lines read so far leave in force, as the chain follows them: the
// units, and the most decimals a number of the file was written with.
struct FileModes {
    bool inch = false;
    int decimals = 0;
};

// What a lexed line holds, found once a line by the chain, so that it calls
// fit() only where the rewrite may find something.
enum LineHolds : unsigned {
    holds_error = 1u << 0,          // something the lexer can't read
    holds_values = 1u << 1,         // a parameter or expression, or an assignment
    holds_codes = 1u << 2,          // a G or M code other than the moves G0 to G3
    holds_comment = 1u << 3,
    holds_one_word = 1u << 4,
    before_last_piece = 1u << 5,    // the piece isn't the last
    every_line = 1u << 31,
};

class LineRewrite {
public:
    // Which of the calls below the rewrite takes, so that the chain calls
    // no rewrite for nothing.
    enum Hooks : unsigned { begins = 1, fits = 2, follows = 4, writes = 8 };

    virtual ~LineRewrite() = default;
    virtual unsigned hooks() const noexcept = 0;
    // The lines fit() looks at: those that hold any of these (LineHolds).
    virtual unsigned needs() const noexcept { return every_line; }
    // Whether fit() reads the line's moves (FittedLine::reading()): the chain
    // then runs an interpreter over the lines as they were read.
    virtual bool reads_moves() const noexcept { return false; }

    // A piece begins; a tool-change block may stand before it.
    virtual void new_piece() {}
    // Before any rewrite fits the line: reads what the line sets for its own words.
    virtual void begin(const gcode::Block&) {}
    // Asks for the line's changes; true when the line is settled (made a
    // comment): the rewrites after it don't see it.
    virtual bool fit(FittedLine&) { return false; }
    // After the line, settled or not: what it leaves in force for the lines after it.
    virtual void follow(const gcode::Block&) {}
    // A line that holds a comment, as it will be written: puts the line
    // rewritten in `out` (never `line` itself) and returns true, or false.
    virtual bool write(std::string_view, std::string&) { return false; }
    // A part of a comment line longer than the reader takes, the same way.
    virtual bool write_part(std::string_view, std::string&) { return false; }
};

// The rewrites, each counting what it did in `counts`.
std::unique_ptr<LineRewrite> fit_not_gcode(FitCounts& counts, gcode::FirmwarePauses pauses);
// `rapid_rate`: where the profile gives rapids the top speed, that speed
// (mm/min) for the rapids a cycle makes.
std::unique_ptr<LineRewrite> fit_canned_cycles(FitCounts& counts, const gcode::MachineProfile& profile,
                                               double rapid_rate);
std::unique_ptr<LineRewrite> fit_program_ends(FitCounts& counts, std::span<const int> foreign_ends = {});
std::unique_ptr<LineRewrite> fit_parameter_values(FitCounts& counts, InchToMm* units, const FileModes& modes);
std::unique_ptr<LineRewrite> fit_assignments(FitCounts& counts);
std::unique_ptr<LineRewrite> fit_dropped_words(const gcode::MachineProfile& profile, FitCounts& counts);
std::unique_ptr<LineRewrite> fit_trailing_comments(const gcode::MachineProfile& profile, FitCounts& counts);
std::unique_ptr<LineRewrite> fit_lone_feed(FitCounts& counts);
std::unique_ptr<LineRewrite> fit_realtime_bytes(const gcode::MachineProfile& profile, FitCounts& counts);
// R arcs in centre form (`radius`), arcs under G91 in absolute form (`relative`).
std::unique_ptr<LineRewrite> fit_arcs(FitCounts& counts, bool radius, bool relative);
// Each rapid at `rapid_rate` (mm/min), the feed given back after it.
std::unique_ptr<LineRewrite> fit_rapid_feed(FitCounts& counts, double rapid_rate);

// One line the run writes itself (the tool-change line, a marker line) with
// the characters in its comments that the profile's firmware acts on
// replaced as fit_realtime_bytes replaces them; counted in `counts`.
std::string without_realtime_characters(const gcode::MachineProfile& profile, std::string_view line,
                                        FitCounts& counts);

}  // namespace ketrun
