// How long a job takes on a machine running Marlin 2: its planner
// (Marlin/src/module/planner.cpp) and its arcs (gcode/motion/G2_G3.cpp) run
// on the moves as a sender or the SD card feeds them, as fast as Marlin
// takes them, and each block timed as its stepper runs it.
//
// Marlin plans a ring of 16 blocks (15 in use). A new block waits for a free
// one; the stepper runs the oldest, which the planner no longer changes. A
// corner's speed comes from the junction deviation (M205 J; short segments
// at sharp corners held to the curve they approximate) or, in a build with
// classic jerk, from the jerk of each axis (M205 X Y Z). Moves without E use
// the travel acceleration (M204 T), held to each axis's maximum (M201); the
// speed is held to each axis's maximum (M203). While the ring holds 2 to 7
// blocks the stepper may still take, a block shorter than the minimum
// segment time (M205 B) is slowed towards it. The planner works in single
// precision, as Marlin does on its boards, and in whole steps (M92). A block
// of fewer than 6 steps is left for the next. The first block after the
// ring ran empty waits 0.1 s unless 3 blocks are queued by then.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/marlin_stepper.h"
#include "gcode/planner_model.h"

#include <array>
#include <cstdint>

namespace ketrun::gcode {

// The F a fitted file gives a rapid on Marlin: the fastest axis's top speed,
// in mm/min; Marlin holds each axis to its own.
double marlin_rapid_feed(const MarlinSettings& settings);

// A corner between two blocks as Marlin's junction deviation sees it.
struct MarlinCorner {
    std::array<float, 3> before{}, after{};  // the blocks' directions, unit vectors
    float acceleration = 0;                   // the block after's, mm/s²
    float length = 0;                         // the block after's, mm
    float before_speed = 0, after_speed = 0;  // their nominal speeds, mm/s
    float curve_radius = 0;                   // within an arc: its radius; else 0
};

// The square of the fastest speed (mm²/s²) the corner may be taken at: the
// junction deviation's circle with the acceleration held to each axis's
// maximum along the change of direction, a short block at a corner sharper
// than an octagon's held to the curve it approximates, an arc's segments to
// their own curve, never above either block's nominal speed.
float marlin_junction_speed_sqr(const MarlinCorner& corner, float junction_deviation,
                                const std::array<float, 3>& max_acceleration);

class MarlinPlanner : public PlannerModel {
public:
    // Settings no machine could have are brought into range, so any input
    // gives a finite time.
    explicit MarlinPlanner(const MarlinSettings& settings);

    void set_listener(TimeListener listener) override { clock_.set_listener(std::move(listener)); }

    void move(const Move& move) override;
    void dwell(double seconds, Source source) override;
    void pause(Source source) override;
    // M3/M5 (SPINDLE_FEATURE), M400 and the like wait for the moves.
    void synchronize(Source source) override;
    void spindle(Spindle, double, Source source) override { synchronize(source); }
    void tool_change(Source source) override { synchronize(source); }
    void program_end(Source source) override { synchronize(source); }

    TimeResult finish() override;

private:
    static constexpr unsigned ring_size = 16;  // BLOCK_BUFFER_SIZE

    struct Block {
        MarlinTrapezoid trapezoid;
        std::array<std::uint32_t, 3> steps{};
        float millimeters = 0;
        float nominal_speed = 0;
        float acceleration = 0;  // mm/s²
        float entry_speed_sqr = 0;
        float max_entry_speed_sqr = 0;
        bool recalculate = false;
        bool nominal_length = false;
        std::uint64_t move = 0;
        std::uint32_t piece = 0;
    };
    // What an arc's segments tell the planner.
    struct Hints {
        float curve_radius = 0;
        float safe_exit_speed_sqr = 0;
    };
    using Floats = std::array<float, 3>;

    void buffer_line(const Floats& target, float feed_mm_s, const Hints& hints);
    bool populate_block(Block& block, const std::array<std::int32_t, 3>& target, float feed_mm_s, const Hints& hints);
    float jerk_junction_speed_sqr(const Block& block, const Floats& speed, unsigned queued);
    void plan_arc(const Move& move, float feed_mm_s);
    void set_position(const Point& at);

    void recalculate(float safe_exit_speed_sqr);
    void reverse_pass(float safe_exit_speed_sqr);
    void forward_pass();
    void recalculate_trapezoids(float safe_exit_speed_sqr);
    void calculate_trapezoid(Block& block, float entry_factor, float exit_factor) const;

    // The stepper's side.
    void take_next_block();
    void run_busy_block();
    void run_out();

    unsigned next(unsigned index) const { return (index + 1) % ring_size; }
    unsigned previous(unsigned index) const { return (index + ring_size - 1) % ring_size; }
    unsigned moves_planned() const { return (head_ + ring_size - tail_) % ring_size; }
    unsigned nonbusy_moves_planned() const { return (head_ + ring_size - nonbusy_) % ring_size; }
    bool is_busy(const Block& block) const { return busy_ && &block == &ring_[tail_]; }

    struct Limits {
        Floats steps_per_mm, mm_per_step, max_feedrate, max_acceleration;
        std::array<std::uint32_t, 3> max_acceleration_steps;
        float rapid_speed;  // mm/s, as marlin_rapid_feed writes it
        float travel_acceleration, min_travel_feedrate, junction_deviation;
        std::int32_t min_segment_time_us;
        bool classic_jerk;
        Floats jerk;
    } limits_;

    std::array<Block, ring_size> ring_{};
    unsigned tail_ = 0, head_ = 0, planned_ = 0, nonbusy_ = 0;
    bool busy_ = false;              // the stepper runs ring_[tail_]
    bool delay_first_block_ = false;  // delay_before_delivering is set

    std::array<std::int32_t, 3> position_{};  // steps
    Point end_;                                // where the last move ended, program coordinates
    Floats previous_unit_{}, previous_speed_{};
    float previous_nominal_speed_ = 0;
    float previous_safe_speed_ = 0;

    MoveClock clock_;
    std::uint64_t moves_ = 0;
    std::uint64_t current_move_ = 0;
    std::uint32_t current_piece_ = 0;
};

}  // namespace ketrun::gcode
