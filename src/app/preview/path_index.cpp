/*
 * Finds the point of the drawn paths nearest to a screen position without measuring each move. The
 * constructor boxes the moves in blocks of consecutive records and the blocks in groups; nearest()
 * projects those boxes, skips the ones out of reach and measures the moves in the rest. The index
 * holds boxes but no moves, so nearest() must be given the scene it was built from. The record
 * number and fraction it returns are what time_at() turns into a time.
 */
#include "app/preview/path_index.h"

#include "gcode/arc_geometry.h"

#include <algorithm>
#include <cmath>

namespace ketrun::preview {
namespace {

using gcode::Point;

constexpr double arc_tolerance_pixels = 0.25;

// Where the path stands before record `i`.
Point before(const MoveStore& moves, std::size_t i)
{
    // Arc centres are passed over because the path doesn't go through them. With nothing before
    // `i`, the path stands at the origin.
    while (i-- > 0)
        if (moves[i].kind() != PointKind::arc_centre)
            return moves[i].point();
    return {};
}

// `start` must be where the path stands before record `i`. If the store ends at the arc, its end
// stands in for the centre, so nothing is read past the last record.
gcode::Move arc_of(const MoveStore& moves, std::size_t i, const Point& start)
{
    return stored_arc(start, moves[i], i + 1 < moves.size() ? moves[i + 1] : moves[i]);
}

// The distance from `p` to the segment a-b (pixels) and where along it the nearest point lies.
double distance_to(QPointF p, QPointF a, QPointF b, double& along)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Clamping keeps the nearest point on the segment, and one without length counts as its start.
    // For p (4, 3) and a segment from (0, 0) to (10, 0), along is 40 / 100 = 0.4 and the distance
    // 3.
    along = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF off = p - (a + along * ab);
    return std::sqrt(QPointF::dotProduct(off, off));
}

}  // namespace

void PathIndex::Box::add(const Point& p) noexcept
{
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], static_cast<float>(c[k]));
        high[k] = std::max(high[k], static_cast<float>(c[k]));
    }
}

void PathIndex::Box::add(const Box& b) noexcept
{
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], b.low[k]);
        high[k] = std::max(high[k], b.high[k]);
    }
}

// Whether the box's shadow on the screen comes within `reach` of `screen`.
bool PathIndex::Box::near(const Camera& camera, QPointF screen, double reach) const noexcept
{
    // Low above high marks a box that nothing was added to.
    if (low[0] > high[0])
        return false;
    const Projection project = camera.projection();
    // Tests the upright rectangle around the eight projected corners. It can be larger than the
    // shadow itself, which costs a needless look but loses no move.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int corner = 0; corner < 8; ++corner) {
        const QPointF q = project(corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1], corner & 4 ? high[2] : low[2]);
        x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
    }
    return screen.x() >= x0 - reach && screen.x() <= x1 + reach && screen.y() >= y0 - reach && screen.y() <= y1 + reach;
}

PathIndex::PathIndex(const Scene& scene)
{
    const MoveStore& moves = scene.moves;
    // Rounds up, so a last, partly filled block gets its box too.
    blocks_.resize((moves.size() + block - 1) / block);
    Point at;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const StoredPoint& record = moves[i];
        // A move belongs to the block of the record it ends at, even if it starts in the block
        // before; its box covers both ends.
        Box& box = blocks_[i / block];
        switch (record.kind()) {
        case PointKind::jump: break;
        case PointKind::rapid:
        case PointKind::cut: box.add(at), box.add(record.point()); break;
        case PointKind::arc: {
            gcode::Bounds bounds;
            // An arc can bulge beyond its two ends, so its full extent is added.
            gcode::add_arc_bounds(arc_of(moves, i, at), bounds);
            box.add(bounds.min), box.add(bounds.max);
            break;
        }
        // Skips the update of `at`, which must stay at the arc's end for the next move.
        case PointKind::arc_centre: continue;
        }
        at = record.point();
    }
    groups_.resize((blocks_.size() + group - 1) / group);
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        groups_[b / group].add(blocks_[b]);
}

// Returns nothing when no shown move lies within `reach` pixels, and also when `stop` is set, even
// if a candidate was already found. Of equally near moves the earliest wins, since a later one
// must be strictly nearer.
std::optional<PathPoint> PathIndex::nearest(const Scene& scene, const Camera& camera, const Switches& switches,
                                            QPointF screen, double reach, const std::atomic<bool>* stop) const
{
    const MoveStore& moves = scene.moves;
    const Projection project = camera.projection();
    std::optional<PathPoint> best;
    const auto consider = [&](std::size_t record, double pixels, double along) {
        if (pixels <= reach && (!best || pixels < best->pixels))
            best = PathPoint{record, along, pixels};
    };
    const auto look_at_block = [&](std::size_t b) {
        const std::size_t first = b * block, last = std::min(moves.size(), first + block);
        // A block may begin in the middle of a path, so its first move's start is looked up in the
        // records before it.
        Point at = before(moves, first);
        for (std::size_t i = first; i < last; ++i) {
            const StoredPoint& record = moves[i];
            const PointKind kind = record.kind();
            if (kind == PointKind::arc_centre)
                continue;
            // Hidden moves aren't measured but still advance `at`, or the next shown move would
            // start from the wrong place.
            const bool shown = switches.shows(scene.slot_of(record.piece())) && (kind != PointKind::rapid || switches.rapids);
            if (shown && (kind == PointKind::rapid || kind == PointKind::cut)) {
                double along = 0;
                const double pixels = distance_to(screen, project(at), project(record.point()), along);
                consider(i, pixels, along);
            } else if (shown && kind == PointKind::arc) {
                const gcode::Move arc = arc_of(moves, i, at);
                const double length = gcode::arc_length(arc);
                double walked = 0;
                Point from = at;
                // The tolerance is converted from pixels to job units: at a scale of 5 it is 0.05.
                gcode::linearise_arc(arc, arc_tolerance_pixels / camera.scale, [&](const Point& to) {
                    const double chord = std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
                    double along = 0;
                    const double pixels = distance_to(screen, project(from), project(to), along);
                    // Turns the place on this chord into a fraction of the whole arc: with 4
                    // walked, half way along a chord of 2 and a length of 10, it is (4 + 1) / 10 =
                    // 0.5. The cap absorbs rounding.
                    consider(i, pixels, length > 0 ? std::min(1.0, (walked + along * chord) / length) : 1.0);
                    walked += chord;
                    from = to;
                });
            }
            at = record.point();
        }
    };
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // Asked once per group, so a search gives up soon after the flag is set. Relaxed order is
        // enough because no other data is read on the strength of the flag.
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        if (!groups_[g].near(camera, screen, reach))
            continue;
        for (std::size_t b = g * group, end = std::min(blocks_.size(), b + group); b < end; ++b)
            if (blocks_[b].near(camera, screen, reach))
                look_at_block(b);
    }
    return best;
}

// Interpolates linearly within the record's time span: from 10 to 14 with along 0.25 gives 11.
// There is no answer when the times don't reach the record, as when they are empty, or when either
// end is negative.
std::optional<double> time_at(const PathTimes& times, const PathPoint& point)
{
    if (point.record >= times.size())
        return std::nullopt;
    const RecordTime& span = times[point.record];
    if (span.start < 0 || span.end < 0)
        return std::nullopt;
    return span.start + point.along * (span.end - span.start);
}

}  // namespace ketrun::preview
