#include "gcode/marlin_stepper.h"

#include <algorithm>
#include <cmath>

namespace ketrun::gcode {
namespace {

// Below this many times the acceleration, a rate squared changes by more
// than a hundredth of itself in one step: such steps are timed one by one,
// faster ones in closed form (their rates follow v² = v0² + 2an closely).
constexpr double stepwise_below = 100;

struct Ramp {
    double seconds = 0;
    double rate = 0;  // the rate the ramp's last step ran at
};

// `steps` accelerating steps from the rate `next` (the one the next step is
// computed at, not yet held to the nominal rate).
Ramp speed_up(double next, double accel, double nominal, std::uint64_t steps)
{
    Ramp ramp{0, std::min(next, nominal)};
    while (steps > 0 && next < nominal && next * next < stepwise_below * accel) {
        ramp.rate = next;
        ramp.seconds += 1 / next;
        next += accel / next;
        --steps;
    }
    if (steps == 0)
        return ramp;
    if (next >= nominal) {
        ramp.rate = nominal;
        ramp.seconds += static_cast<double>(steps) / nominal;
        return ramp;
    }
    const double to_nominal = (nominal * nominal - next * next) / (2 * accel);
    const auto n = static_cast<double>(steps);
    if (to_nominal >= n) {
        ramp.seconds += (std::sqrt(next * next + 2 * accel * n) - next) / accel;
        ramp.rate = std::sqrt(next * next + 2 * accel * (n - 1));
        return ramp;
    }
    ramp.seconds += (nominal - next) / accel + (n - to_nominal) / nominal;
    ramp.rate = nominal;
    return ramp;
}

// `steps` slowing steps from the rate `from`, held to `final_rate`.
double slow_down(double from, double accel, double final_rate, std::uint64_t steps)
{
    double seconds = 0;
    double rate = from;
    const double stepwise_from = std::max(final_rate, std::sqrt(stepwise_below * accel));
    if (rate > stepwise_from && steps > 0) {
        const double fast_steps = std::floor((rate * rate - stepwise_from * stepwise_from) / (2 * accel));
        const auto n = static_cast<std::uint64_t>(std::min(fast_steps, static_cast<double>(steps)));
        const double reached = std::sqrt(std::max(rate * rate - 2 * accel * static_cast<double>(n), 0.0));
        seconds += (rate - reached) / accel;
        rate = reached;
        steps -= n;
    }
    while (steps > 0 && rate > final_rate) {
        seconds += 1 / rate;
        rate -= accel / rate;
        --steps;
    }
    return seconds + static_cast<double>(steps) / final_rate;
}

}  // namespace

double marlin_block_seconds(const MarlinTrapezoid& b)
{
    if (b.step_event_count == 0)
        return 0;
    const double initial = std::max<std::uint32_t>(b.initial_rate, 1);
    const double nominal = std::max<std::uint32_t>(b.nominal_rate, 1);
    const double final_rate = std::max<std::uint32_t>(b.final_rate, 1);
    const double accel = b.acceleration;
    const std::uint64_t last = b.step_event_count - 1;  // steps timed after the first
    const std::uint64_t accelerating = std::min<std::uint64_t>(b.accelerate_until, last);
    const std::uint64_t cruise_end = std::max<std::uint64_t>(std::min<std::uint64_t>(b.decelerate_after, last), accelerating);
    const std::uint64_t cruising = cruise_end - accelerating;
    const std::uint64_t slowing = last - cruise_end;

    double seconds = 1 / initial;  // the first step, at the initial rate
    Ramp ramp{0, initial};
    if (accelerating > 0 && accel > 0)
        ramp = speed_up(initial + accel * seconds, accel, nominal, accelerating);
    else if (accelerating > 0)
        ramp = {static_cast<double>(accelerating) / std::min(initial, nominal), std::min(initial, nominal)};
    seconds += ramp.seconds + static_cast<double>(cruising) / nominal;
    if (slowing > 0)
        seconds += accel > 0 ? slow_down(ramp.rate, accel, final_rate, slowing)
                             : static_cast<double>(slowing) / std::max(final_rate, ramp.rate);
    return seconds;
}

}  // namespace ketrun::gcode
