// Stamps a job's feed moves into a depth map: at each pixel's centre q the
// surface comes down to the lowest z + h(|q - p|) over the tip positions p
// along every move with |q - p| within the tool's radius.
#pragma once

#include "carving/cut_paths.h"
#include "carving/depth_map.h"
#include "carving/tool.h"

#include <atomic>
#include <span>

namespace ketrun::carving {

// How far the chords that stand for an arc may stray from it, in pixels: a
// groove along a chord is off by at most the tool's slope times that, under
// 2 µm for a 60° V-bit on a grid of 0.1 mm.
inline constexpr double arc_chord_tolerance = 0.01;

// Lowers `grid` along every path in `moves`, each piece with its tool in
// `piece_tools` (default_tool() beyond its end); arcs are cut as chords
// within `arc_chord_tolerance` of them. Only lowers: carving into a fresh
// map gives the job's result, carving again changes nothing. The rows are
// shared out in bands among `threads` workers (at least one), each writing
// only its own rows. Stops soon after `*cancel` turns true and returns
// false; the map then holds part of the result.
bool carve(const CutPaths& moves, std::span<const Tool> piece_tools, DepthMap& grid,
           const std::atomic<bool>* cancel = nullptr, unsigned threads = 1);

}  // namespace ketrun::carving
