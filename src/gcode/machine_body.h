// The machine's body: what a run and a reading need to know of the machine
// beyond its firmware. One plain value, read from Ketrun.ini, a `$$` report
// or the command line, and handed to the run and the reader like the
// snapshot; nothing below reads settings itself.
#pragma once

#include <array>
#include <charconv>
#include <optional>
#include <string>

namespace ketrun::gcode {

inline constexpr double default_toolchange_height = 40.0;  // mm

// Grbl's factory steps per millimetre ($100-$102), for an axis a report or
// Ketrun.ini leaves out when it gives the others.
inline constexpr double factory_steps_per_mm = 250;
// Grbl's $1 at this value keeps the motors on and spends no idle delay.
inline constexpr int motors_kept_on = 255;

// What the firmware's planner needs to time the moves. Axes X, Y, Z.
struct MotionSettings {
    std::array<double, 3> max_rate{500, 500, 500};     // mm/min ($110-$112), also the rapid rate
    std::array<double, 3> acceleration{10, 10, 10};    // mm/s² ($120-$122)
    double junction_deviation = 0.010;                 // mm ($11)
    double arc_tolerance = 0.002;                      // mm ($12)
    // The step grid ($100-$102): each target is rounded to whole steps; none:
    // the targets as they are.
    std::optional<std::array<double, 3>> steps_per_mm;
    // The stepper idle delay ($1, whole ms, 0 to 255), spent each time the
    // planner runs empty after moving; none: no delay.
    std::optional<int> idle_delay_ms;
    friend bool operator==(const MotionSettings&, const MotionSettings&) = default;
};

// Klipper's own settings, as printer.cfg gives them: [printer] and
// [gcode_arcs]. Speeds in mm/s.
struct KlipperSettings {
    double max_velocity = 0;                // mm/s, also the speed of a rapid
    double max_accel = 0;                   // mm/s²
    double minimum_cruise_ratio = 0.5;
    double square_corner_velocity = 5;      // mm/s
    std::optional<double> max_z_velocity;   // none: max_velocity
    std::optional<double> max_z_accel;      // none: max_accel
    double arc_resolution = 1.0;            // mm, [gcode_arcs] resolution
    friend bool operator==(const KlipperSettings&, const KlipperSettings&) = default;
};

// Marlin 2's own settings, as M503 reports them (M92, M203, M201, M204,
// M205), in millimetres and seconds; each starts at the value of Marlin's
// own default configuration.
struct MarlinSettings {
    std::array<double, 3> steps_per_mm{80, 80, 400};          // M92
    std::array<double, 3> max_feedrate{300, 300, 5};          // mm/s, M203; the top speed of a rapid
    std::array<double, 3> max_acceleration{3000, 3000, 100};  // mm/s², M201
    double print_acceleration = 3000;                         // mm/s², M204 P: moves with E
    double travel_acceleration = 3000;                        // mm/s², M204 T: moves without E
    double min_segment_time_us = 20000;                       // M205 B: short moves slow to this
    double min_feedrate = 0;                                  // mm/s, M205 S
    double min_travel_feedrate = 0;                           // mm/s, M205 T
    double junction_deviation = 0.013;                        // mm, M205 J
    // A build with classic jerk reports M205 X Y Z (mm/s) instead of J.
    std::optional<std::array<double, 3>> jerk;
    friend bool operator==(const MarlinSettings&, const MarlinSettings&) = default;
};

struct MachineBody {
    double toolchange_height = default_toolchange_height;  // mm above the work's zero, where the tool is changed
    double touch_plate = 0;                                 // mm thick; 0: no plate, the tool is set by hand
    std::optional<MotionSettings> motion;                   // none: the time is the length at the feed
    std::optional<KlipperSettings> klipper;                 // Klipper's own; the time with Klipper's planner
    std::optional<MarlinSettings> marlin;                   // Marlin's own; the time with Marlin's planner
    friend bool operator==(const MachineBody&, const MachineBody&) = default;
};

// Millimetres as a block writes and Ketrun.ini stores them: "40", "12.5",
// whatever the locale, never with an exponent.
inline std::string millimetre_text(double mm)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, mm, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

}  // namespace ketrun::gcode
