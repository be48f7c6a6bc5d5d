// Which feed moves can carve, and where each piece's moves can cut: the
// moves' bounds grown by the reach of the piece's tool.
#pragma once

#include "carving/tool.h"
#include "gcode/arc_geometry.h"
#include "gcode/move.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ketrun::carving {

// Moves with a coordinate farther than this (mm) from the origin are left
// out of a carving: no machine reaches them, and floats would lose them.
inline constexpr double max_cut_coordinate = 1e6;

enum class CutKind : std::uint8_t {
    none,        // not a feed move (a rapid or a probe)
    far,         // a feed move beyond max_cut_coordinate
    above_top,   // a feed move that stays at or above Z 0: no tool cuts with it
    below_top,   // a feed move that can cut
};

// What `move` is to a carving.
CutKind cut_kind(const gcode::Move& move);
// Where a feed move starts cutting: a line whose start isn't known cuts only where it ends.
gcode::Point cut_start(const gcode::Move& move);
// Whether a point is near enough the origin to be carved.
bool within_cut_reach(const gcode::Point& p);

class CutBounds {
public:
    // Adds `move` when it can cut (cut_kind below_top); returns its kind.
    CutKind add(const gcode::Move& move);

    // The bounds (mm) of the moves of `piece` that can cut; empty when it has none.
    const gcode::Bounds& piece(std::uint32_t piece) const noexcept;
    // Where the moves can cut below Z 0 (XY, mm): each piece's bounds grown
    // by its tool's reach at the piece's lowest Z; its Z is the moves'. A
    // piece beyond `piece_tools` is cut with default_tool().
    gcode::Bounds extent(std::span<const Tool> piece_tools) const;

private:
    std::vector<gcode::Bounds> pieces_;
};

}  // namespace ketrun::carving
