/*
 * Sorts the reader's moves with CutBounds and packs those that cut below the top into records
 * grouped in runs by piece. A path is a start record followed by lines and arcs, each going on
 * from the point before, so joined moves store their shared point once. in_path_ and last_end_
 * carry that link from one add() to the next.
 */
#include "carving/carved_moves.h"

#include <algorithm>
#include <cmath>

namespace ketrun::carving {
namespace {

using gcode::Move;
using gcode::MoveKind;
using gcode::Point;

// Compares after rounding to float, as the stored point was: 0.1 as a double never equals its
// float form, and every move would start a new path.
bool same_floats(const CarvedRecord& stored, const Point& p)
{
    return stored.x == static_cast<float>(p.x) && stored.y == static_cast<float>(p.y) && stored.z == static_cast<float>(p.z);
}

}  // namespace

void CarvedMoves::add(const Move& move)
{
    const CutKind kind = bounds_.add(move);
    feed_moves_ += kind != CutKind::none;
    far_moves_ += kind == CutKind::far;
    if (kind != CutKind::below_top)
        return;
    ++kept_moves_;
    const std::uint32_t piece = move.source.piece;
    if (runs_.empty() || runs_.back().piece != piece) {
        // Clearing in_path_ makes the run open with a start record. for_each_segment needs it, as
        // it knows no position when a run begins.
        runs_.push_back({size_, piece});
        in_path_ = false;
    }
    if (move.kind == MoveKind::arc)
        add_arc(move);
    else
        add_line(cut_start(move), move.end);
}

void CarvedMoves::begin_at(const Point& start)
{
    // Moves dropped in between don't matter: the path goes on if this one starts where the last
    // kept one ended.
    if (!in_path_ || !same_floats(last_end_, start))
        push(start, RecordKind::start);
}

void CarvedMoves::add_line(const Point& start, const Point& end)
{
    begin_at(start);
    last_end_ = push(end, RecordKind::line);
    in_path_ = true;
}

void CarvedMoves::add_arc(const Move& arc)
{
    if (!gcode::floats_keep_arc(arc)) {
        Point from = arc.start;
        gcode::linearise_arc(arc, gcode::float_arc_chord_tolerance, [&](const Point& to) {
            add_line(from, to);
            from = to;
        });
        return;
    }
    begin_at(arc.start);
    // The turns have the 27 bits above the lower five, so larger counts are capped rather than
    // losing their top bits.
    const std::uint32_t turns = std::min<std::uint32_t>(arc.turns, (1u << 27) - 1);
    // Clockwise, plane 1 and 2 turns give 4 + 8 + 64 = 76, and 78 with the arc's kind. The centre
    // must follow directly, and last_end_ stays the arc's end.
    last_end_ = push(arc.end, RecordKind::arc, (arc.clockwise ? 1u : 0u) << 2 | static_cast<std::uint32_t>(arc.plane) << 3 | turns << 5);
    push(arc.centre, RecordKind::arc_centre);
    in_path_ = true;
}

CarvedRecord CarvedMoves::push(const Point& at, RecordKind kind, std::uint32_t flags)
{
    // Also true for the empty store, 0 == 0, which gets its first chunk here.
    if (size_ == chunks_.size() * chunk_size)
        chunks_.push_back(std::make_unique_for_overwrite<CarvedRecord[]>(chunk_size));
    const CarvedRecord record{static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z),
                              static_cast<std::uint32_t>(kind) | flags};
    chunks_.back()[size_ % chunk_size] = record;
    ++size_;
    return record;
}

std::size_t CarvedMoves::memory_bytes() const noexcept
{
    return chunks_.size() * chunk_size * sizeof(CarvedRecord) + runs_.capacity() * sizeof(PieceRun);
}

bool CarvedMoves::visit_segments(std::size_t run, double arc_tolerance, SegmentVisitor& segment) const
{
    return for_each_segment(run, arc_tolerance, [&segment](const Point& a, const Point& b) { return segment(a, b); });
}

}  // namespace ketrun::carving
