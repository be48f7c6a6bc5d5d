// The feed moves of a job that reach below Z 0, in the compact form the
// carver reads: 16 bytes a point (three floats and a word of flags) in
// fixed-size chunks, so a store of millions of moves grows without copying
// itself. Moves that stay at or above Z 0 can't cut with any tool and are
// only counted.
#pragma once

#include "carving/cut_bounds.h"
#include "carving/cut_paths.h"
#include "carving/tool.h"
#include "gcode/arc_geometry.h"
#include "gcode/move.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace ketrun::carving {

enum class RecordKind : std::uint8_t {
    start,       // a path starts here: nothing cut on the way to it
    line,        // a straight cut from the point before
    arc,         // an arc from the point before; the next record is its centre
    arc_centre,  // the centre of the arc before it
};

struct CarvedRecord {
    float x, y, z;
    std::uint32_t bits;  // kind; arcs: direction, plane and extra turns

    RecordKind kind() const noexcept { return static_cast<RecordKind>(bits & 3u); }
    bool clockwise() const noexcept { return (bits >> 2) & 1u; }
    gcode::Plane plane() const noexcept { return static_cast<gcode::Plane>((bits >> 3) & 3u); }
    std::uint32_t turns() const noexcept { return bits >> 5; }
    gcode::Point point() const noexcept { return {x, y, z}; }
};
static_assert(sizeof(CarvedRecord) == 16);

// The records from `first` up to the next run's first are the moves of `piece`.
struct PieceRun {
    std::size_t first = 0;
    std::uint32_t piece = 0;
};

class CarvedMoves : public CutPaths {
public:
    static constexpr std::size_t chunk_size = std::size_t{1} << 16;  // 1 MiB of records
    static constexpr double max_coordinate = max_cut_coordinate;

    // Keeps a feed move (line or arc) that reaches below Z 0; counts the
    // rest. A line whose start isn't known cuts only where it ends.
    void add(const gcode::Move& move);

    std::size_t size() const noexcept { return size_; }
    const CarvedRecord& operator[](std::size_t i) const noexcept { return chunks_[i / chunk_size][i % chunk_size]; }
    const std::vector<PieceRun>& runs() const noexcept { return runs_; }
    std::size_t run_end(std::size_t run) const noexcept { return run + 1 < runs_.size() ? runs_[run + 1].first : size_; }

    std::uint64_t feed_moves() const noexcept { return feed_moves_; }  // lines and arcs seen
    std::uint64_t kept_moves() const noexcept { return kept_moves_; }  // of those, the ones below Z 0
    std::uint64_t far_moves() const noexcept { return far_moves_; }    // left out beyond max_coordinate
    std::size_t memory_bytes() const noexcept;

    // The bounds (mm) of the kept moves of `piece`; empty when it has none.
    const gcode::Bounds& piece_bounds(std::uint32_t piece) const noexcept { return bounds_.piece(piece); }
    // Where the kept moves can cut (see CutBounds::extent).
    gcode::Bounds cut_extent(std::span<const Tool> piece_tools) const { return bounds_.extent(piece_tools); }

    std::size_t run_count() const override { return runs_.size(); }
    std::uint32_t run_piece(std::size_t run) const override { return runs_[run].piece; }
    bool visit_segments(std::size_t run, double arc_tolerance, SegmentVisitor& segment) const override;

    // Calls segment(a, b) with each straight cut of run `run` in order, arcs
    // as chords within `arc_tolerance` mm of them; stops as soon as it
    // returns false, and then returns false.
    template <class Segment>
    bool for_each_segment(std::size_t run, double arc_tolerance, Segment&& segment) const;

private:
    CarvedRecord push(const gcode::Point& at, RecordKind kind, std::uint32_t flags = 0);
    void add_line(const gcode::Point& start, const gcode::Point& end);
    void add_arc(const gcode::Move& arc);
    void begin_at(const gcode::Point& start);

    std::vector<std::unique_ptr<CarvedRecord[]>> chunks_;
    std::size_t size_ = 0;
    std::vector<PieceRun> runs_;
    CutBounds bounds_;
    bool in_path_ = false;     // the next move may continue from last_end_
    CarvedRecord last_end_{};
    std::uint64_t feed_moves_ = 0, kept_moves_ = 0, far_moves_ = 0;
};

// Fills a CarvedMoves from the reader.
class CarvedMovesCollector : public gcode::MoveSink {
public:
    explicit CarvedMovesCollector(CarvedMoves& moves) : moves_(moves) {}
    void move(const gcode::Move& move) override { moves_.add(move); }

private:
    CarvedMoves& moves_;
};

template <class Segment>
bool CarvedMoves::for_each_segment(std::size_t run, double arc_tolerance, Segment&& segment) const
{
    gcode::Point at;
    for (std::size_t i = runs_[run].first, end = run_end(run); i < end; ++i) {
        const CarvedRecord& record = (*this)[i];
        switch (record.kind()) {
        case RecordKind::start: break;
        case RecordKind::line:
            if (!segment(at, record.point()))
                return false;
            break;
        case RecordKind::arc: {
            gcode::Move arc;
            arc.kind = gcode::MoveKind::arc;
            arc.start = at;
            arc.end = record.point();
            arc.centre = (*this)[++i].point();
            arc.plane = record.plane();
            arc.clockwise = record.clockwise();
            arc.turns = record.turns();
            SegmentCall<std::remove_reference_t<Segment>> call(segment);
            if (!visit_arc_chords(arc, arc_tolerance, call))
                return false;
            break;
        }
        case RecordKind::arc_centre: break;
        }
        at = record.point();
    }
    return true;
}

}  // namespace ketrun::carving
