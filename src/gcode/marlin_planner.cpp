/*
 * Works out how long Marlin would take over a program by running its planner and stepper on one
 * simulated clock. A move becomes one block, or many for an arc, in a ring buffer, and each new
 * block makes the entry speeds and speed profiles of the queued ones be planned again. Time passes
 * when the stepper side runs the oldest block, which happens when the ring is full or when
 * something must wait for the moves. Blocks run from tail_ to head_, and planned_ marks how far
 * the plan can no longer improve. The result is complete once finish() has drained the ring.
 */
#include "gcode/marlin_planner.h"

#include "gcode/arc_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ketrun::gcode {
namespace {

// Marlin's constants (Configuration_adv.h, planner.cpp, G2_G3.cpp).
constexpr float minimum_planner_speed = 0.05f;        // MINIMUM_PLANNER_SPEED, mm/s
constexpr std::uint32_t min_steps_per_segment = 6;    // MIN_STEPS_PER_SEGMENT
constexpr std::uint32_t minimal_step_rate = 120;      // MINIMAL_STEP_RATE, steps/s
constexpr unsigned slowdown_fewest = 2, slowdown_most = 7;  // SLOWDOWN while 2 to BLOCK_BUFFER_SIZE/2 - 1 are queued
constexpr unsigned deliver_without_delay = 3;         // blocks queued for the first to go at once
constexpr double first_block_delay = 0.1;             // BLOCK_DELAY_FOR_1ST_MOVE idle ticks of 1 ms
constexpr float min_arc_segment_mm = 0.1f, max_arc_segment_mm = 1.0f;  // MIN/MAX_ARC_SEGMENT_MM
constexpr float min_circle_segments = 72;             // MIN_CIRCLE_SEGMENTS
constexpr int arc_correction_every = 25;              // N_ARC_CORRECTION

// Bounds that keep hostile settings finite.
constexpr double largest_setting = 1e9;
// The floor for settings and feeds that are later divided by, so that a zero from a profile cannot
// give an infinite reciprocal.
constexpr double least_setting = 1e-6;
// Segments of one arc at most: Marlin counts them in 16 bits.
constexpr float most_arc_segments = 65535;

float in_range(double value, double low, double high)
{
    // The comparison is written so that NaN fails it and gives `low`; std::clamp would let NaN
    // through.
    return static_cast<float>(value >= low ? std::min(value, high) : low);
}

float sq(float v) { return v * v; }

// A count or rate as Marlin's unsigned integers hold it, from `least` up;
// what hostile settings make of it (NaN, beyond 32 bits) stays in range.
std::uint32_t whole(double value, double least = 0)
{
    // The negated test catches NaN as well as values that are too small. A negative count, such as
    // the steps needed to speed up to a rate already exceeded, becomes `least` here.
    if (!(value >= least))
        return static_cast<std::uint32_t>(least);
    // 4e9 lies just under 2^32, so the conversion stays defined.
    return static_cast<std::uint32_t>(std::min(value, 4e9));
}

// Rounds an absolute position, not a distance, so rounding errors don't add up over many short
// moves: 1.006 mm at 80 steps/mm is 80.48, hence step 80.
std::int32_t steps_at(float mm, float steps_per_mm) { return static_cast<std::int32_t>(std::lround(mm * steps_per_mm)); }

// planner.cpp's JD_USE_LOOKUP_TABLE: acos(-t) within about 0.01 rad.
float junction_theta(float junction_cos_theta)
{
    // Slopes of 16 straight lines that stand in for acos on 0 to 1; `b` below holds their offsets.
    // The two tables are read with the same index and must stay in step.
    static constexpr float k[16] = {-1.03145837f, -1.30760646f, -1.75205851f, -2.41705704f, -3.37769222f, -4.74888992f,
                                    -6.69649887f, -9.45661736f, -13.3640480f, -18.8928222f, -26.7136841f, -37.7754593f,
                                    -53.4201813f, -75.5458374f, -106.836761f, -218.532821f};
    static constexpr float b[16] = {1.57079637f, 1.70887053f, 2.04220939f, 2.62408352f, 3.52467871f, 4.85302639f,
                                    6.77020454f, 9.50875854f, 13.4009285f, 18.9188995f, 26.7321243f, 37.7885055f,
                                    53.4293975f, 75.5523529f, 106.841369f, 218.534011f};
    constexpr unsigned table_top = 1u << 15;
    const float neg = junction_cos_theta < 0 ? -1.0f : 1.0f;
    const float t = neg * junction_cos_theta;
    int index = 0;
    if (!(t < 0.00000003f)) {
        // Each line covers half of what is left up to 1, because acos bends ever more sharply
        // there, and the leading zeros of the scaled remainder give its index. For t = 0.9 the
        // remainder is 3276, with 20 leading zeros in 32 bits, so the index is 3.
        const auto scaled = static_cast<std::uint16_t>((1.0f - t) * table_top);
        // __builtin_clz of a 16-bit value promoted to 32 bits, less 17.
        index = scaled == 0 ? 15 : std::countl_zero(static_cast<std::uint32_t>(scaled)) - 17;
        index = std::clamp(index, 0, 15);
    }
    // The line gives acos(t) for the absolute value; a positive argument is mirrored to pi minus
    // that. An argument of -0.9 gives 0.9 * -2.417 + 2.624 = 0.449, where the exact angle is
    // 0.451; +0.9 gives 2.693.
    float theta = t * k[index] + b[index];
    if (neg > 0)
        theta = std::numbers::pi_v<float> - theta;
    return theta;
}

}  // namespace

double marlin_rapid_feed(const MarlinSettings& settings)
{
    // The faster of the first two axes, in mm/min like a programmed feed. An axis that cannot keep
    // up is slowed later, in populate_block.
    return std::max(settings.max_feedrate[0], settings.max_feedrate[1]) * 60;
}

MarlinPlanner::MarlinPlanner(const MarlinSettings& s)
{
    // Everything is clamped once here, so the planning code can divide by these values and
    // multiply them without checking again.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        limits_.steps_per_mm[axis] = in_range(s.steps_per_mm[axis], least_setting, 1e6);
        limits_.mm_per_step[axis] = 1.0f / limits_.steps_per_mm[axis];
        limits_.max_feedrate[axis] = in_range(s.max_feedrate[axis], least_setting, largest_setting);
        limits_.max_acceleration[axis] = in_range(s.max_acceleration[axis], least_setting, largest_setting);
        // The product can reach 1e15 with both factors at their upper bounds, so it is capped
        // before it goes into 32 bits.
        limits_.max_acceleration_steps[axis] = static_cast<std::uint32_t>(
            std::min(limits_.max_acceleration[axis] * limits_.steps_per_mm[axis], 4e9f));
    }
    limits_.rapid_speed = in_range(marlin_rapid_feed(s) / 60, least_setting, largest_setting);
    limits_.travel_acceleration = in_range(s.travel_acceleration, least_setting, largest_setting);
    limits_.min_travel_feedrate = in_range(s.min_travel_feedrate, 0, largest_setting);
    limits_.junction_deviation = in_range(s.junction_deviation, least_setting, largest_setting);
    limits_.min_segment_time_us = static_cast<std::int32_t>(in_range(s.min_segment_time_us, 0, 1e9));
    // The mere presence of jerk settings selects the corner rule: with them
    // jerk_junction_speed_sqr is used, without them junction deviation. The zeros stored below in
    // the second case are not read.
    limits_.classic_jerk = s.jerk.has_value();
    for (std::size_t axis = 0; axis < 3; ++axis)
        limits_.jerk[axis] = s.jerk ? in_range((*s.jerk)[axis], 0, largest_setting) : 0.0f;
}

void MarlinPlanner::move(const Move& move)
{
    // buffer_line copies this number and the piece into the blocks it fills, so time can be
    // charged to the right move long after this call has returned.
    current_move_ = moves_;
    current_piece_ = move.source.piece;
    if (move.new_path) {
        run_out();  // homing: its start is unknown, and it takes no time here
        set_position(move.end);
        previous_nominal_speed_ = 0;
    } else {
        // Compares with the exact end of the last move, not with position_, which is in whole
        // steps and may lag behind by a segment that was too short for a block.
        if (!(move.start == end_))
            set_position(move.start);  // the offsets moved, not the machine
        // Feeds arrive per minute. With inverse time the feed is a number of moves per minute, so
        // it is multiplied by the path length: F2 over 30 mm gives 2 / 60 * 30 = 1 mm/s, which is
        // 30 s.
        double feed_mm_s = move.feed / 60;
        if (move.kind == MoveKind::rapid)
            feed_mm_s = limits_.rapid_speed;  // the F a fitted G0 has
        else if (move.inverse_time)
            feed_mm_s *= move.kind == MoveKind::arc ? arc_length(move) : std::hypot(move.end.x - move.start.x,
                                                                                   move.end.y - move.start.y,
                                                                                   move.end.z - move.start.z);
        const float feed = in_range(feed_mm_s, least_setting, largest_setting);
        if (move.kind == MoveKind::arc) {
            plan_arc(move, feed);
        } else {
            // A probe move is kept apart from its neighbours: draining the ring before and after
            // it means that no speed is carried over from a queued block or into one.
            if (move.kind == MoveKind::probe)
                run_out();
            buffer_line({float(move.end.x), float(move.end.y), float(move.end.z)}, feed, {});
            if (move.kind == MoveKind::probe)
                run_out();
        }
    }
    // Kept exact and set for homing too, so that the next move's start can be compared with it.
    // The count goes up even when a move queued no block, which keeps block numbers in the order
    // of the calls.
    end_ = move.end;
    ++moves_;
}

// The queued blocks have not been timed yet, so they must run before the dwell's seconds are
// added; otherwise the dwell would land ahead of moves that precede it.
void MarlinPlanner::dwell(double seconds, Source source)
{
    run_out();
    clock_.add_seconds(seconds, source.piece);
}

void MarlinPlanner::pause(Source)
{
    clock_.count_pause();
    run_out();
}

void MarlinPlanner::synchronize(Source) { run_out(); }

TimeResult MarlinPlanner::finish()
{
    // Blocks still in the ring have added no time so far, so the result may be taken only after
    // they have run.
    run_out();
    return clock_.take_result();
}

// Moves the planner's idea of the position without a block or any time. It goes through float and
// steps_at just as targets do, so the same coordinate gives the same step.
void MarlinPlanner::set_position(const Point& at)
{
    position_ = {steps_at(float(at.x), limits_.steps_per_mm[0]), steps_at(float(at.y), limits_.steps_per_mm[1]),
                 steps_at(float(at.z), limits_.steps_per_mm[2])};
}

// Planner::buffer_line and _buffer_steps: wait for a free block, fill it,
// plan again.
void MarlinPlanner::buffer_line(const Floats& target, float feed_mm_s, const Hints& hints)
{
    // One slot stays free, because head_ == tail_ has to mean an empty ring. This is where time
    // passes while moves keep coming: running one block makes room for one.
    while (moves_planned() >= ring_size - 1)
        run_busy_block();  // the sender waits while the stepper frees a block
    const std::array<std::int32_t, 3> steps{steps_at(target[0], limits_.steps_per_mm[0]),
                                            steps_at(target[1], limits_.steps_per_mm[1]),
                                            steps_at(target[2], limits_.steps_per_mm[2])};
    // The slot is filled before head_ passes it, so if populate_block refuses the move the ring is
    // unchanged and the slot is used again.
    Block& block = ring_[head_];
    if (!populate_block(block, steps, feed_mm_s, hints))
        return;  // too short: its steps join the next block's
    // Tested before head_ advances: an empty ring means the stepper stands still, and
    // take_next_block then has to consider the start delay.
    if (head_ == tail_)
        delay_first_block_ = true;
    head_ = next(head_);
    recalculate(hints.safe_exit_speed_sqr);
}

// Planner::_populate_block for a move without E on a cartesian machine.
bool MarlinPlanner::populate_block(Block& block, const std::array<std::int32_t, 3>& target, float feed_mm_s,
                                   const Hints& hints)
{
    Floats distance{};
    std::uint32_t step_event_count = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Taken in 64 bits, since two 32-bit positions can lie further apart than 32 bits hold.
        const std::int64_t delta = std::int64_t{target[axis]} - position_[axis];
        block.steps[axis] = static_cast<std::uint32_t>(std::min<std::int64_t>(std::abs(delta), UINT32_MAX));
        distance[axis] = static_cast<float>(delta) * limits_.mm_per_step[axis];
        step_event_count = std::max(step_event_count, block.steps[axis]);
    }
    // Returning before position_ is updated is what carries the steps over: after a move of 5
    // steps that is dropped, one of 4 more in the same direction sees 9 and makes a block.
    if (step_event_count < min_steps_per_segment)
        return false;
    // The slot may hold an old block. The steps just counted are kept and the members not named
    // here start afresh, so nothing from the old block's planning survives.
    block = Block{block.trapezoid, block.steps};
    block.millimeters = std::sqrt(sq(distance[0]) + sq(distance[1]) + sq(distance[2]));
    block.trapezoid.step_event_count = step_event_count;
    block.move = current_move_;
    block.piece = current_piece_;

    // From here on inverse_secs is the reciprocal of the block's time at cruising speed; changing
    // it changes speed and step rate together.
    feed_mm_s = std::max(feed_mm_s, limits_.min_travel_feedrate);
    const float inverse_millimeters = 1.0f / block.millimeters;
    float inverse_secs = feed_mm_s * inverse_millimeters;
    const unsigned queued = nonbusy_moves_planned();
    const auto segment_time_us = static_cast<std::int32_t>(std::lround(std::min(1000000.0f / inverse_secs, 2e9f)));
    if (queued >= slowdown_fewest && queued <= slowdown_most) {
        const std::int32_t time_diff = limits_.min_segment_time_us - segment_time_us;
        if (time_diff > 0) {
            // Short segments are stretched so that the ring does not run dry, and more so the
            // fewer are waiting. With a minimum of 20000 us and a segment of 10000 us, 2 queued
            // blocks give 10000 + 20000 / 2 = 20000 us, and 4 give 15000 us.
            const std::int32_t stretched = segment_time_us + 2 * time_diff / static_cast<std::int32_t>(queued);
            inverse_secs = 1000000.0f / static_cast<float>(stretched);
        }
    }
    block.nominal_speed = block.millimeters * inverse_secs;
    float nominal_rate = std::ceil(static_cast<float>(step_event_count) * inverse_secs);

    Floats speed{};
    // The axis furthest over its limit sets one factor for all, which keeps the direction of the
    // path. If X wants 100 mm/s but may do 50, the factor is 0.5, and Y drops from 20 to 10
    // although it was within its limit.
    float speed_factor = 1.0f;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        speed[axis] = distance[axis] * inverse_secs;
        const float cs = std::abs(speed[axis]);
        if (cs > limits_.max_feedrate[axis])
            speed_factor = std::min(speed_factor, limits_.max_feedrate[axis] / cs);
    }
    if (speed_factor < 1.0f) {
        for (float& v : speed)
            v *= speed_factor;
        // The rate loses its fraction before it is scaled and again after, so integer rounding
        // matches on both sides of the factor.
        nominal_rate = std::floor(static_cast<float>(whole(nominal_rate)) * speed_factor);
        block.nominal_speed *= speed_factor;
    }
    block.trapezoid.nominal_rate = whole(nominal_rate, 1);

    // Steps of the axis with the most steps per mm of path; it converts between mm/s² along the
    // path and the step rates of the trapezoid.
    const float steps_per_mm = static_cast<float>(step_event_count) * inverse_millimeters;
    float accel = std::ceil(limits_.travel_acceleration * steps_per_mm);
    // An axis with fewer steps accelerates in proportion more slowly, so its limit is scaled up to
    // the leading axis. With 3000 wanted, an axis limited to 1000 steps/s² that makes 50 of 100
    // steps allows 1000 * 100 / 50 = 2000.
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (block.steps[axis] && static_cast<float>(limits_.max_acceleration_steps[axis]) < accel)
            accel = std::min(accel, std::floor(static_cast<float>(limits_.max_acceleration_steps[axis]) *
                                               static_cast<float>(step_event_count) / static_cast<float>(block.steps[axis])));
    block.trapezoid.acceleration = whole(accel, 1);
    // Converted back from the rounded step value, so the planned speeds rest on the same
    // acceleration as the trapezoid.
    block.acceleration = static_cast<float>(block.trapezoid.acceleration) / steps_per_mm;

    Floats unit{};
    for (std::size_t axis = 0; axis < 3; ++axis)
        unit[axis] = distance[axis] * inverse_millimeters;
    // This sets the ceiling for the speed at the block's start. What the block really gets is
    // decided in recalculate, which depends on the blocks around it.
    if (limits_.classic_jerk)
        block.max_entry_speed_sqr = jerk_junction_speed_sqr(block, speed, queued);
    else if (queued == 0 || previous_nominal_speed_ < 0.000001f)
        block.max_entry_speed_sqr = 0;  // from rest: the first block, or the ring ran empty
    else
        block.max_entry_speed_sqr = marlin_junction_speed_sqr(
            {previous_unit_, unit, block.acceleration, block.millimeters, previous_nominal_speed_, block.nominal_speed,
             hints.curve_radius},
            limits_.junction_deviation, limits_.max_acceleration);
    // The square of the highest speed from which the block can still brake to the minimum within
    // its own length. At 500 mm/s² over 10 mm that is about 100 mm/s, so a block of nominal speed
    // 60 has nominal_length set, and the reverse pass may give it its full entry ceiling whatever
    // follows.
    const float v_allowable_sqr = sq(minimum_planner_speed) + 2 * block.acceleration * block.millimeters;
    block.entry_speed_sqr = sq(minimum_planner_speed);
    block.nominal_length = sq(block.nominal_speed) <= v_allowable_sqr;

    // The memory for the next corner, changed only when a block was made: a dropped segment leaves
    // the next corner to be measured against the last real block.
    previous_unit_ = unit;
    previous_speed_ = speed;
    previous_nominal_speed_ = block.nominal_speed;
    position_ = target;
    return true;
}

float marlin_junction_speed_sqr(const MarlinCorner& c, float junction_deviation,
                                const std::array<float, 3>& max_acceleration)
{
    // The sign is turned, so -1 means straight on, 0 a right angle and +1 a full reversal.
    float cos_theta = -(c.before[0] * c.after[0] + c.before[1] * c.after[1] + c.before[2] * c.after[2]);
    float limit_sqr = 0;
    if (cos_theta > 0.999999f) {
        limit_sqr = sq(minimum_planner_speed);  // a full reversal
    } else {
        std::array<float, 3> junction{c.after[0] - c.before[0], c.after[1] - c.before[1], c.after[2] - c.before[2]};
        float magnitude_sq = 0;
        for (float v : junction)
            if (v != 0)
                magnitude_sq += v * v;
        const float inverse = 1.0f / std::sqrt(magnitude_sq);
        // The change of direction at the corner is the way the machine is accelerated there. The
        // value is lowered until its share on each axis fits that axis's limit.
        float junction_acceleration = c.acceleration;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            junction[axis] *= inverse;
            if (junction[axis] != 0 && junction_acceleration * std::abs(junction[axis]) > max_acceleration[axis])
                junction_acceleration = std::abs(max_acceleration[axis] / junction[axis]);
        }
        if (c.curve_radius > 0) {
            // On an arc the real radius is known, so the limit is that of circular motion, v² = a
            // * r, rather than one guessed from the corner.
            limit_sqr = junction_acceleration * c.curve_radius;
        } else {
            // Keeps sin_theta_d2 below 1, or a straight joint would divide by zero below.
            cos_theta = std::max(cos_theta, -0.999999f);
            const float sin_theta_d2 = std::sqrt(0.5f * (1.0f - cos_theta));
            // At a right angle sin_theta_d2 is 0.7071 and the quotient 2.414, so 500 mm/s² and a
            // deviation of 0.05 mm give 60.4, or 7.8 mm/s. Segments under 1 mm that turn by less
            // than 45 degrees are also held to the curve they seem to approximate, whose radius is
            // length over turning angle.
            limit_sqr = junction_acceleration * junction_deviation * sin_theta_d2 / (1.0f - sin_theta_d2);
            // JD_HANDLE_SMALL_SEGMENTS
            if (c.length < 1 && cos_theta < -0.7071067812f)
                limit_sqr = std::min(limit_sqr, c.length * junction_acceleration / junction_theta(cos_theta));
        }
    }
    // A corner is not taken faster than the nominal speed of either block.
    return std::min({limit_sqr, sq(c.after_speed), sq(c.before_speed)});
}

// The corner's speed from each axis's jerk (HAS_CLASSIC_JERK, without
// junction deviation), as Marlin adapted it from Prusa's firmware.
float MarlinPlanner::jerk_junction_speed_sqr(const Block& block, const Floats& speed, unsigned queued)
{
    // Finds the speed at which no axis exceeds its jerk when starting from or stopping to rest.
    // With nominal speed 100, axis speeds 80 and 60 and a jerk of 10, the first axis gives 12.5;
    // the second asks for 60 * 12.5 = 750, under 100 * 10, and changes nothing.
    float safe_speed = block.nominal_speed;
    bool limited = false;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float jerk = std::abs(speed[axis]), max_jerk = limits_.jerk[axis];
        if (jerk > max_jerk) {
            if (limited) {
                const float mjerk = block.nominal_speed * max_jerk;
                if (jerk * safe_speed > mjerk)
                    safe_speed = mjerk / jerk;
            } else {
                safe_speed *= max_jerk / jerk;
                limited = true;
            }
        }
    }
    float vmax_junction = safe_speed;
    if (queued > 0 && previous_nominal_speed_ >= 0.000001f) {
        float v_factor = 1;
        bool factor_limited = false;
        float smaller_speed_factor = 1.0f;
        // Both blocks are compared at the lower of their nominal speeds, so the previous axis
        // speeds are scaled down when the new block is the slower one.
        if (block.nominal_speed < previous_nominal_speed_) {
            vmax_junction = block.nominal_speed;
            smaller_speed_factor = vmax_junction / previous_nominal_speed_;
        } else {
            vmax_junction = previous_nominal_speed_;
        }
        for (std::size_t axis = 0; axis < 3; ++axis) {
            float v_exit = previous_speed_[axis] * smaller_speed_factor, v_entry = speed[axis];
            if (factor_limited) {
                v_exit *= v_factor;
                v_entry *= v_factor;
            }
            // With equal signs the jump is the difference, with opposite signs the larger of the
            // two amounts, not their sum: 30 to 10 counts as 20, and 30 to -10 as 30.
            const float jerk = v_exit > v_entry
                                   ? ((v_entry > 0 || v_exit < 0) ? (v_exit - v_entry) : std::max(v_exit, -v_entry))
                                   : ((v_entry < 0 || v_exit > 0) ? (v_entry - v_exit) : std::max(-v_exit, v_entry));
            if (jerk > limits_.jerk[axis]) {
                // The speeds were already scaled by the factor so far, so the new ratio multiplies
                // it and covers the earlier axes too.
                v_factor *= limits_.jerk[axis] / jerk;
                factor_limited = true;
            }
        }
        if (factor_limited)
            vmax_junction *= v_factor;
        // When both blocks could nearly or fully stop and start at the corner's speed, the safe
        // speed is used in place of the computed one.
        const float threshold = vmax_junction * 0.99f;
        if (previous_safe_speed_ > threshold && safe_speed > threshold)
            vmax_junction = safe_speed;
    }
    // Stored even when nothing was queued, since the next block's corner needs it.
    previous_safe_speed_ = safe_speed;
    return sq(vmax_junction);
}

// plan_arc: the arc as straight segments of 0.1 to 1 mm, at least 72 a
// circle, its rotation corrected every 25th; every segment but the first
// joins the one before at the arc's own curvature.
void MarlinPlanner::plan_arc(const Move& move, float feed_mm_s)
{
    const PlaneFrame plane = plane_frame(move.plane);
    const auto p = static_cast<std::size_t>(plane.a), q = static_cast<std::size_t>(plane.b),
               l = static_cast<std::size_t>(plane.normal);
    const Floats start{float(move.start.x), float(move.start.y), float(move.start.z)};
    const Floats cart{float(move.end.x), float(move.end.y), float(move.end.z)};
    const float offset[2] = {float(coord(move.centre, plane.a) - coord(move.start, plane.a)),
                             float(coord(move.centre, plane.b) - coord(move.start, plane.b))};
    // The vector from the centre to the start; the loop below turns this vector and adds the
    // centre back.
    float rvec_a = -offset[0], rvec_b = -offset[1];
    const float radius = std::hypot(rvec_a, rvec_b);
    const float center_p = start[p] - rvec_a, center_q = start[q] - rvec_b;
    const float rt_x = cart[p] - center_p, rt_y = cart[q] - center_q;
    constexpr float full_turn = 2 * std::numbers::pi_v<float>;
    float angular_travel = 0, min_segments = 1;
    // An end that coincides with the start in the plane means a full circle, for which the angle
    // computed below would be 0.
    if (std::abs(start[p] - cart[p]) <= 0.000001f && std::abs(start[q] - cart[q]) <= 0.000001f) {
        angular_travel = move.clockwise ? -full_turn : full_turn;
        min_segments = min_circle_segments;
    } else {
        // The signed angle from start to end, between -pi and pi, is then moved to the side the
        // direction asks for: a quarter turn to the left is pi/2, but the same end points taken
        // clockwise are -3/2 pi.
        angular_travel = std::atan2(rvec_a * rt_y - rvec_b * rt_x, rvec_a * rt_x + rvec_b * rt_y);
        if (angular_travel == 0)
            return;
        if (angular_travel > 0 && move.clockwise)
            angular_travel -= full_turn;
        else if (angular_travel < 0 && !move.clockwise)
            angular_travel += full_turn;
        // The 72 segments of a circle in proportion to the angle, so 18 for a quarter turn.
        min_segments = std::ceil(min_circle_segments * std::abs(angular_travel) / full_turn);
    }
    const float travel_l = cart[l] - start[l];
    const float flat_mm = radius * std::abs(angular_travel);
    if (!std::isfinite(flat_mm)) {
        buffer_line(cart, feed_mm_s, {});  // beyond single precision: a straight block, as far as Marlin gets
        return;
    }
    if (flat_mm < 0.0001f && travel_l < 0.0001f)
        return;
    // A quarter turn of radius 1 is 1.571 mm: 18 segments would be 0.087 mm each, below the
    // minimum, so there are 15. A circle of radius 40 is 251.3 mm: 251 segments would be just over
    // 1 mm, so there are 252.
    const float nominal_segments = std::max(std::floor(flat_mm / max_arc_segment_mm), min_segments);
    const float nominal_segment_mm = flat_mm / nominal_segments;
    float segments = nominal_segment_mm > max_arc_segment_mm   ? std::ceil(flat_mm / max_arc_segment_mm)
                     : nominal_segment_mm < min_arc_segment_mm ? std::max(1.0f, std::floor(flat_mm / min_arc_segment_mm))
                                                               : nominal_segments;
    segments = std::clamp(segments, 1.0f, most_arc_segments);
    const float segment_mm = flat_mm / segments;
    const auto count = static_cast<std::uint32_t>(segments);

    Hints hints;
    if (count > 1) {
        const float theta_per_segment = angular_travel / segments;
        const float sq_theta = theta_per_segment * theta_per_segment;
        // The first terms of the series for sine and cosine, used to turn the vector by one small
        // step without trigonometric calls; their error adds up, hence the correction below.
        const float sin_t = theta_per_segment - sq_theta * theta_per_segment / 6, cos_t = 1 - 0.5f * sq_theta;
        const float per_segment_l = travel_l / segments;
        Floats raw = start;
        int recalc_count = arc_correction_every;
        const float limiting_accel = std::min(limits_.max_acceleration[p], limits_.max_acceleration[q]);
        // Marlin takes the second axis's acceleration for its speed here.
        const float limiting_speed = std::min(limits_.max_feedrate[p], limits_.max_acceleration[q]);
        const float limiting_speed_sqr = std::min({sq(limiting_speed), limiting_accel * radius, sq(feed_mm_s)});
        float arc_mm_remaining = flat_mm;
        for (std::uint32_t i = 1; i < count; ++i) {
            // The counter reaches 0 at i = 25, 50 and so on; the point is then computed afresh
            // from the original offset, which discards the drift so far.
            if (--recalc_count) {
                // Held in a temporary because the next line still needs the old rvec_b, and this
                // one the old rvec_a.
                const float r_new_y = rvec_a * sin_t + rvec_b * cos_t;
                rvec_a = rvec_a * cos_t - rvec_b * sin_t;
                rvec_b = r_new_y;
            } else {
                recalc_count = arc_correction_every;
                const float ti = static_cast<float>(i) * theta_per_segment;
                const float cos_ti = std::cos(ti), sin_ti = std::sin(ti);
                rvec_a = -offset[0] * cos_ti + offset[1] * sin_ti;
                rvec_b = -offset[0] * sin_ti - offset[1] * cos_ti;
            }
            raw[p] = center_p + rvec_a;
            raw[q] = center_q + rvec_b;
            raw[l] += per_segment_l;
            arc_mm_remaining -= segment_mm;
            // The square of the speed from which the rest of the arc is long enough to brake to
            // rest, v² = 2 * a * s. It lets a segment plan to leave at speed before its successor
            // is queued.
            hints.safe_exit_speed_sqr = std::min(limiting_speed_sqr, 2 * limiting_accel * arc_mm_remaining);
            buffer_line(raw, feed_mm_s, hints);
            // Set after the first segment is queued, because that one meets the move before the
            // arc, not the arc itself.
            hints.curve_radius = radius;
        }
    }
    // Goes to the programmed end rather than a rotated point, so the arc's rounding does not reach
    // the next move. An arc of one segment consists of this line alone.
    buffer_line(cart, feed_mm_s, {});
}

// Planner::recalculate: back from the newest block, then forward, then the
// trapezoids of the blocks whose speeds changed.
void MarlinPlanner::recalculate(float safe_exit_speed_sqr)
{
    // If the newest block is itself the planned one, there is no entry speed left to change, but
    // its trapezoid still has to be made.
    if (previous(head_) != planned_) {
        reverse_pass(safe_exit_speed_sqr);
        forward_pass();
    }
    recalculate_trapezoids(safe_exit_speed_sqr);
}

void MarlinPlanner::reverse_pass(float safe_exit_speed_sqr)
{
    if (planned_ == head_)
        return;
    const Block* following = nullptr;
    // Stops short of planned_, whose entry speed is final. Going backwards, each block finds its
    // successor's entry speed already revised.
    for (unsigned index = previous(head_); index != planned_; index = previous(index)) {
        Block& current = ring_[index];
        const float max_entry = current.max_entry_speed_sqr;
        if (current.entry_speed_sqr != max_entry || (following && following->recalculate)) {
            const float next_entry = following ? following->entry_speed_sqr
                                               : std::max(safe_exit_speed_sqr, sq(minimum_planner_speed));
            // The highest entry from which the block can still slow to the next entry speed:
            // leaving at almost 0 after 1 mm at 500 mm/s² allows about 31.6 mm/s.
            const float new_entry = current.nominal_length
                                        ? max_entry
                                        : std::min(max_entry, next_entry + 2 * current.acceleration * current.millimeters);
            // A block the stepper has taken keeps its speeds. The flag makes
            // recalculate_trapezoids redo this block and, since its exit changes too, the one
            // before.
            if (current.entry_speed_sqr != new_entry && !is_busy(current)) {
                current.recalculate = true;
                current.entry_speed_sqr = new_entry;
            }
        }
        following = &current;
    }
}

void MarlinPlanner::forward_pass()
{
    const Block* before = nullptr;
    for (unsigned index = planned_; index != head_; index = next(index)) {
        Block& current = ring_[index];
        if (before && !is_busy(*before)) {
            if (!before->nominal_length && before->entry_speed_sqr < current.entry_speed_sqr) {
                // The reverse pass looked at braking alone; here the entry is cut to what the
                // block before can reach by accelerating over its whole length.
                const float new_entry = before->entry_speed_sqr + 2 * before->acceleration * before->millimeters;
                if (new_entry < current.entry_speed_sqr && !is_busy(current)) {
                    current.recalculate = true;
                    current.entry_speed_sqr = new_entry;
                    // An entry reached under full acceleration cannot be raised by later blocks,
                    // so planning need not go back beyond it. The same holds below for an entry at
                    // its ceiling.
                    planned_ = index;
                }
            }
            if (current.entry_speed_sqr == current.max_entry_speed_sqr)
                planned_ = index;
        }
        before = &current;
    }
}

void MarlinPlanner::recalculate_trapezoids(float safe_exit_speed_sqr)
{
    Block* block = nullptr;
    float current_entry_speed = 0;
    // Works one block behind the index, because a block's exit speed is the entry speed of its
    // successor.
    for (unsigned index = tail_; index != head_; index = next(index)) {
        Block& following = ring_[index];
        const float next_entry_speed = std::sqrt(following.entry_speed_sqr);
        if (block) {
            // A changed entry speed here is a changed exit speed for the block before, so that one
            // is redone too. Its flag is cleared only after this test has had its turn.
            if (following.recalculate)
                block->recalculate = true;
            if (block->recalculate) {
                if (!is_busy(*block)) {
                    const float inverse_nominal = 1.0f / block->nominal_speed;
                    calculate_trapezoid(*block, current_entry_speed * inverse_nominal, next_entry_speed * inverse_nominal);
                }
                block->recalculate = false;
            }
        }
        block = &following;
        current_entry_speed = next_entry_speed;
    }
    if (block) {
        // The newest block plans to stop, or to the speed its arc allows.
        const float next_entry_speed = std::max(std::sqrt(safe_exit_speed_sqr), minimum_planner_speed);
        // The newest block is redone without looking at its flag: no successor gives its exit
        // speed, so it comes from the argument.
        if (!is_busy(*block)) {
            const float inverse_nominal = 1.0f / block->nominal_speed;
            calculate_trapezoid(*block, current_entry_speed * inverse_nominal, next_entry_speed * inverse_nominal);
        }
        block->recalculate = false;
    }
}

// Planner::calculate_trapezoid_for_block without S-curve.
void MarlinPlanner::calculate_trapezoid(Block& block, float entry_factor, float exit_factor) const
{
    MarlinTrapezoid& t = block.trapezoid;
    // Rates do not fall below 120 steps/s, even for a factor of 0: a nominal rate of 8000 with
    // factors 0.5 and 0 gives 4000 and 120.
    const auto rate = [&](float factor) {
        return whole(std::ceil(double(float(t.nominal_rate) * factor)), minimal_step_rate);
    };
    const std::uint32_t initial_rate = rate(entry_factor), final_rate = rate(exit_factor);
    std::int64_t plateau_steps = t.step_event_count;
    std::uint32_t accelerate_steps = 0, decelerate_steps = 0;
    const auto accel = static_cast<std::int32_t>(std::min<std::uint32_t>(t.acceleration, INT32_MAX));
    if (accel != 0) {
        // Steps to change speed are (v1² - v0²) / 2a: from 2000 to 4000 steps/s at 10000 steps/s²
        // takes 600.
        const float half_inverse_accel = 0.5f / static_cast<float>(accel);
        const float nominal_rate_sq = sq(float(t.nominal_rate));
        const float decelerate_float = half_inverse_accel * (nominal_rate_sq - sq(float(final_rate)));
        float accelerate_float = half_inverse_accel * (nominal_rate_sq - sq(float(initial_rate)));
        accelerate_steps = whole(std::ceil(accelerate_float));
        decelerate_steps = whole(std::floor(decelerate_float));
        plateau_steps -= std::int64_t{accelerate_steps} + decelerate_steps;
        if (plateau_steps < 0) {
            // The block is too short to cruise, so speeding up ends where the two ramps meet. For
            // 1000 steps with ramps of 800 up and 600 down that is (1000 + 800 - 600) / 2 = 600,
            // which leaves 400 for slowing down.
            accelerate_float = std::ceil((float(t.step_event_count) + accelerate_float - decelerate_float) * 0.5f);
            accelerate_steps = std::min(whole(accelerate_float), t.step_event_count);
            decelerate_steps = t.step_event_count - accelerate_steps;
        }
    }
    t.accelerate_until = accelerate_steps;
    // Counted from the block's start; the minimum keeps the unsigned subtraction from wrapping
    // round.
    t.decelerate_after = t.step_event_count - std::min(decelerate_steps, t.step_event_count);
    t.initial_rate = initial_rate;
    t.final_rate = final_rate;
}

// Planner::get_current_block: the stepper takes the oldest block. After the
// ring ran empty it first waits 0.1 s while fewer than 3 blocks are queued;
// the sender fills the ring in no time, so only a wait for the moves (a
// dwell, M400, the end) finds fewer.
void MarlinPlanner::take_next_block()
{
    // Needs a block in the ring. The flag is cleared whether or not the delay applied, so the wait
    // comes once per start from an empty ring.
    if (delay_first_block_) {
        if (moves_planned() < deliver_without_delay)
            clock_.add_seconds(first_block_delay, ring_[tail_].piece);
        delay_first_block_ = false;
    }
    busy_ = true;
    nonbusy_ = next(tail_);
    // A busy block can no longer be replanned, so planned_ must not stay on it.
    if (tail_ == planned_)
        planned_ = nonbusy_;
}

// The stepper runs its block to the end and takes the next at once.
void MarlinPlanner::run_busy_block()
{
    if (!busy_)
        take_next_block();
    const Block& block = ring_[tail_];
    const double start = clock_.now();
    // The profile is final by now, as the planner leaves a busy block alone; its time goes to the
    // piece and move stored in the block, not to the one being read.
    clock_.add_seconds(marlin_block_seconds(block.trapezoid), block.piece);
    clock_.reached(block.move, start, clock_.now());
    tail_ = next(tail_);
    busy_ = false;
    // The next block is taken now, before the sender adds more, so its profile is fixed with the
    // plan as it stood at this moment.
    if (tail_ != head_)
        take_next_block();
}

void MarlinPlanner::run_out()
{
    // Each turn finishes one block, and the blocks run as last planned, the newest slowing to its
    // planned exit speed.
    while (tail_ != head_)
        run_busy_block();
    busy_ = false;
    // With the ring empty the marks must meet at tail_, or the next recalculate would walk over
    // slots that hold finished blocks.
    nonbusy_ = tail_;
    planned_ = tail_;
    clock_.tell_through(moves_);
}

}  // namespace ketrun::gcode
