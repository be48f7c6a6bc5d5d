// The moves of a job in the compact form the preview draws from: one record
// of three floats and a flag word per point, in fixed-size chunks, so that a
// store of millions of moves grows without ever copying itself.
#pragma once

#include "gcode/move.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ketrun::preview {

// What leads to a record's point from the record before it.
enum class PointKind : std::uint8_t {
    jump,        // nothing drawn: a new path starts here
    rapid,       // G0
    cut,         // G1
    arc,         // G2/G3; the next record is its centre
    arc_centre,  // the centre of the arc before it; not a point of the path
};

// Trivial, so that a new chunk's memory is first touched when it is filled.
struct StoredPoint {
    float x, y, z;
    std::uint32_t bits;  // kind, piece, and for arcs direction, plane and extra turns

    PointKind kind() const noexcept { return static_cast<PointKind>(bits & 7u); }
    std::uint32_t piece() const noexcept { return (bits >> 3) & 31u; }
    bool clockwise() const noexcept { return (bits >> 8) & 1u; }
    gcode::Plane plane() const noexcept { return static_cast<gcode::Plane>((bits >> 9) & 3u); }
    std::uint32_t turns() const noexcept { return bits >> 11; }
    gcode::Point point() const noexcept { return {x, y, z}; }
};
static_assert(sizeof(StoredPoint) == 16);

inline constexpr std::uint32_t max_stored_pieces = 32;

StoredPoint stored_point(const gcode::Point& at, PointKind kind, std::uint32_t piece);
// The end of an arc; its centre goes in the record after it.
StoredPoint stored_arc_end(const gcode::Move& arc);
// The arc from `start` that a stored arc end and its centre hold.
gcode::Move stored_arc(const gcode::Point& start, const StoredPoint& end, const StoredPoint& centre);

class MoveStore {
public:
    static constexpr std::size_t chunk_size = std::size_t{1} << 17;  // 2 MiB of points

    void push(const StoredPoint& point);
    std::size_t size() const noexcept { return size_; }
    std::size_t memory_bytes() const noexcept { return chunks_.size() * chunk_size * sizeof(StoredPoint); }

    const StoredPoint& operator[](std::size_t i) const noexcept { return chunks_[i / chunk_size][i % chunk_size]; }

    // Calls `visit` with the records from `first` up to `last` in order;
    // stops early when it returns false.
    template <class Visit>
    void for_each(std::size_t first, std::size_t last, Visit&& visit) const
    {
        while (first < last) {
            const StoredPoint* chunk = chunks_[first / chunk_size].get();
            const std::size_t end = std::min(last, (first / chunk_size + 1) * chunk_size);
            for (std::size_t i = first % chunk_size, stop = i + (end - first); i < stop; ++i)
                if (!visit(chunk[i]))
                    return;
            first = end;
        }
    }
    template <class Visit>
    void for_each(Visit&& visit) const
    {
        for_each(0, size_, visit);
    }

private:
    struct ChunkDeleter {
        void operator()(StoredPoint* chunk) const noexcept;
    };
    using Chunk = std::unique_ptr<StoredPoint[], ChunkDeleter>;
    static Chunk new_chunk();

    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

}  // namespace ketrun::preview
