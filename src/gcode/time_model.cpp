#include "gcode/time_model.h"

#include "gcode/arc_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace ketrun::gcode {
namespace {

// Grbl's own constants (config.h, planner.h, nuts_bolts.h).
constexpr double least_rate = 1.0 / 60;                 // MINIMUM_FEED_RATE, 1 mm/min, in mm/s
constexpr double straight_junction = 0.999999;          // beyond this cosine a junction is straight or a reversal
constexpr double arc_angle_epsilon = 5e-7;              // ARC_ANGULAR_TRAVEL_EPSILON, radians
constexpr double most_arc_segments = 65535;             // mc_arc counts them in 16 bits
constexpr float dwell_steps_per_second = 20;            // DWELL_TIME_STEP, 50 ms

// What a machine could have; beyond this the arithmetic would overflow.
constexpr double largest_setting = 1e12;
constexpr double least_acceleration = 1e-3;             // mm/s²: Grbl can't move without one
constexpr double least_steps_per_mm = 1e-6;
constexpr double most_steps_per_mm = 1e9;
constexpr double farthest_step = 1e15;                  // steps from zero: the rounding stays exact

constexpr double two_pi = 2 * std::numbers::pi;

// `value` within [low, high]; not a number: `low`.
double in_range(double value, double low, double high) { return value >= low ? std::min(value, high) : low; }


using Vector = std::array<double, 3>;

// The largest share of its own limit any axis takes along `direction`:
// a value along `direction` keeps every axis within its limit when it is at
// most |direction| / this, as Grbl limits the rate and the acceleration of a
// move by its direction. Given the limits' inverses, so it costs no division.
double most_share(const Vector& inverse_limits, const Vector& direction)
{
    return std::max({std::abs(direction[0]) * inverse_limits[0], std::abs(direction[1]) * inverse_limits[1],
                     std::abs(direction[2]) * inverse_limits[2]});
}

// 1 / limit; a limit of 0 (a rate) as the smallest there is, so no axis
// moving gives 0 × ∞.
Vector inverses(const Vector& limits)
{
    Vector inverse{};
    for (std::size_t i = 0; i < 3; ++i)
        inverse[i] = limits[i] > 0 ? 1 / limits[i] : std::numeric_limits<double>::max();
    return inverse;
}

// The square of the fastest speed through the corner from `before` to
// `after` (unit vectors): Grbl's junction deviation, a circle touching both
// moves whose edge passes `deviation` from the corner, taken at the
// acceleration the axes allow towards its centre.
double junction_speed_sqr(const Vector& before, const Vector& after, const Vector& inverse_accelerations, double deviation)
{
    const double cos_theta = -(before[0] * after[0] + before[1] * after[1] + before[2] * after[2]);
    if (cos_theta > straight_junction)
        return 0;  // the move turns back
    if (cos_theta < -straight_junction)
        return std::numeric_limits<double>::infinity();  // straight on
    // Towards the centre is along after - before, whose length is
    // sqrt(2 + 2 cos θ) for unit vectors. The two roots don't wait for each
    // other, and one division ends it.
    const Vector towards_centre{after[0] - before[0], after[1] - before[1], after[2] - before[2]};
    const double norm = std::sqrt(2 * (1 + cos_theta));
    const double sin_half = std::sqrt(0.5 * (1 - cos_theta));
    const double acceleration_share = most_share(inverse_accelerations, towards_centre);
    return std::max(0.0, norm * deviation * sin_half / (acceleration_share * (1 - sin_half)));
}

// Seconds to travel `length` starting at the square root of `entry_sqr` and
// ending at that of `exit_sqr`, never above `nominal`, at `acceleration`:
// the trapezoid or triangle Grbl's stepper code runs.
double block_seconds(double length, double acceleration, double nominal, double entry_sqr, double exit_sqr)
{
    const double top_sqr = nominal * nominal;
    entry_sqr = std::min(entry_sqr, top_sqr);
    exit_sqr = std::min(exit_sqr, top_sqr);
    const double entry = std::sqrt(entry_sqr);
    const double exit = std::sqrt(exit_sqr);
    const double speeding = (top_sqr - entry_sqr) / (2 * acceleration);  // mm to reach the nominal speed
    const double slowing = (top_sqr - exit_sqr) / (2 * acceleration);
    // Differences of squares over sums: no cancellation between near speeds.
    if (speeding + slowing <= length)
        return 2 * speeding / (nominal + entry) + 2 * slowing / (nominal + exit) + (length - speeding - slowing) / nominal;
    const double peak_sqr = (2 * acceleration * length + entry_sqr + exit_sqr) / 2;
    if (peak_sqr <= std::max(entry_sqr, exit_sqr))  // rounding: the ends can't be joined, take the straight ramp
        return entry + exit > 0 ? 2 * length / (entry + exit) : 0;
    const double peak = std::sqrt(peak_sqr);
    return (peak_sqr - entry_sqr) / (acceleration * (peak + entry)) + (peak_sqr - exit_sqr) / (acceleration * (peak + exit));
}

// mc_dwell counts the dwell in steps of 50 ms, in single precision.
double dwell_seconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    if (seconds > 1e30)
        return seconds;
    const float steps = std::ceil(dwell_steps_per_second * static_cast<float>(seconds));
    return static_cast<double>(steps) / dwell_steps_per_second;
}

Vector rates_of(const MotionSettings& settings)
{
    Vector rates{};
    for (std::size_t i = 0; i < 3; ++i)
        rates[i] = in_range(settings.max_rate[i], 0, largest_setting) / 60;
    return rates;
}

}  // namespace

double fastest_rate(const MotionSettings& settings)
{
    const Vector rates = rates_of(settings);
    return std::max(std::hypot(rates[0], rates[1], rates[2]), least_rate) * 60;
}

TimeModel::TimeModel(const MotionSettings& settings, std::size_t planner_blocks, bool spends_idle_delay)
{
    limits_.inverse_rate = inverses(rates_of(settings));
    Vector accelerations{};
    for (std::size_t i = 0; i < 3; ++i)
        accelerations[i] = in_range(settings.acceleration[i], least_acceleration, largest_setting);
    limits_.inverse_acceleration = inverses(accelerations);
    limits_.junction_deviation = in_range(settings.junction_deviation, 0, largest_setting);
    limits_.arc_tolerance = in_range(settings.arc_tolerance, 0, largest_setting);
    limits_.on_grid = settings.steps_per_mm.has_value();
    for (std::size_t i = 0; i < 3; ++i) {
        const double steps = limits_.on_grid ? (*settings.steps_per_mm)[i] : 1;
        limits_.steps_per_mm[i] = static_cast<float>(in_range(steps, least_steps_per_mm, most_steps_per_mm));
        limits_.mm_per_step[i] = 1 / static_cast<double>(limits_.steps_per_mm[i]);
    }
    // $1 is a byte of milliseconds; at its largest the motors stay on and nothing is spent.
    const int idle_ms = spends_idle_delay ? settings.idle_delay_ms.value_or(0) : 0;
    limits_.idle_delay = idle_ms > 0 && idle_ms < motors_kept_on ? idle_ms / 1000.0 : 0;
    // Grbl's ring always keeps one slot free.
    capacity_ = std::clamp<std::size_t>(planner_blocks, 2, std::size_t{1} << 16) - 1;
    blocks_.resize(std::bit_ceil(capacity_));
    mask_ = blocks_.size() - 1;
}

void TimeModel::set_listener(TimeListener listener) { clock_.set_listener(std::move(listener)); }

void TimeModel::move(const Move& move)
{
    if (move.new_path) {
        // Its start is unknown: it counts no time, and what follows starts from rest.
        stop(moves_);
    } else if (move.kind == MoveKind::arc) {
        add_arc(move);
    } else if (move.kind == MoveKind::probe) {
        wait_for_moves(moves_);
        add_line(move.start, move.end, move.inverse_time ? Rate::inverse_time : Rate::feed, move.feed, move);
        wait_for_moves(moves_ + 1);
        spend_idle_delay();  // Grbl resets its stepper after a probe: the motors go idle once more
    } else {
        const Rate rate = move.kind == MoveKind::rapid ? Rate::rapid : move.inverse_time ? Rate::inverse_time : Rate::feed;
        add_line(move.start, move.end, rate, move.feed, move);
    }
    ++moves_;
}

void TimeModel::dwell(double seconds, Source source)
{
    wait_for_moves(moves_);
    clock_.add_seconds(dwell_seconds(seconds), source.piece);
}

void TimeModel::tool_change(Source) { wait_for_moves(moves_); }
void TimeModel::program_end(Source) { wait_for_moves(moves_); }
void TimeModel::spindle(Spindle, double, Source) { wait_for_moves(moves_); }
void TimeModel::synchronize(Source) { wait_for_moves(moves_); }

void TimeModel::pause(Source)
{
    clock_.count_pause();
    wait_for_moves(moves_);
}

TimeResult TimeModel::finish()
{
    wait_for_moves(moves_);
    return clock_.take_result();
}

// plan_buffer_line: a straight block from `from` to `to`, its limits taken
// along its direction, its entry limited by the corner with the one before.
void TimeModel::add_line(const Point& from, const Point& to, Rate rate, double feed, const Move& move)
{
    Vector delta{to.x - from.x, to.y - from.y, to.z - from.z};
    if (limits_.on_grid && !grid_travel(from, to, delta))
        return;  // Grbl drops a block without steps
    double length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
    if (!(length > 0) || !std::isfinite(length))  // the squares overflowed or vanished
        length = std::hypot(delta[0], delta[1], delta[2]);
    if (!(length > 0) || !std::isfinite(length))
        return;  // Grbl drops a block without steps
    const double inverse_length = 1 / length;
    const Vector unit{delta[0] * inverse_length, delta[1] * inverse_length, delta[2] * inverse_length};
    Block block;
    block.length = length;
    // Kept in range where the shares under- or overflow in extreme moves.
    block.acceleration = in_range(length / most_share(limits_.inverse_acceleration, delta), least_acceleration,
                                  largest_setting);
    const double rapid_rate = in_range(length / most_share(limits_.inverse_rate, delta), 0, largest_setting);
    double nominal = rapid_rate;
    if (rate != Rate::rapid) {
        const double programmed = (rate == Rate::inverse_time ? feed * length : feed) / 60;
        nominal = programmed > 0 ? std::min(programmed, rapid_rate) : 0;
    }
    block.nominal = std::max(nominal, least_rate);
    if (first_ != end_) {  // an empty planner starts from rest
        const double slower = std::min(block.nominal, previous_nominal_);
        block.max_entry_sqr = std::min(slower * slower, junction_speed_sqr(previous_direction_, unit, limits_.inverse_acceleration,
                                                                           limits_.junction_deviation));
    }
    block.move = moves_;
    block.piece = move.source.piece;
    previous_direction_ = unit;
    previous_nominal_ = block.nominal;
    at(end_++) = block;
    plan();
    if (end_ - first_ == capacity_)
        execute_first();
}

// The travel from `from` to `to` on the step grid, as plan_buffer_line takes
// it from the steps; false when no axis takes a step. The grid's zero is the
// program's: the work's zero is set where the tool stands, on a whole step.
bool TimeModel::grid_travel(const Point& from, const Point& to, Vector& travel)
{
    if (!(from == grid_point_))  // not where the last block ended (a new start)
        grid_steps_ = steps_of(from);
    const Steps target = steps_of(to);
    grid_point_ = to;
    if (target == grid_steps_)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        travel[i] = static_cast<double>(target[i] - grid_steps_[i]) * limits_.mm_per_step[i];
    grid_steps_ = target;
    return true;
}

// lround(target * steps_per_mm) in Grbl's single precision: halves away from zero.
TimeModel::Steps TimeModel::steps_of(const Point& p) const
{
    Steps steps{};
    for (int axis = 0; axis < 3; ++axis) {
        const float product = static_cast<float>(coord(p, axis)) * limits_.steps_per_mm[static_cast<std::size_t>(axis)];
        const double value = in_range(static_cast<double>(product), -farthest_step, farthest_step);
        steps[static_cast<std::size_t>(axis)] = static_cast<std::int64_t>(value + (value < 0 ? -0.5 : 0.5));
    }
    return steps;
}

// mc_arc: the arc cut into segments whose chords stay within the arc
// tolerance, their count as Grbl computes it.
void TimeModel::add_arc(const Move& move)
{
    const auto [a, b, normal] = plane_frame(move.plane);
    const double ra = coord(move.start, a) - coord(move.centre, a);
    const double rb = coord(move.start, b) - coord(move.centre, b);
    const double ta = coord(move.end, a) - coord(move.centre, a);
    const double tb = coord(move.end, b) - coord(move.centre, b);
    double travel = std::atan2(ra * tb - rb * ta, ra * ta + rb * tb);
    if (move.clockwise && travel >= -arc_angle_epsilon)
        travel -= two_pi;
    else if (!move.clockwise && travel <= arc_angle_epsilon)
        travel += two_pi;
    travel += (move.clockwise ? -two_pi : two_pi) * move.turns;
    const double radius = std::hypot(ra, rb);
    const double tolerance = limits_.arc_tolerance;
    const double count = std::floor(std::abs(0.5 * travel * radius) / std::sqrt(tolerance * (2 * radius - tolerance)));
    const auto segments = static_cast<std::uint32_t>(count >= 1 ? std::min(count, most_arc_segments) : 0);

    // Under G93 Grbl multiplies the feed by the count and runs the segments
    // as a feed in mm/min.
    Rate rate = move.inverse_time ? Rate::inverse_time : Rate::feed;
    double feed = move.feed;
    if (segments > 0 && move.inverse_time) {
        rate = Rate::feed;
        feed *= segments;
    }
    Point from = move.start;
    if (segments > 1)
        from = add_arc_segments(move, segments, travel, rate, feed);
    add_line(from, move.end, rate, feed, move);
}

// All but the last of the segments: returns where the last one starts.
Point TimeModel::add_arc_segments(const Move& move, std::uint32_t segments, double travel, Rate rate, double feed)
{
    const auto [a, b, normal] = plane_frame(move.plane);
    const double ra = coord(move.start, a) - coord(move.centre, a);
    const double rb = coord(move.start, b) - coord(move.centre, b);
    const double step = travel / segments;
    const double cos_step = std::cos(step), sin_step = std::sin(step);
    const double rise = (coord(move.end, normal) - coord(move.start, normal)) / segments;
    double va = ra, vb = rb;
    Point from = move.start;
    for (std::uint32_t i = 1; i < segments; ++i) {
        if (i % 16 == 0) {  // turned afresh now and then, so rounding can't build up
            va = ra * std::cos(i * step) - rb * std::sin(i * step);
            vb = ra * std::sin(i * step) + rb * std::cos(i * step);
        } else {
            const double turned = va * cos_step - vb * sin_step;
            vb = va * sin_step + vb * cos_step;
            va = turned;
        }
        Point to = move.start;
        coord(to, a) = coord(move.centre, a) + va;
        coord(to, b) = coord(move.centre, b) + vb;
        coord(to, normal) = coord(move.start, normal) + rise * i;
        add_line(from, to, rate, feed, move);
        from = to;
    }
    return from;
}

// planner_recalculate: backward from the newest block, planned to stop, then
// forward, from the first block whose plan can still change. Blocks before
// `planned_` are already as fast as they can be: they either accelerate all
// the way from the executing block or meet their junction's limit.
void TimeModel::plan()
{
    const std::uint64_t newest = end_ - 1;
    if (newest == planned_)
        return;  // alone in the planner: it starts from rest and stops
    Block& last = at(newest);
    last.entry_sqr = std::min(last.max_entry_sqr, 2 * last.acceleration * last.length);
    for (std::uint64_t i = newest - 1; i > planned_; --i) {
        Block& block = at(i);
        if (block.entry_sqr != block.max_entry_sqr)
            block.entry_sqr = std::min(block.max_entry_sqr, at(i + 1).entry_sqr + 2 * block.acceleration * block.length);
    }
    for (std::uint64_t i = planned_; i < newest; ++i) {
        const Block& block = at(i);
        Block& next = at(i + 1);
        if (block.entry_sqr < next.entry_sqr) {
            const double reachable = block.entry_sqr + 2 * block.acceleration * block.length;
            if (reachable < next.entry_sqr) {
                next.entry_sqr = reachable;
                planned_ = i + 1;
            }
        }
        if (next.entry_sqr == next.max_entry_sqr)
            planned_ = i + 1;
    }
}

// The executing block runs to its end at the entry planned for the next; no
// new block arrives before it ends, the buffer being full.
void TimeModel::execute_first()
{
    const Block& block = at(first_);
    const double exit_sqr = first_ + 1 < end_ ? at(first_ + 1).entry_sqr : 0;
    const double start = clock_.now();
    clock_.add_seconds(block_seconds(block.length, block.acceleration, block.nominal, block.entry_sqr, exit_sqr),
                       block.piece);
    moved_ = true;
    last_piece_ = block.piece;
    clock_.reached(block.move, start, clock_.now());
    if (planned_ == first_)
        ++planned_;
    ++first_;
}

// Every block held runs out, the last one to a stop; `moves_done` moves are
// then complete.
void TimeModel::stop(std::uint64_t moves_done)
{
    while (first_ != end_)
        execute_first();
    clock_.tell_through(moves_done);
}

// protocol_buffer_synchronize: the blocks run out, and the stepper that ran
// them goes idle.
void TimeModel::wait_for_moves(std::uint64_t moves_done)
{
    while (first_ != end_)
        execute_first();
    if (moved_)
        spend_idle_delay();
    stop(moves_done);
}

// st_go_idle holds the motors $1 ms before it lets the program go on.
void TimeModel::spend_idle_delay()
{
    clock_.add_seconds(limits_.idle_delay, last_piece_);
    moved_ = false;
}

}  // namespace ketrun::gcode
