/*
 * Walks one run of stored records and hands its cuts to a visitor as straight segments, with arcs
 * broken into chords by the tolerance given.
 */
#include "app/preview/stored_cut_paths.h"

#include "carving/cut_bounds.h"

namespace ketrun::preview {

using gcode::Point;

// Cuts with a point beyond any machine are left out, as the carving of a
// job read on its own leaves them out.
bool StoredCutPaths::visit_segments(std::size_t run, double arc_tolerance, carving::SegmentVisitor& segment) const
{
    const MoveStore& moves = scene_.moves;
    const std::size_t end = run + 1 < scene_.piece_records.size() ? scene_.piece_records[run + 1].first : moves.size();
    Point at;
    for (std::size_t i = scene_.piece_records[run].first; i < end; ++i) {
        const StoredPoint& record = moves[i];
        const Point to = record.point();
        switch (record.kind()) {
        case PointKind::jump:
        case PointKind::rapid:
        case PointKind::arc_centre: break;
        case PointKind::cut:
            // A cut out of reach is passed over and the walk goes on; only a false from the
            // visitor ends it early.
            if (carving::within_cut_reach(at) && carving::within_cut_reach(to) && !segment(at, to))
                return false;
            break;
        case PointKind::arc: {
            if (i + 1 == end)
                break;
            // An arc takes two records, its end and then its centre. ++i steps past the centre,
            // while `to` still holds the arc's end for the next record to start from.
            const gcode::Move arc = stored_arc(at, record, moves[++i]);
            if (carving::within_cut_reach(arc.start) && carving::within_cut_reach(arc.end) &&
                carving::within_cut_reach(arc.centre) && !carving::visit_arc_chords(arc, arc_tolerance, segment))
                return false;
            break;
        }
        }
        at = to;
    }
    return true;
}

}  // namespace ketrun::preview
