// The RS274/NGC subset that F-Engrave and ordinary CAM write, with LinuxCNC's
// meaning: lines in, moves and events out. A line that can't be read is a
// warning and is skipped; nothing stops the reading.
#pragma once

#include "gcode/canned_cycles.h"
#include "gcode/firmware_pauses.h"
#include "gcode/lexer.h"
#include "gcode/move.h"
#include "gcode/parameters.h"
#include "gcode/warnings.h"

#include <optional>
#include <string>
#include <string_view>

namespace ketrun::gcode {

enum class DistanceMode : unsigned char { absolute, incremental };
enum class MotionMode : unsigned char { none, rapid, line, arc_cw, arc_ccw, probe, cycle };

// The modal state a machine carries from line to line.
struct ModalState {
    MotionMode motion = MotionMode::none;  // G80 until a motion code is read
    int cycle = 0;                          // the canned cycle's G code times ten, in MotionMode::cycle
    Plane plane = Plane::xy;
    Units units = Units::mm;
    DistanceMode distance = DistanceMode::absolute;
    DistanceMode arc_distance = DistanceMode::incremental;  // G91.1
    bool inverse_time = false;                              // G93
    double feed = 0;                                        // mm/min (G94) or 1/min (G93)
    int coordinate_system = 1;                              // G54 .. G59 as 1 .. 6
    Point position;                                         // program coordinates, mm
    Point g92_offset;                                       // mm
    bool position_known = true;                             // false after G28/G30
    Spindle spindle = Spindle::off;
    double spindle_speed = 0;                               // rev/min, the last S word
    unsigned char coolant = 0;                              // bits: 1 mist (M7), 2 flood (M8)
    RetractMode retract = RetractMode::r_plane;             // G99 unless G98, as rs274 starts
};

class Interpreter {
public:
    // `pauses`: the commands besides M0 and M1 at which the firmware the
    // lines are written for waits for the user.
    Interpreter(MoveSink& sink, Warnings& warnings, FirmwarePauses pauses = {})
        : sink_(sink), warnings_(warnings), pauses_(pauses)
    {
    }

    // Reads one line (without its line end). The lexed block, with its
    // computed values filled in, stays available in block() until the next.
    void read_line(std::string_view line, Source source);
    // Reads a line lexed already into `lexed`, taking the block (what is
    // left in `lexed` is storage to reuse).
    void read_lexed(std::string_view line, Block& lexed, Source source);
    // Reads a line lexed already into `lexed`, which stays the caller's (its
    // computed values filled in); block() is then not that line's.
    void read_borrowed(std::string_view line, Block& lexed, Source source);

    // The firmware the lines are written for reads G4's P as milliseconds
    // (Marlin, Klipper), not as LinuxCNC's seconds.
    void set_dwell_in_ms(bool ms) { dwell_scale_ = ms ? 0.001 : 1.0; }

    // Hands over a probe move still waiting for the line after it; call once
    // the last line was read.
    void finish();

    const Block& block() const noexcept { return block_; }
    const ModalState& state() const noexcept { return state_; }
    // Takes back what a line read did to the modes, for a reader of lines
    // that turn out not to be written as they were read.
    void restore_state(const ModalState& state) { state_ = state; }
    const Parameters& parameters() const noexcept { return parameters_; }

private:
    struct Words;  // the line's words sorted by letter

    void warn(Source source, std::string text) { warnings_.add(source, std::move(text)); }
    bool evaluate_words(Source source);
    bool assign_parameters(Source source);
    bool execute(const Words& words, Source source);
    bool only_motion(const Words& words) const;
    void set_feed(const Words& words);
    bool move_or_set_mode(const Words& words, bool axes_used, Source source);
    bool check_codes(Words& words, Source source);
    bool motion(const Words& words, MotionMode mode, Source source);
    bool arc(const Words& words, Move& move, Source source);
    bool canned_cycle(const Words& words, int code, Source source);
    Point target(const Words& words) const;
    void end_program(Source source);
    void machine_codes(const Words& words, Source source);
    bool set_position(const Words& words, Source source);
    void settle_probe_at(const Words& words);
    void settle_probe();


    void read_block(std::string_view line, Source source);
    bool skip_after_percent(std::string_view line, Source source);
    void define_named_targets();

    MoveSink& sink_;
    Warnings& warnings_;
    FirmwarePauses pauses_;
    // A piece that opens with a '%' line ends at the next one, as LinuxCNC reads a file.
    enum class Percent : unsigned char { none, opened, closed, warned } percent_ = Percent::none;
    std::uint32_t piece_ = 0;
    bool piece_has_content_ = false;
    Block block_;
    ModalState state_;
    Parameters parameters_;
    std::string error_;
    // A probe stops where it touches, which the program can't know. It is
    // handed over when the next line is read: when that line sets the probed
    // axes with G10 L20, as a tool-change block does right after its probe,
    // the probe is taken to have touched there.
    std::optional<Move> pending_probe_;
    double dwell_scale_ = 1.0;  // seconds per unit of G4's P
    // What a run of canned cycles carries from line to line; kept out of the
    // modal state, which every line copies.
    CycleMemory cycle_memory_;
};

}  // namespace ketrun::gcode
