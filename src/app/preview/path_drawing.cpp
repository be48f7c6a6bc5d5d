#include "app/preview/path_drawing.h"

#include "app/preview/line_raster.h"
#include "app/preview/palette.h"
#include "gcode/arc_geometry.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace ketrun::preview {
namespace {

using gcode::Point;

constexpr double arc_tolerance_pixels = 0.25;  // an arc's chords stay this close to it
constexpr std::size_t stop_check_interval = std::size_t{1} << 16;
constexpr std::size_t parallel_from = 500'000;  // points; fewer are drawn on one thread
constexpr std::size_t max_threads = 4;
constexpr int depth_levels = 65;  // odd, so that one depth gets the legend colour exactly

// Consecutive segments merge only when they are drawn alike.
struct Style {
    bool rapid = false;
    std::uint32_t piece = 0;
    friend bool operator==(const Style&, const Style&) = default;
};

// How one piece is drawn: whether at all, and its cuts' colours from the
// shallowest to the deepest.
struct PieceLook {
    bool cuts_shown = true;
    bool rapids_shown = true;
    std::array<QRgb, depth_levels> shades{};
};

// Follows the stored points in order, merging what is shorter than a pixel.
class PathTracer {
public:
    // `start` is where the path stands before the first point visited.
    PathTracer(QImage& image, const Scene& scene, const Camera& camera, const Switches& switches, const Point& start)
        : raster_(image),
          camera_(camera),
          project_(camera.projection()),
          width_(image.width()),
          height_(image.height()),
          position_(start),
          at_(project_(position_)),
          pen_(at_)
    {
        for (std::uint32_t piece = 0; piece < max_stored_pieces; ++piece) {
            const gcode::Slot slot = scene.slot_of(piece);
            PieceLook& look = looks_[piece];
            look.cuts_shown = switches.shows(slot);
            look.rapids_shown = look.cuts_shown && switches.rapids;
            for (int level = 0; level < depth_levels; ++level)
                look.shades[static_cast<std::size_t>(level)] = cut_colour(slot, level / double(depth_levels - 1));
        }
        const DepthRange& depth = scene.depth;
        depth_top_ = depth.bottom < depth.top ? depth.top : depth.top + 1;  // one depth: half way
        depth_scale_ = (depth_levels - 1) / (depth.bottom < depth.top ? depth.top - depth.bottom : 2.0);
    }

    void visit(const StoredPoint& point)
    {
        switch (point.kind()) {
        case PointKind::jump: jump(point); break;
        case PointKind::rapid: segment(point, {true, point.piece()}); break;
        case PointKind::cut: segment(point, {false, point.piece()}); break;
        case PointKind::arc: arc_end_ = point; break;
        case PointKind::arc_centre:
            if (arc_end_)
                arc(*arc_end_, point);
            arc_end_.reset();
            break;
        }
    }

    void finish() { flush(); }

private:
    bool shown(Style style) const
    {
        const PieceLook& look = looks_[style.piece];
        return style.rapid ? look.rapids_shown : look.cuts_shown;
    }

    void jump(const StoredPoint& point)
    {
        flush();
        pen_ = at_ = project_(point.x, point.y, point.z);
        position_ = point.point();
        dash_phase_ = 0;
    }

    void segment(const StoredPoint& point, Style style)
    {
        if (!shown(style))
            return jump(point);
        const QPointF to = project_(point.x, point.y, point.z);
        if (!pending_ && beyond_one_edge(at_, to)) {
            pen_ = at_ = to;  // nothing of it shows
            position_ = point.point();
            return;
        }
        line_to(to, point.point(), style);
    }

    bool beyond_one_edge(QPointF a, QPointF b) const
    {
        return (a.x() < 0 && b.x() < 0) || (a.y() < 0 && b.y() < 0) || (a.x() > width_ && b.x() > width_) ||
               (a.y() > height_ && b.y() > height_);
    }

    void arc(const StoredPoint& end, const StoredPoint& centre)
    {
        const Style style{false, end.piece()};
        if (!shown(style))
            return jump(end);
        const gcode::Move move = stored_arc(position_, end, centre);
        if (!visible(move))
            return jump(end);
        gcode::linearise_arc(move, arc_tolerance_pixels / camera_.scale,
                             [&](const Point& p) { line_to(project_(p), p, style); });
    }

    // Whether any of the arc could fall in the image: a generous square
    // around its centre.
    bool visible(const gcode::Move& arc) const
    {
        const double reach = (gcode::arc_radius(arc) + std::abs(arc.end.z - arc.start.z) +
                              std::abs(arc.end.x - arc.start.x) + std::abs(arc.end.y - arc.start.y)) *
                                 camera_.scale * 1.5 + 2;
        const QPointF c = project_(arc.centre);
        return c.x() + reach >= 0 && c.y() + reach >= 0 && c.x() - reach <= width_ && c.y() - reach <= height_;
    }

    // `to` is `point` on the screen.
    void line_to(QPointF to, const Point& point, Style style)
    {
        if (pending_ && style != pending_style_)
            flush();
        const double deepest = std::min(point.z, position_.z);
        pending_z_ = pending_ ? std::min(pending_z_, deepest) : deepest;
        pending_style_ = style;
        pending_ = true;
        at_ = to;
        position_ = point;
        if (std::abs(to.x() - pen_.x()) >= 1 || std::abs(to.y() - pen_.y()) >= 1)
            flush();
    }

    void flush()
    {
        if (!pending_)
            return;
        if (pending_style_.rapid)
            raster_.dashed(pen_, at_, rapid_colour.rgb(), dash_phase_);
        else
            raster_.solid(pen_, at_, shade(pending_style_.piece, pending_z_));
        pen_ = at_;
        pending_ = false;
    }

    QRgb shade(std::uint32_t piece, double z) const
    {
        const double level = std::clamp((depth_top_ - z) * depth_scale_ + 0.5, 0.0, depth_levels - 1.0);
        return looks_[piece].shades[static_cast<std::size_t>(level)];
    }

    LineRaster raster_;
    const Camera& camera_;
    Projection project_;
    double width_, height_;
    std::array<PieceLook, max_stored_pieces> looks_;  // by piece
    double depth_top_ = 0, depth_scale_ = 0;
    std::optional<StoredPoint> arc_end_;
    Point position_;  // where the path is
    QPointF at_;      // the same on the screen
    QPointF pen_;     // where the drawing has got to
    bool pending_ = false;  // the stretch from pen_ to at_ is still to be drawn
    Style pending_style_;
    double pending_z_ = 0;
    int dash_phase_ = 0;
};

// A stretch of the store that one thread draws.
struct Part {
    std::size_t first = 0, last = 0;
};

// `count` stretches of about the same size; an arc and its centre stay together.
std::vector<Part> parts_of(const MoveStore& moves, std::size_t count)
{
    std::vector<Part> parts;
    std::size_t first = 0;
    for (std::size_t k = 1; k <= count; ++k) {
        std::size_t last = moves.size() * k / count;
        while (last < moves.size() && moves[last].kind() == PointKind::arc_centre)
            ++last;
        if (last > first)
            parts.push_back({first, last});
        first = std::max(first, last);
    }
    return parts;
}

// Where the path stands before record `first`; the reader starts at the origin.
Point start_of(const MoveStore& moves, std::size_t first)
{
    for (std::size_t i = first; i-- > 0;)
        if (moves[i].kind() != PointKind::arc_centre)
            return moves[i].point();
    return {};
}

bool draw_part(QImage& image, const Scene& scene, const Camera& camera, const Switches& switches, Part part,
               const std::function<bool()>& stop)
{
    PathTracer tracer(image, scene, camera, switches, start_of(scene.moves, part.first));
    std::size_t visited = 0;
    bool stopped = false;
    scene.moves.for_each(part.first, part.last, [&](const StoredPoint& point) {
        if (++visited % stop_check_interval == 0 && stop && stop()) {
            stopped = true;
            return false;
        }
        tracer.visit(point);
        return true;
    });
    tracer.finish();
    return !stopped;
}

std::size_t thread_count(const MoveStore& moves)
{
    if (moves.size() < parallel_from)
        return 1;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, max_threads);
}

}  // namespace

// A big job is cut in stretches drawn side by side, each but the first into a
// layer of its own; the layers then go over the image in the job's order.
bool draw_paths(QImage& image, const Scene& scene, const Camera& camera, const Switches& switches,
                const std::function<bool()>& stop)
{
    const std::vector<Part> parts = parts_of(scene.moves, thread_count(scene.moves));
    if (parts.size() < 2)
        return draw_part(image, scene, camera, switches, parts.empty() ? Part{} : parts.front(), stop);
    std::vector<QImage> layers;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        layers.emplace_back(image.size(), QImage::Format_ARGB32_Premultiplied);
        layers.back().setDevicePixelRatio(image.devicePixelRatio());  // laid over it pixel for pixel
        layers.back().fill(Qt::transparent);
    }
    std::atomic<bool> stopped{false};
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < parts.size(); ++k)
            helpers.emplace_back([&, k] {
                if (!draw_part(layers[k - 1], scene, camera, switches, parts[k], stop))
                    stopped = true;
            });
        if (!draw_part(image, scene, camera, switches, parts.front(), stop))
            stopped = true;
    }
    if (stopped)
        return false;
    QPainter painter(&image);
    for (const QImage& layer : layers)
        painter.drawImage(0, 0, layer);
    return true;
}

}  // namespace ketrun::preview
