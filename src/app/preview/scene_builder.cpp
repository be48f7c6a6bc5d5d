#include "app/preview/scene_builder.h"

#include <algorithm>

namespace ketrun::preview {

using gcode::Move;
using gcode::MoveKind;
using gcode::Point;

SceneBuilder::SceneBuilder(const gcode::Job& job)
{
    for (std::size_t i = 0; i < job.pieces.size(); ++i) {
        scene_.piece_slots.push_back(job.pieces[i].slot);
        if (job.pieces[i].slot == gcode::Slot::toolchange && !tool_change_piece_)
            tool_change_piece_ = static_cast<std::uint32_t>(i);
    }
}

void SceneBuilder::move(const Move& move)
{
    follow_tool_change_block(move);
    const std::uint32_t piece = move.source.piece;
    // A move whose start isn't known draws nothing, except an arc, whose
    // shape its start decides; a line cuts where it ends.
    if (move.new_path && move.kind != MoveKind::arc) {
        push(move.end, PointKind::jump, piece);
        if (move.kind == MoveKind::line)
            push(move.end, PointKind::cut, piece);
        position_ = move.end;
        return;
    }
    if (move.new_path || move.start != position_)
        push(move.start, PointKind::jump, piece);
    switch (move.kind) {
    case MoveKind::rapid: push(move.end, PointKind::rapid, piece); break;
    case MoveKind::line: push(move.end, PointKind::cut, piece); break;
    case MoveKind::arc: push_arc(move); break;
    case MoveKind::probe:
        push(move.end, PointKind::jump, piece);
        scene_.probes.push_back({move.start, move.end});
        break;
    }
    position_ = move.end;
    if (move.kind == MoveKind::line || move.kind == MoveKind::arc) {
        cut_top_ = std::max(cut_top_, move.end.z);
        cut_bottom_ = std::min(cut_bottom_, move.end.z);
    }
}

void SceneBuilder::tool_change(gcode::Source source)
{
    // An M6 inside the tool-change block is that block's change, marked at its end.
    if (!tool_change_piece_ || source.piece != *tool_change_piece_)
        scene_.tool_changes.push_back(position_);
}

// The tool is changed where the tool-change block leaves the machine: the
// end of its last move, or where it stood if the block has none.
void SceneBuilder::follow_tool_change_block(const Move& move)
{
    if (!tool_change_piece_ || tool_change_end_)
        return;
    if (move.source.piece > *tool_change_piece_)
        tool_change_end_ = position_;
}

Scene SceneBuilder::finish(const gcode::JobSummary& summary)
{
    if (tool_change_piece_)
        scene_.tool_changes.push_back(tool_change_end_.value_or(position_));
    // The summary's bounds hold every move's end and every arc's extremes;
    // the machine starts at the origin, where the axes are drawn too.
    scene_.extents = summary.bounds;
    if (!summary.bounds.empty())
        scene_.extents.add(gcode::Point{});
    scene_.cut_bounds = summary.cut_bounds;
    scene_.units = summary.units == gcode::JobUnits::inch ? gcode::Units::inch : gcode::Units::mm;
    if (cut_bottom_ <= cut_top_) {
        // Cuts that end above the surface (Z0) cut air; they shade as the shallowest.
        scene_.depth = {cut_bottom_ < 0 ? std::min(cut_top_, 0.0) : cut_top_, cut_bottom_};
    }
    return std::move(scene_);
}

void SceneBuilder::push(const Point& at, PointKind kind, std::uint32_t piece)
{
    store(stored_point(at, kind, piece), piece);
}

void SceneBuilder::store(const StoredPoint& point, std::uint32_t piece)
{
    if (scene_.piece_records.empty() || scene_.piece_records.back().piece != piece)
        scene_.piece_records.push_back({scene_.moves.size(), piece});
    scene_.moves.push(point);
}

// An arc its stored floats would turn otherwise goes in as fine chords.
void SceneBuilder::push_arc(const Move& arc)
{
    const std::uint32_t piece = arc.source.piece;
    if (!gcode::floats_keep_arc(arc)) {
        gcode::linearise_arc(arc, gcode::float_arc_chord_tolerance, [&](const Point& to) { push(to, PointKind::cut, piece); });
        return;
    }
    store(stored_arc_end(arc), piece);
    push(arc.centre, PointKind::arc_centre, piece);
}

}  // namespace ketrun::preview
