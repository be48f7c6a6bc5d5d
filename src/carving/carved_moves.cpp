#include "carving/carved_moves.h"

#include <algorithm>
#include <cmath>

namespace ketrun::carving {
namespace {

using gcode::Move;
using gcode::MoveKind;
using gcode::Point;

// An arc whose float-rounded ends would turn through another angle than the
// arc read (a tiny arc becoming a full circle) is kept as chords this fine.
constexpr double exact_chord_tolerance = 0.001;  // mm

// A coordinate as a float holds it. Through a volatile: GCC 12 at -O2 turns
// two or more neighbouring double-float-double conversions into none when it
// vectorises them.
double as_float(double v)
{
    const volatile float f = static_cast<float>(v);
    return f;
}

Point rounded(const Point& p) { return {as_float(p.x), as_float(p.y), as_float(p.z)}; }

bool same_floats(const CarvedRecord& stored, const Point& p)
{
    return stored.x == static_cast<float>(p.x) && stored.y == static_cast<float>(p.y) && stored.z == static_cast<float>(p.z);
}

bool near_origin(const Point& p)
{
    const auto near = [](double v) { return std::abs(v) <= CarvedMoves::max_coordinate; };  // false for NaN
    return near(p.x) && near(p.y) && near(p.z);
}

double lowest_z(const Move& move, const Point& start)
{
    if (move.kind == MoveKind::arc) {
        gcode::Bounds bounds;
        gcode::add_arc_bounds(move, bounds);
        return bounds.min.z;
    }
    return std::min(start.z, move.end.z);
}

}  // namespace

void CarvedMoves::add(const Move& move)
{
    if (move.kind != MoveKind::line && move.kind != MoveKind::arc)
        return;
    ++feed_moves_;
    Point start = move.new_path && move.kind == MoveKind::line ? move.end : move.start;
    if (!near_origin(start) || !near_origin(move.end) || (move.kind == MoveKind::arc && !near_origin(move.centre))) {
        ++far_moves_;
        return;
    }
    if (!(lowest_z(move, start) < 0))
        return;
    ++kept_moves_;
    const std::uint32_t piece = move.source.piece;
    if (runs_.empty() || runs_.back().piece != piece) {
        runs_.push_back({size_, piece});
        in_path_ = false;
    }
    if (piece_bounds_.size() <= piece)
        piece_bounds_.resize(piece + std::size_t{1});
    if (move.kind == MoveKind::arc) {
        gcode::add_arc_bounds(move, piece_bounds_[piece]);
        add_arc(move);
    } else {
        piece_bounds_[piece].add(start);
        piece_bounds_[piece].add(move.end);
        add_line(start, move.end);
    }
}

void CarvedMoves::begin_at(const Point& start)
{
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
    Move stored = arc;
    stored.start = rounded(arc.start);
    stored.end = rounded(arc.end);
    stored.centre = rounded(arc.centre);
    if (std::abs(gcode::arc_sweep(stored) - gcode::arc_sweep(arc)) > 1e-3) {
        Point from = arc.start;
        gcode::linearise_arc(arc, exact_chord_tolerance, [&](const Point& to) {
            add_line(from, to);
            from = to;
        });
        return;
    }
    begin_at(arc.start);
    const std::uint32_t turns = std::min<std::uint32_t>(arc.turns, (1u << 27) - 1);
    last_end_ = push(arc.end, RecordKind::arc, (arc.clockwise ? 1u : 0u) << 2 | static_cast<std::uint32_t>(arc.plane) << 3 | turns << 5);
    push(arc.centre, RecordKind::arc_centre);
    in_path_ = true;
}

CarvedRecord CarvedMoves::push(const Point& at, RecordKind kind, std::uint32_t flags)
{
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
    return chunks_.size() * chunk_size * sizeof(CarvedRecord) + runs_.capacity() * sizeof(PieceRun) +
           piece_bounds_.capacity() * sizeof(gcode::Bounds);
}

const gcode::Bounds& CarvedMoves::piece_bounds(std::uint32_t piece) const noexcept
{
    static const gcode::Bounds none;
    return piece < piece_bounds_.size() ? piece_bounds_[piece] : none;
}

gcode::Bounds CarvedMoves::cut_extent(std::span<const Tool> piece_tools) const
{
    gcode::Bounds extent;
    for (std::size_t piece = 0; piece < piece_bounds_.size(); ++piece) {
        const gcode::Bounds& b = piece_bounds_[piece];
        if (b.empty())
            continue;
        const Tool tool = piece < piece_tools.size() ? piece_tools[piece] : default_tool();
        const double reach = tool.reach(-b.min.z);
        extent.add(Point{b.min.x - reach, b.min.y - reach, b.min.z});
        extent.add(Point{b.max.x + reach, b.max.y + reach, b.max.z});
    }
    return extent;
}

bool CarvedMoves::chords(const Move& arc, double tolerance, const std::function<bool(const Point&, const Point&)>& segment)
{
    struct Walk {
        const std::function<bool(const Point&, const Point&)>& segment;
        Point from;
        bool going = true;
    } walk{segment, arc.start};
    gcode::linearise_arc(arc, tolerance, [w = &walk](const Point& to) {
        if (w->going)
            w->going = w->segment(w->from, to);
        w->from = to;
    });
    return walk.going;
}

}  // namespace ketrun::carving
