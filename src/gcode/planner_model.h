// A model of a firmware's planner: a consumer of moves that times them as
// the firmware plans them, in one pass. Each firmware's planner is its own
// model behind this one interface, chosen by the machine profile and fed the
// firmware's own settings.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/move.h"
#include "gcode/move_clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ketrun::gcode {

class PlannerModel : public MoveSink {
public:
    // Told when each move starts and ends.
    virtual void set_listener(TimeListener listener) = 0;
    // Runs out the moves still held and gives the times.
    virtual TimeResult finish() = 0;
};

// The planner a firmware runs. `approximate`: none of its own is modelled,
// Grbl 1.1's stands in.
enum class Planner : std::uint8_t { approximate, grbl, grblhal, klipper, marlin };

// How the job's time is found: with the machine's motion settings, a model
// of its firmware's planner; without, the length at the feed.
struct Timing {
    Planner planner = Planner::grbl;
    MotionSettings settings;   // the Grbl family's, and the approximate model's
    KlipperSettings klipper;   // Planner::klipper
    MarlinSettings marlin;     // Planner::marlin
    std::string model;         // its name: "grbl-1.1", "grblhal", "klipper", "marlin", "grbl-1.1-approximate"
};

// The timing for a firmware whose planner is `planner`, given the machine's
// body: its own planner where the body has the settings in the firmware's
// own form, else Grbl's with the Grbl-style settings as an approximation (or
// as the firmware's, for the Grbl family); none without settings.
std::optional<Timing> timing_for(Planner planner, const MachineBody& body);

std::unique_ptr<PlannerModel> make_planner_model(const Timing& timing);

// Which planner a model's name stands for, in words: "Klipper's planner",
// "approximate: Grbl 1.1's planner".
std::string_view planner_label(std::string_view model);

}  // namespace ketrun::gcode
