#include "gcode/klipper_planner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ketrun::gcode {
namespace {

constexpr double largest_setting = 1e12;
constexpr double least_speed = 1e-6;        // mm/s: no move stands still for ever
constexpr double least_length = 1e-9;       // toolhead.Move: shorter moves have no kinematic part
constexpr double no_junction_limit = 999999999.9;  // next_junction_v2 unless a command limits it
// Chords of one arc at most: a 13 m arc at Klipper's 0.1 mm resolution;
// beyond it an arc is cut coarser, which keeps a hostile arc quick.
constexpr double most_arc_segments = 131072;
// Moves held in the queue at most: Klipper's own queue is bounded only by the
// flush time; this bounds it for moves that never let it flush.
constexpr std::size_t most_queued = std::size_t{1} << 15;

double in_range(double value, double low, double high) { return value >= low ? std::min(value, high) : low; }


// The axes gcode_arcs.py takes for a plane: the two of the plane, then the
// helical one. G18 is X then Z, as Klipper has it.
struct ArcAxes {
    int alpha, beta, helical;
};

ArcAxes arc_axes(Plane plane)
{
    switch (plane) {
    case Plane::zx: return {0, 2, 1};
    case Plane::yz: return {1, 2, 0};
    default: return {0, 1, 2};
    }
}

}  // namespace

double klipper_junction_deviation(const KlipperSettings& s)
{
    return s.square_corner_velocity * s.square_corner_velocity * (std::numbers::sqrt2 - 1) / s.max_accel;
}

KlipperPlanner::KlipperPlanner(const KlipperSettings& settings)
{
    KlipperSettings s = settings;
    s.max_velocity = in_range(s.max_velocity, least_speed, largest_setting);
    s.max_accel = in_range(s.max_accel, least_speed, largest_setting);
    s.square_corner_velocity = in_range(s.square_corner_velocity, 0, largest_setting);
    const double cruise_ratio = in_range(s.minimum_cruise_ratio, 0, 1 - 1e-9);
    limits_.max_velocity = s.max_velocity;
    limits_.max_accel = s.max_accel;
    limits_.max_z_velocity = in_range(s.max_z_velocity.value_or(s.max_velocity), least_speed, s.max_velocity);
    limits_.max_z_accel = in_range(s.max_z_accel.value_or(s.max_accel), least_speed, s.max_accel);
    limits_.junction_deviation = klipper_junction_deviation(s);
    limits_.mcr_pseudo_accel = s.max_accel * (1 - cruise_ratio);
    limits_.arc_resolution = in_range(s.arc_resolution, 1e-6, largest_setting);
}

void KlipperPlanner::move(const Move& move)
{
    if (move.new_path) {
        flush_all();  // homing: the start is unknown, and it takes no time here
    } else {
        double speed = limits_.max_velocity;  // a rapid: its F is the top speed
        if (move.kind != MoveKind::rapid)
            speed = move.feed / 60;
        if (move.kind == MoveKind::arc)
            add_arc(move, speed);
        else
            add_segment(move.start, move.end, speed, move);
    }
    ++moves_;
}

void KlipperPlanner::dwell(double seconds, Source source)
{
    flush_all();
    clock_.add_seconds(seconds, source.piece);
}

void KlipperPlanner::pause(Source)
{
    clock_.count_pause();
    flush_all();
}

void KlipperPlanner::synchronize(Source) { flush_all(); }

TimeResult KlipperPlanner::finish()
{
    flush_all();
    return clock_.take_result();
}

// toolhead.Move, with cartesian.py's limits for a move with Z, then
// LookAheadQueue.add_move.
void KlipperPlanner::add_segment(const Point& from, const Point& to, double speed, const Move& move)
{
    const std::array<double, 3> d{to.x - from.x, to.y - from.y, to.z - from.z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length >= least_length) || !std::isfinite(length))
        return;  // no kinematic move: Klipper skips it
    Segment s;
    s.length = length;
    for (std::size_t i = 0; i < 3; ++i)
        s.unit[i] = d[i] / length;
    double velocity = in_range(std::min(speed, limits_.max_velocity), least_speed, largest_setting);
    s.accel = limits_.max_accel;
    if (d[2] != 0) {
        const double z_ratio = length / std::abs(d[2]);
        velocity = std::min(velocity, limits_.max_z_velocity * z_ratio);
        s.accel = std::min(s.accel, limits_.max_z_accel * z_ratio);
    }
    s.max_cruise_v2 = velocity * velocity;
    s.min_move_t = length / velocity;
    s.delta_v2 = 2 * length * s.accel;
    s.mcr_delta_v2 = std::min(2 * length * limits_.mcr_pseudo_accel, s.delta_v2);
    s.move = moves_;
    s.piece = move.source.piece;

    queue_.push_back(s);
    if (queue_.size() == 1)
        return;  // the first of the queue starts from rest
    calc_junction(queue_.back(), queue_[queue_.size() - 2]);
    junction_flush_ -= s.min_move_t;
    if (junction_flush_ <= 0 || queue_.size() >= most_queued)
        flush(true);
}

// Move.calc_junction: the corner's speed from the junction deviation and
// the centripetal limit of both moves, and the minimum cruise ratio's start.
void KlipperPlanner::calc_junction(Segment& s, const Segment& previous) const
{
    double max_start_v2 = std::min({s.max_cruise_v2, previous.max_cruise_v2, no_junction_limit,
                                    previous.max_start_v2 + previous.delta_v2});
    const double cos_theta =
        -(s.unit[0] * previous.unit[0] + s.unit[1] * previous.unit[1] + s.unit[2] * previous.unit[2]);
    const double sin_half = std::sqrt(std::max(0.5 * (1 - cos_theta), 0.0));
    const double cos_half = std::sqrt(std::max(0.5 * (1 + cos_theta), 0.0));
    const double one_minus_sin_half = 1 - sin_half;
    if (one_minus_sin_half > 0 && cos_half > 0) {
        const double r_jd = sin_half / one_minus_sin_half;
        const double quarter_tan_half = 0.25 * sin_half / cos_half;
        max_start_v2 = std::min({max_start_v2, r_jd * limits_.junction_deviation * s.accel,
                                 r_jd * limits_.junction_deviation * previous.accel, s.delta_v2 * quarter_tan_half,
                                 previous.delta_v2 * quarter_tan_half});
    }
    s.max_start_v2 = max_start_v2;
    s.max_mcr_start_v2 = std::min(max_start_v2, previous.max_mcr_start_v2 + previous.mcr_delta_v2);
}

// LookAheadQueue.flush: backward from the last move, planned to stop, then
// forward. Lazily, only the moves before the last two peaks go, as later
// moves can't change them.
void KlipperPlanner::flush(bool lazy)
{
    junction_flush_ = klipper_lookahead_flush_time;
    const std::size_t n = queue_.size();
    bool update_flush_count = lazy;
    std::size_t flush_count = n;
    double next_start_v2 = 0, next_mcr_start_v2 = 0, peak_cruise_v2 = 0;
    std::size_t pending_cruise = 0;
    junctions_.resize(n);
    for (std::size_t i = n; i-- > 0;) {
        const Segment& s = queue_[i];
        const double reachable_start_v2 = next_start_v2 + s.delta_v2;
        const double start_v2 = std::min(s.max_start_v2, reachable_start_v2);
        double cruise_v2 = -1;
        ++pending_cruise;
        const double reach_mcr_start_v2 = next_mcr_start_v2 + s.mcr_delta_v2;
        const double mcr_start_v2 = std::min(s.max_mcr_start_v2, reach_mcr_start_v2);
        if (mcr_start_v2 < reach_mcr_start_v2) {
            // The move may speed up: it both speeds up and slows down, or a
            // move that only speeds up is followed by one that only slows.
            if (mcr_start_v2 + s.mcr_delta_v2 > next_mcr_start_v2 || pending_cruise > 1) {
                if (update_flush_count && peak_cruise_v2 != 0) {
                    flush_count = i + pending_cruise;
                    update_flush_count = false;
                }
                peak_cruise_v2 = (mcr_start_v2 + reach_mcr_start_v2) * 0.5;
            }
            cruise_v2 = std::min({(start_v2 + reachable_start_v2) * 0.5, s.max_cruise_v2, peak_cruise_v2});
            pending_cruise = 0;
        }
        junctions_[i] = {start_v2, cruise_v2, next_start_v2};
        next_start_v2 = start_v2;
        next_mcr_start_v2 = mcr_start_v2;
    }
    const bool forced = update_flush_count && queue_.size() >= most_queued;
    if (forced)
        flush_count = n / 2;  // no peak to flush up to: the older half goes as planned
    else if (update_flush_count || flush_count == 0)
        return;
    double previous_cruise_v2 = carried_cruise_v2_;
    for (std::size_t i = 0; i < flush_count; ++i) {
        Junction j = junctions_[i];
        if (j.cruise_v2 < 0)  // it can't speed up: the cruise of the move before
            j.cruise_v2 = std::min(previous_cruise_v2, j.start_v2);
        run(queue_[i], {std::min(j.start_v2, j.cruise_v2), j.cruise_v2, std::min(j.end_v2, j.cruise_v2)});
        previous_cruise_v2 = j.cruise_v2;
    }
    // The moves left after a forced flush go on from the cruise reached.
    carried_cruise_v2_ = forced ? previous_cruise_v2 : 0;
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(flush_count));
}

// ToolHead._flush_lookahead: every move runs out, the last to a stop.
void KlipperPlanner::flush_all()
{
    if (!queue_.empty())
        flush(false);
    junction_flush_ = klipper_buffer_time_high;
    clock_.tell_through(moves_);
}

// Move.set_junction: the time of a trapezoid from start to cruise to end.
void KlipperPlanner::run(const Segment& s, const Junction& j)
{
    const double half_inverse_accel = 0.5 / s.accel;
    const double accel_d = (j.cruise_v2 - j.start_v2) * half_inverse_accel;
    const double decel_d = (j.cruise_v2 - j.end_v2) * half_inverse_accel;
    const double cruise_d = s.length - accel_d - decel_d;
    const double start_v = std::sqrt(j.start_v2), cruise_v = std::sqrt(j.cruise_v2), end_v = std::sqrt(j.end_v2);
    double seconds = s.length / least_speed;  // a cruise of no speed (only in settings no machine has)
    if (cruise_v > 0)
        seconds = accel_d / ((start_v + cruise_v) * 0.5) + cruise_d / cruise_v + decel_d / ((end_v + cruise_v) * 0.5);
    const double start = clock_.now();
    clock_.add_seconds(std::min(seconds, largest_setting), s.piece);
    clock_.reached(s.move, start, clock_.now());
}

// gcode_arcs.py planArc: the arc as straight G1 moves of about the
// resolution, the last one to the target.
void KlipperPlanner::add_arc(const Move& move, double speed)
{
    const auto [alpha, beta, helical] = arc_axes(move.plane);
    const double offset_p = coord(move.centre, alpha) - coord(move.start, alpha);
    const double offset_q = coord(move.centre, beta) - coord(move.start, beta);
    double r_p = -offset_p, r_q = -offset_q;
    const double centre_p = coord(move.start, alpha) - r_p, centre_q = coord(move.start, beta) - r_q;
    const double rt_alpha = coord(move.end, alpha) - centre_p, rt_beta = coord(move.end, beta) - centre_q;
    double angular_travel = std::atan2(r_p * rt_beta - r_q * rt_alpha, r_p * rt_alpha + r_q * rt_beta);
    if (angular_travel < 0)
        angular_travel += 2 * std::numbers::pi;
    if (move.clockwise)
        angular_travel -= 2 * std::numbers::pi;
    if (angular_travel == 0 && coord(move.start, alpha) == coord(move.end, alpha) &&
        coord(move.start, beta) == coord(move.end, beta))
        angular_travel = 2 * std::numbers::pi;
    const double linear_travel = coord(move.end, helical) - coord(move.start, helical);
    const double flat_mm = std::hypot(r_p, r_q) * angular_travel;
    const double travel = linear_travel != 0 ? std::hypot(flat_mm, linear_travel) : std::abs(flat_mm);
    const double segments = std::clamp(std::floor(travel / limits_.arc_resolution), 1.0, most_arc_segments);
    const double theta_per_segment = angular_travel / segments;
    const double linear_per_segment = linear_travel / segments;
    Point from = move.start;
    const auto count = static_cast<std::uint32_t>(segments);
    for (std::uint32_t i = 1; i < count; ++i) {
        const double theta = i * theta_per_segment;
        const double cos_t = std::cos(theta), sin_t = std::sin(theta);
        r_p = -offset_p * cos_t + offset_q * sin_t;
        r_q = -offset_p * sin_t - offset_q * cos_t;
        Point to;
        coord(to, alpha) = centre_p + r_p;
        coord(to, beta) = centre_q + r_q;
        coord(to, helical) = coord(move.start, helical) + i * linear_per_segment;
        add_segment(from, to, speed, move);
        from = to;
    }
    add_segment(from, move.end, speed, move);
}

}  // namespace ketrun::gcode
