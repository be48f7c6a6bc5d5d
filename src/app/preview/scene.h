// Everything the drawing of a job needs: its moves and a few facts gathered
// while they were read.
#pragma once

#include "app/preview/move_store.h"
#include "gcode/arc_geometry.h"
#include "gcode/job.h"
#include "gcode/move.h"

#include <algorithm>
#include <vector>

namespace ketrun::preview {

// The heights the cutting moves end at, for shading by depth.
struct DepthRange {
    double top = 0;     // the shallowest
    double bottom = 0;  // the deepest

    // 0 at the top, 1 at the bottom, clamped; 0.5 for a job cut at one depth.
    double fraction(double z) const noexcept
    {
        return bottom < top ? std::clamp((top - z) / (top - bottom), 0.0, 1.0) : 0.5;
    }
};

// The records from `first` up to the next run's first are the moves of `piece`.
struct PieceRecords {
    std::size_t first = 0;
    std::uint32_t piece = 0;
};

struct Scene {
    MoveStore moves;
    std::vector<PieceRecords> piece_records;  // in order, a run at each change of piece
    std::vector<gcode::Slot> piece_slots;    // by piece index
    gcode::Bounds extents;                   // every point drawn, arcs' extremes and the origin included
    gcode::Bounds cut_bounds;                // the cutting moves'
    DepthRange depth;
    std::vector<gcode::Point> tool_changes;  // where the tool is changed
    struct Probe {
        gcode::Point from, to;  // to: where it touched
    };
    std::vector<Probe> probes;  // probe moves: no cuts, drawn as marks
    gcode::Units units = gcode::Units::mm;   // of the figures written in the drawing

    gcode::Slot slot_of(std::uint32_t piece) const noexcept
    {
        return piece < piece_slots.size() ? piece_slots[piece] : gcode::Slot::main;
    }
};

}  // namespace ketrun::preview
