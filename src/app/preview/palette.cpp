#include "app/preview/palette.h"

#include <algorithm>

namespace ketrun::preview {
namespace {

constexpr double lightest = 0.35;  // the top: this much of the way to white
constexpr double darkest = 0.45;   // the bottom: this much of the way to black

int mix(int from, int to, double amount) { return static_cast<int>(from + (to - from) * amount + 0.5); }

}  // namespace

QColor piece_colour(gcode::Slot slot)
{
    switch (slot) {
    case gcode::Slot::main: return {31, 95, 191};
    case gcode::Slot::vclean: return {30, 150, 70};
    case gcode::Slot::clean: return {200, 50, 40};
    case gcode::Slot::toolchange:
    case gcode::Slot::start:
    case gcode::Slot::end: break;
    }
    return {128, 128, 128};
}

QRgb cut_colour(gcode::Slot slot, double depth)
{
    const QColor base = piece_colour(slot);
    depth = std::clamp(depth, 0.0, 1.0);
    const int target = depth < 0.5 ? 255 : 0;
    const double amount = depth < 0.5 ? (0.5 - depth) * 2 * lightest : (depth - 0.5) * 2 * darkest;
    return qRgb(mix(base.red(), target, amount), mix(base.green(), target, amount), mix(base.blue(), target, amount));
}

}  // namespace ketrun::preview
