// How long a job takes on a machine running Klipper: its host's look-ahead
// (klippy/toolhead.py) run on the moves as Klipper makes them.
//
// Klipper plans trapezoids over a queue of moves. A corner's speed is the
// least of a junction deviation taken from square_corner_velocity and a
// centripetal limit (the circle may not touch a move beyond its middle);
// minimum_cruise_ratio keeps a short move from speeding up only to slow down
// at once, by planning its peak with a lower "pseudo" acceleration. The queue
// is flushed lazily once enough move time is queued, up to the last point no
// later move can change, and whole, to a stop, where a command waits for the
// moves (G4, M400, the pause) and at the end. Arcs are cut into segments of
// the [gcode_arcs] resolution (klippy/extras/gcode_arcs.py); a move with Z
// is held to max_z_velocity and max_z_accel along its direction
// (klippy/kinematics/cartesian.py). A rapid moves at max_velocity: the
// fitting for Klipper gives each G0 that speed as its F.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/planner_model.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace ketrun::gcode {

// Klipper's constants (klippy/toolhead.py).
inline constexpr double klipper_lookahead_flush_time = 0.150;  // LOOKAHEAD_FLUSH_TIME, s
inline constexpr double klipper_buffer_time_high = 1.0;        // BUFFER_TIME_HIGH, s

// The junction deviation Klipper derives from square_corner_velocity, mm.
double klipper_junction_deviation(const KlipperSettings& settings);

class KlipperPlanner : public PlannerModel {
public:
    // Settings no machine could have are brought into range, so any input
    // gives a finite time.
    explicit KlipperPlanner(const KlipperSettings& settings);

    void set_listener(TimeListener listener) override { clock_.set_listener(std::move(listener)); }

    void move(const Move& move) override;
    void dwell(double seconds, Source source) override;
    void pause(Source source) override;
    void synchronize(Source source) override;
    // Stock Klipper has no M3/M5, M6 or M2: nothing waits for the moves there.

    TimeResult finish() override;

private:
    // One straight move as toolhead.Move holds it; speeds squared in mm²/s².
    struct Segment {
        double length = 0;
        std::array<double, 3> unit{};
        double accel = 0;
        double max_cruise_v2 = 0;
        double min_move_t = 0;
        double delta_v2 = 0;
        double mcr_delta_v2 = 0;
        double max_start_v2 = 0;
        double max_mcr_start_v2 = 0;
        std::uint64_t move = 0;
        std::uint32_t piece = 0;
    };
    // What the backward pass finds for a move: -1 for a cruise not yet known.
    struct Junction {
        double start_v2, cruise_v2, end_v2;
    };

    void add_segment(const Point& from, const Point& to, double speed, const Move& move);
    void add_arc(const Move& move, double speed);
    void calc_junction(Segment& segment, const Segment& previous) const;
    void flush(bool lazy);
    void flush_all();
    void run(const Segment& segment, const Junction& junction);

    struct Limits {
        double max_velocity, max_accel, max_z_velocity, max_z_accel;
        double junction_deviation, mcr_pseudo_accel, arc_resolution;
    } limits_;
    std::deque<Segment> queue_;
    std::vector<Junction> junctions_;  // reused by each flush
    double junction_flush_ = klipper_buffer_time_high;
    double carried_cruise_v2_ = 0;     // the cruise before the queue, after a forced flush
    MoveClock clock_;
    std::uint64_t moves_ = 0;
};

}  // namespace ketrun::gcode
