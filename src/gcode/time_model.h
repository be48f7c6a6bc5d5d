// How long a job takes on a machine running Grbl 1.1: a model of its planner
// that times the moves as the firmware plans them, in one pass and constant
// memory.
//
// It keeps only the blocks Grbl's planner holds (the executing one and those
// queued after it, the sender keeping the buffer full), plans them backward
// and forward as Grbl does, the last one to a stop, and fixes a block's time
// when it leaves. Arcs are cut into Grbl's straight segments as they come.
// With the machine's steps per millimetre, every target is rounded to whole
// steps as Grbl rounds it: a segment's length and direction come from its
// steps, and one without a step is no block at all.
// Every command that waits for the moves (a dwell, a pause, the spindle, a
// tool change, a program end, a wait, a probe before and after) empties the
// planner: the machine stops there, spends the idle delay, and starts again
// from rest.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/move.h"
#include "gcode/move_clock.h"
#include "gcode/planner_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ketrun::gcode {

// Grbl's BLOCK_BUFFER_SIZE. Its ring holds one block fewer: the block being
// executed and the ones queued behind it.
inline constexpr std::size_t grbl_planner_blocks = 16;

// grblHAL's planner holds 100 blocks (its BLOCK_BUFFER_SIZE) and nothing
// waits for its step idle delay.
inline constexpr std::size_t grblhal_planner_blocks = 100;

// The fastest any move may go under `settings`, mm/min: no move takes less
// than its length at this rate.
double fastest_rate(const MotionSettings& settings);

class TimeModel : public PlannerModel {
public:
    // `planner_blocks` as Grbl's BLOCK_BUFFER_SIZE (2 or more). Settings no
    // machine could have (not finite, not positive, beyond 1e12) are brought
    // into range, so any input gives a finite time. Without
    // `spends_idle_delay` the idle delay ($1) costs nothing.
    explicit TimeModel(const MotionSettings& settings, std::size_t planner_blocks = grbl_planner_blocks,
                       bool spends_idle_delay = true);

    void set_listener(TimeListener listener) override;

    void move(const Move& move) override;
    void dwell(double seconds, Source source) override;
    void tool_change(Source source) override;
    void program_end(Source source) override;
    void pause(Source source) override;
    void spindle(Spindle spindle, double speed, Source source) override;
    void synchronize(Source source) override;

    // Runs out the blocks still held and gives the times.
    TimeResult finish() override;

private:
    // One straight segment as the planner holds it; speeds in mm/s.
    struct Block {
        double length = 0;           // mm
        double acceleration = 0;     // mm/s², along the block
        double nominal = 0;          // the speed it is planned at
        double max_entry_sqr = 0;    // the junction with the block before
        double entry_sqr = 0;        // planned
        std::uint64_t move = 0;      // the index of the move it belongs to
        std::uint32_t piece = 0;
    };

    struct Limits {
        std::array<double, 3> inverse_rate;          // 1 / (mm/s), per axis
        std::array<double, 3> inverse_acceleration;  // 1 / (mm/s²)
        double junction_deviation;           // mm
        double arc_tolerance;                // mm
        bool on_grid;                        // targets rounded to whole steps
        std::array<float, 3> steps_per_mm;   // as the firmware holds them
        std::array<double, 3> mm_per_step;
        double idle_delay;                   // s, each time the planner runs empty after moving
    };

    using Steps = std::array<std::int64_t, 3>;

    // How a segment's speed is given: Grbl's rapid rate, a feed in mm/min, or
    // a feed in 1/min (G93) to be multiplied by the segment's length.
    enum class Rate { rapid, feed, inverse_time };

    void add_line(const Point& from, const Point& to, Rate rate, double feed, const Move& move);
    bool grid_travel(const Point& from, const Point& to, std::array<double, 3>& travel);
    Steps steps_of(const Point& p) const;
    void add_arc(const Move& move);
    Point add_arc_segments(const Move& move, std::uint32_t segments, double travel, Rate rate, double feed);
    void plan();
    void execute_first();
    void stop(std::uint64_t moves_done);
    void wait_for_moves(std::uint64_t moves_done);
    void spend_idle_delay();

    Block& at(std::uint64_t sequence) { return blocks_[sequence & mask_]; }

    Limits limits_;
    std::vector<Block> blocks_;     // a ring of a power-of-two size
    std::uint64_t mask_ = 0;
    std::size_t capacity_ = 0;      // blocks held at most
    std::uint64_t first_ = 0;       // sequence number of the executing block
    std::uint64_t end_ = 0;         // one past the newest
    std::uint64_t planned_ = 0;     // blocks before this one can't be planned faster
    std::array<double, 3> previous_direction_{};
    double previous_nominal_ = 0;
    Point grid_point_{};            // the last target put on the grid, and its steps
    Steps grid_steps_{};
    bool moved_ = false;            // a block ran since the planner last ran empty
    std::uint32_t last_piece_ = 0;  // of the last block that ran

    MoveClock clock_;               // its time is when the executing block starts
    std::uint64_t moves_ = 0;       // moves handed in
};

}  // namespace ketrun::gcode
