/*
 * Picks how a job is timed from the firmware's planner and the settings the machine body holds,
 * then builds the matching model. `timing_for` settles the planner and the model's name, and fills
 * in only the settings that planner uses. `make_planner_model` relies on that pairing, while
 * `planner_label` works from the name alone.
 */
#include "gcode/planner_model.h"

#include "gcode/klipper_planner.h"
#include "gcode/marlin_planner.h"
#include "gcode/time_model.h"

namespace ketrun::gcode {

std::optional<Timing> timing_for(Planner planner, const MachineBody& body)
{
    if (planner == Planner::klipper && body.klipper)
        return Timing{Planner::klipper, {}, *body.klipper, {}, "klipper"};
    if (planner == Planner::marlin && body.marlin)
        return Timing{Planner::marlin, {}, {}, *body.marlin, "marlin"};
    // Klipper or Marlin without its own settings gets here too, and with motion settings ends up
    // as approximate.
    if (!body.motion)
        return std::nullopt;
    switch (planner) {
    case Planner::grbl: return Timing{Planner::grbl, *body.motion, {}, {}, "grbl-1.1"};
    case Planner::grblhal: return Timing{Planner::grblhal, *body.motion, {}, {}, "grblhal"};
    default: return Timing{Planner::approximate, *body.motion, {}, {}, "grbl-1.1-approximate"};
    }
}

std::unique_ptr<PlannerModel> make_planner_model(const Timing& timing)
{
    switch (timing.planner) {
    case Planner::klipper: return std::make_unique<KlipperPlanner>(timing.klipper);
    case Planner::marlin: return std::make_unique<MarlinPlanner>(timing.marlin);
    case Planner::grblhal: return std::make_unique<TimeModel>(timing.settings, grblhal_planner_blocks, false);
    // Grbl and approximate timings run the same model, with its default arguments.
    default: return std::make_unique<TimeModel>(timing.settings);
    }
}

std::string_view planner_label(std::string_view model)
{
    if (model == "grbl-1.1")
        return "Grbl 1.1's planner";
    if (model == "grblhal")
        return "grblHAL's planner";
    if (model == "klipper")
        return "Klipper's planner";
    if (model == "marlin")
        return "Marlin's planner";
    return "approximate: Grbl 1.1's planner";
}

}  // namespace ketrun::gcode
