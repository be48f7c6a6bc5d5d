/*
 * Packs moves into 16-byte records, unpacks arcs again, and manages the chunks that hold them. An
 * arc takes two records, its end and then its centre, and its start is not stored: whoever reads
 * it back must supply the point before it.
 */
#include "app/preview/move_store.h"

#include <algorithm>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace ketrun::preview {
namespace {

constexpr std::size_t chunk_bytes = MoveStore::chunk_size * sizeof(StoredPoint);

}  // namespace

StoredPoint stored_point(const gcode::Point& at, PointKind kind, std::uint32_t piece)
{
    // The piece has five bits, so numbers from 31 up share 31 rather than spill into the arc
    // flags.
    const std::uint32_t kept_piece = std::min(piece, max_stored_pieces - 1);
    return {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z),
            static_cast<std::uint32_t>(kind) | kept_piece << 3};
}

StoredPoint stored_arc_end(const gcode::Move& arc)
{
    StoredPoint point = stored_point(arc.end, PointKind::arc, arc.source.piece);
    // Turns fill the 21 bits left above bit 11; larger counts are capped, not wrapped.
    const std::uint32_t turns = std::min<std::uint32_t>(arc.turns, (1u << 21) - 1);
    point.bits |= (arc.clockwise ? 1u : 0u) << 8 | static_cast<std::uint32_t>(arc.plane) << 9 | turns << 11;
    return point;
}

gcode::Move stored_arc(const gcode::Point& start, const StoredPoint& end, const StoredPoint& centre)
{
    gcode::Move arc;
    arc.kind = gcode::MoveKind::arc;
    arc.plane = end.plane();
    arc.clockwise = end.clockwise();
    arc.turns = end.turns();
    arc.start = start;
    arc.end = end.point();
    arc.centre = centre.point();
    return arc;
}

// A chunk is as big as a huge page and aligned to one, so that Linux may back
// it with a single page: filling it then takes one page fault, not 512.
MoveStore::Chunk MoveStore::new_chunk()
{
    void* memory = ::operator new(chunk_bytes, std::align_val_t{chunk_bytes});
#ifdef __linux__
    madvise(memory, chunk_bytes, MADV_HUGEPAGE);
#endif
    return Chunk(static_cast<StoredPoint*>(memory));
}

// The alignment must match the one given in new_chunk.
void MoveStore::ChunkDeleter::operator()(StoredPoint* chunk) const noexcept
{
    ::operator delete(chunk, std::align_val_t{chunk_bytes});
}

void MoveStore::push(const StoredPoint& point)
{
    // Also true for an empty store (0 == 0), so the first push allocates the first chunk.
    if (size_ == chunks_.size() * chunk_size)
        chunks_.push_back(new_chunk());
    chunks_.back()[size_ % chunk_size] = point;
    ++size_;
}

}  // namespace ketrun::preview
