// How long Marlin 2's stepper takes to run one planned block
// (Marlin/src/module/stepper.cpp, its trapezoid without S-curve).
//
// The stepper times each step from the rate it computes before it: the
// first step at the block's initial rate; then, up to `accelerate_until`,
// the initial rate plus the acceleration times the time spent so far in the
// block, held to the nominal rate; after `decelerate_after`, the last
// accelerating rate less the acceleration times the time spent slowing
// down, held to the final rate; between them the nominal rate. A rate
// computed before its step lags the real speed: a start from rest (Marlin's
// 120 steps/s floor) takes a whole slow first step, which a smooth
// trapezoid would not.
#pragma once

#include <cstdint>

namespace ketrun::gcode {

// A planned block as the stepper reads it: steps and steps per second.
struct MarlinTrapezoid {
    std::uint32_t step_event_count = 0;
    std::uint32_t accelerate_until = 0;
    std::uint32_t decelerate_after = 0;
    std::uint32_t initial_rate = 0;
    std::uint32_t nominal_rate = 0;
    std::uint32_t final_rate = 0;
    std::uint32_t acceleration = 0;  // steps/s²
};

// The seconds from the block's first step's timer start to its last step,
// which is when the stepper takes the next block. Rates of 0 are taken as 1.
double marlin_block_seconds(const MarlinTrapezoid& block);

}  // namespace ketrun::gcode
