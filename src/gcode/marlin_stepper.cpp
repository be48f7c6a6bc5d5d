#include "gcode/marlin_stepper.h"

#include <algorithm>
#include <cmath>

namespace ketrun::gcode {
namespace {

// Below this many times the acceleration a rate squared changes by more than
// an eighth of itself in one step: such steps are timed one by one (a ramp
// has a handful of them), faster ones in closed form.
constexpr double stepwise_below = 16;

// Each step is timed at the rate computed before it, so over n steps
// v(k+1) = v(k) ± a / v(k): the time is exactly |v(n) − v(0)| / a, and
// v(n)² = v(0)² ± 2an + a²Σ1/v(k)², the sum close to a·ln of the rates' ratio.
double rate_after(double from, double accel, double steps, double sign)
{
    const double plain = from * from + sign * 2 * accel * steps;
    if (plain <= 0)
        return 0;
    const double first = std::sqrt(plain);
    return std::sqrt(std::max(plain + accel * std::log(sign > 0 ? first / from : from / first), 0.0));
}

// The steps from rate `from` to `to` (same sign of change as `sign`).
double steps_between(double from, double to, double accel, double sign)
{
    return sign * (to * to - from * from - sign * accel * std::log(sign > 0 ? to / from : from / to)) / (2 * accel);
}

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
    const auto n = static_cast<double>(steps);
    const double to_nominal = steps_between(next, nominal, accel, 1);
    if (to_nominal >= n) {
        const double reached = rate_after(next, accel, n, 1);
        ramp.seconds += (reached - next) / accel;
        ramp.rate = rate_after(next, accel, n - 1, 1);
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
        const double fast_steps = std::floor(steps_between(rate, stepwise_from, accel, -1));
        const double n = std::min(fast_steps, static_cast<double>(steps));
        const double reached = rate_after(rate, accel, n, -1);
        seconds += (rate - reached) / accel;
        rate = reached;
        steps -= static_cast<std::uint64_t>(n);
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
