// How QCOMPARE shows a machine's body when two differ.
#pragma once

#include "gcode/machine_body.h"

#include <QtTest>

#include <string>

namespace ketrun::gcode {

// QtTest finds this by argument-dependent lookup, so it has to stay in MachineBody's own
// namespace. The text names the parts that are absent or leaves them out, so that a missing value
// never reads like a zero.
inline char* toString(const MachineBody& body)
{
    // millimetre_text() is used here as the number format for all the doubles, even those that
    // aren't lengths, such as the cruise ratio.
    std::string text =
        "height " + millimetre_text(body.toolchange_height) + ", plate " + millimetre_text(body.touch_plate);
    if (body.motion) {
        const MotionSettings& m = *body.motion;
        text += ", rates";
        for (double rate : m.max_rate)
            text += " " + millimetre_text(rate);
        text += ", accelerations";
        for (double acceleration : m.acceleration)
            text += " " + millimetre_text(acceleration);
        text += ", junction deviation " + millimetre_text(m.junction_deviation) + ", arc tolerance " +
                millimetre_text(m.arc_tolerance);
        if (m.steps_per_mm) {
            text += ", steps per mm";
            for (double steps : *m.steps_per_mm)
                text += " " + millimetre_text(steps);
        }
        if (m.idle_delay_ms)
            text += ", idle delay " + std::to_string(*m.idle_delay_ms) + " ms";
    } else {
        text += ", no motion settings";
    }
    if (body.klipper) {
        const KlipperSettings& k = *body.klipper;
        // An unset Z limit prints as "-", which keeps it apart from a limit of 0.
        const auto optional = [](const std::optional<double>& v) { return v ? millimetre_text(*v) : std::string("-"); };
        text += ", Klipper " + millimetre_text(k.max_velocity) + " mm/s " + millimetre_text(k.max_accel) +
                " mm/s², cruise ratio " + millimetre_text(k.minimum_cruise_ratio) + ", corner " +
                millimetre_text(k.square_corner_velocity) + " mm/s, Z " + optional(k.max_z_velocity) + " mm/s " +
                optional(k.max_z_accel) + " mm/s², resolution " + millimetre_text(k.arc_resolution);
    }
    // A copy on the heap, because the std::string dies on return; QtTest takes ownership and frees
    // it with delete[].
    return qstrdup(text.c_str());
}

}  // namespace ketrun::gcode
