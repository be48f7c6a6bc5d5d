// What the legend switches on and off.
#pragma once

#include "gcode/job.h"

#include <array>

namespace ketrun::preview {

struct Switches {
    std::array<bool, 6> shown_slots{true, true, true, true, true, true};  // by gcode::Slot
    bool rapids = true;
    bool carved_paths = true;  // the paths over the Carved view's surface

    bool shows(gcode::Slot slot) const noexcept { return shown_slots[static_cast<std::size_t>(slot)]; }
    void show(gcode::Slot slot, bool shown) noexcept { shown_slots[static_cast<std::size_t>(slot)] = shown; }

    friend bool operator==(const Switches&, const Switches&) = default;
};

}  // namespace ketrun::preview
