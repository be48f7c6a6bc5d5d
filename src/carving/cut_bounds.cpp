/*
 * Sorts moves by whether they can cut below Z 0 and gathers the bounds of those that can, one
 * entry per piece number. cut_kind makes the decision and CutBounds::add stores by it. extent then
 * grows the stored bounds by each tool's reach, so it covers only the moves added before it is
 * called.
 */
#include "carving/cut_bounds.h"

#include <algorithm>
#include <cmath>

namespace ketrun::carving {

using gcode::Move;
using gcode::MoveKind;
using gcode::Point;

bool within_cut_reach(const Point& p)
{
    const auto near = [](double v) { return std::abs(v) <= max_cut_coordinate; };  // false for NaN
    return near(p.x) && near(p.y) && near(p.z);
}

Point cut_start(const Move& move)
{
    return move.new_path && move.kind == MoveKind::line ? move.end : move.start;
}

CutKind cut_kind(const Move& move)
{
    if (move.kind != MoveKind::line && move.kind != MoveKind::arc)
        return CutKind::none;
    const Point start = cut_start(move);
    // Tested before the depth, so a move out of range never enters the stored bounds, however deep
    // it goes.
    if (!within_cut_reach(start) || !within_cut_reach(move.end) ||
        (move.kind == MoveKind::arc && !within_cut_reach(move.centre)))
        return CutKind::far;
    double lowest = std::min(start.z, move.end.z);
    if (move.kind == MoveKind::arc) {
        // An arc can dip below both its ends, so its lowest Z comes from its whole bounds.
        gcode::Bounds bounds;
        gcode::add_arc_bounds(move, bounds);
        lowest = bounds.min.z;
    }
    return lowest < 0 ? CutKind::below_top : CutKind::above_top;
}

CutKind CutBounds::add(const Move& move)
{
    const CutKind kind = cut_kind(move);
    if (kind != CutKind::below_top)
        return kind;
    const std::uint32_t piece = move.source.piece;
    // Pieces skipped over stay empty. The sum is made in size_t so that the largest piece number
    // can't wrap to 0.
    if (pieces_.size() <= piece)
        pieces_.resize(piece + std::size_t{1});
    if (move.kind == MoveKind::arc) {
        gcode::add_arc_bounds(move, pieces_[piece]);
    } else {
        pieces_[piece].add(cut_start(move));
        pieces_[piece].add(move.end);
    }
    return kind;
}

const gcode::Bounds& CutBounds::piece(std::uint32_t piece) const noexcept
{
    static const gcode::Bounds none;
    return piece < pieces_.size() ? pieces_[piece] : none;
}

gcode::Bounds CutBounds::extent(std::span<const Tool> piece_tools) const
{
    gcode::Bounds extent;
    for (std::size_t piece = 0; piece < pieces_.size(); ++piece) {
        const gcode::Bounds& b = pieces_[piece];
        if (b.empty())
            continue;
        const Tool tool = piece < piece_tools.size() ? piece_tools[piece] : default_tool();
        // A lowest Z of -3 asks for the reach 3 mm down.
        const double reach = tool.reach(-b.min.z);
        extent.add(Point{b.min.x - reach, b.min.y - reach, b.min.z});
        extent.add(Point{b.max.x + reach, b.max.y + reach, b.max.z});
    }
    return extent;
}

}  // namespace ketrun::carving
