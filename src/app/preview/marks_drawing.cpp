/*
 * Draws the annotations around a job with a QPainter. Positions come from projecting job
 * coordinates through the camera, while arrow lengths, marker radii and label gaps are fixed in
 * pixels and so keep their size at each zoom. The two public functions are separate so that the
 * paths can be painted between them; each saves the painter, turns on antialiasing and restores
 * it, which leaves the helpers free to change pens and brushes. The box and its written sizes both
 * come from the scene's cut_bounds and are left out when those are empty.
 */
#include "app/preview/marks_drawing.h"

#include "app/preview/figures.h"
#include "app/preview/palette.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <utility>

namespace ketrun::preview {
namespace {

using gcode::Point;

constexpr double axis_length = 40;  // pixels
constexpr double marker_radius = 7;
constexpr double label_gap = 6;

// Leaves the painter's pen set to `colour` at width 1.5. An empty label gives a bare arrow.
void draw_arrow(QPainter& painter, QPointF from, QPointF to, const QColor& colour, const QString& label)
{
    painter.setPen(QPen(colour, 1.5));
    painter.drawLine(from, to);
    // Runs from the tip to the tail, so each barb, turned 25 degrees to either side of it, starts
    // at the tip.
    const QLineF back(to, from);
    for (const double turn : {25.0, -25.0}) {
        QLineF barb = back;
        barb.setLength(8);
        barb.setAngle(back.angle() + turn);
        painter.drawLine(barb);
    }
    // The label is centred 9 pixels past the tip in the arrow's own direction, so it clears the
    // barbs whichever way the arrow points.
    QLineF beyond(from, to);
    beyond.setLength(beyond.length() + 9);
    const QRectF box(beyond.p2() - QPointF(6, 7), QSizeF(12, 14));
    painter.drawText(box, Qt::AlignCenter, label);
}

// Projects a unit step along each axis for its direction alone, then stretches it to the fixed
// length; a foreshortened axis is therefore drawn as long as the others.
void draw_axes(QPainter& painter, const Camera& camera)
{
    const QPointF origin = camera.to_screen({0, 0, 0});
    const std::array<std::pair<Point, QColor>, 3> axes{{{{1, 0, 0}, x_axis_colour},
                                                        {{0, 1, 0}, y_axis_colour},
                                                        {{0, 0, 1}, z_axis_colour}}};
    const QString names = QStringLiteral("XYZ");
    for (std::size_t i = 0; i < axes.size(); ++i) {
        QLineF direction(origin, camera.to_screen(axes[i].first));
        // A projected step this short has no usable direction to stretch.
        if (direction.length() < 1e-6)
            continue;  // the axis points at the viewer
        direction.setLength(axis_length);
        draw_arrow(painter, origin, direction.p2(), axes[i].second, names.at(static_cast<qsizetype>(i)));
    }
}

// The size of one edge written beside its middle, outside the box.
void label_edge(QPainter& painter, QLineF edge, QPointF box_centre, const QString& text)
{
    const QPointF middle = edge.center();
    // Away from the box's centre is outside. If the edge's middle falls on that centre, as when
    // the box looks flat in this view, the text goes below the edge, since y grows downwards on
    // the screen.
    QLineF outward(box_centre, middle);
    if (outward.length() < 1e-6)
        outward = QLineF(middle, middle + QPointF(0, 1));
    const QLineF unit = outward.unitVector();
    const QPointF n(unit.dx(), unit.dy());
    const QSizeF size = QFontMetricsF(painter.font()).size(Qt::TextSingleLine, text);
    // Adds half the text's extent along the outward direction, so that wide labels clear steep
    // edges too. For a 40 by 12 text straight below an edge, n is (0, 1) and reach is 6 + 0 + 6 =
    // 12, leaving a gap of 6 pixels above the text.
    const double reach = label_gap + std::abs(n.x()) * size.width() / 2 + std::abs(n.y()) * size.height() / 2;
    const QPointF centre = middle + n * reach;
    painter.drawText(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), Qt::AlignCenter, text);
}

// The box's corner with the given ends of each axis (bit 0 X, 1 Y, 2 Z).
Point corner(const gcode::Bounds& b, int which)
{
    // For example, 5 (bits 1 and 4) gives max X, min Y and max Z.
    return {which & 1 ? b.max.x : b.min.x, which & 2 ? b.max.y : b.min.y, which & 4 ? b.max.z : b.min.z};
}

// The width along the view's horizontal axis and the height along its
// vertical one, as the bits of the box's corners (1 X, 2 Y, 4 Z).
std::pair<int, int> across_and_up(View view)
{
    switch (view) {
    case View::front: return {1, 4};
    case View::side: return {2, 4};
    case View::top:
    case View::carved:
    case View::iso: break;
    }
    // Seen from above or at an angle, the X and Y sizes are written; the Z size appears in the
    // front and side views.
    return {1, 2};
}

// The mean of the eight projected corners, which label_edge uses to tell outside from inside.
QPointF screen_centre(const gcode::Bounds& b, const Camera& camera)
{
    QPointF centre;
    for (int c = 0; c < 8; ++c)
        centre += camera.to_screen(corner(b, c)) / 8;
    return centre;
}

// Labels two edges that meet at the far end of the across axis: one from corner 0 to `across`, the
// other from there to `across | up`. In the front view these are corners 0 to 1 for X and 1 to 5
// for Z.
void draw_sizes(QPainter& painter, const Scene& scene, const Camera& camera)
{
    const gcode::Bounds& b = scene.cut_bounds;
    if (b.empty())
        return;
    const auto [across, up] = across_and_up(camera.view);
    // Indexed by half the axis bit: 1, 2 and 4 become 0, 1 and 2.
    const double sizes[] = {b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z};
    const QPointF centre = screen_centre(b, camera);
    painter.setPen(QPen(bounds_colour.darker(160)));
    label_edge(painter, QLineF(camera.to_screen(corner(b, 0)), camera.to_screen(corner(b, across))), centre,
               size_text(sizes[across / 2], scene.units));
    label_edge(painter, QLineF(camera.to_screen(corner(b, across)), camera.to_screen(corner(b, across | up))), centre,
               size_text(sizes[up / 2], scene.units));
}

// A circle with a cross through it for each change. The brush cleared here also stays in force for
// draw_probes, which runs next and sets none, so its circles are hollow too.
void draw_tool_changes(QPainter& painter, const Scene& scene, const Camera& camera)
{
    painter.setPen(QPen(tool_change_colour, 2));
    painter.setBrush(Qt::NoBrush);
    for (const Point& at : scene.tool_changes) {
        const QPointF p = camera.to_screen(at);
        painter.drawEllipse(p, marker_radius, marker_radius);
        painter.drawLine(p - QPointF(marker_radius, 0), p + QPointF(marker_radius, 0));
        painter.drawLine(p - QPointF(0, marker_radius), p + QPointF(0, marker_radius));
        // Left of the mark: the origin's axes often stand to its right.
        const QString label = QStringLiteral("Tool change");
        // Text is placed by its left end, so its width is subtracted to make it finish 4 pixels
        // left of the circle.
        const double width = QFontMetricsF(painter.font()).horizontalAdvance(label);
        painter.drawText(p + QPointF(-marker_radius - 4 - width, -marker_radius - 2), label);
    }
}

// A probe: an arrow to where it touched, named beside its tip.
void draw_probes(QPainter& painter, const Scene& scene, const Camera& camera)
{
    painter.setPen(QPen(tool_change_colour, 1.5));
    for (const Scene::Probe& probe : scene.probes) {
        const QPointF from = camera.to_screen(probe.from), to = camera.to_screen(probe.to);
        // A probe along the line of sight, such as one straight down seen from the top, has no
        // length on the screen; its circle and name still mark it.
        if (QLineF(from, to).length() >= 1)
            draw_arrow(painter, from, to, tool_change_colour, {});
        painter.drawEllipse(to, 3, 3);
        painter.drawText(to + QPointF(marker_radius + 4, 4), QStringLiteral("Probe"));
    }
}

}  // namespace

// Four of the eight corners lack a given axis bit, so the loops draw four edges per axis, 12 in
// all.
void draw_bounds_box(QPainter& painter, const Scene& scene, const Camera& camera)
{
    const gcode::Bounds& b = scene.cut_bounds;
    if (b.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(bounds_colour, 1));
    // Every edge joins two corners that differ in one axis; edges that
    // coincide on the screen are drawn twice, which changes nothing.
    for (int c = 0; c < 8; ++c)
        for (const int axis : {1, 2, 4})
            if (!(c & axis))
                painter.drawLine(camera.to_screen(corner(b, c)), camera.to_screen(corner(b, c | axis)));
    painter.restore();
}

// Later marks cover earlier ones where they overlap.
void draw_marks(QPainter& painter, const Scene& scene, const Camera& camera)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    draw_sizes(painter, scene, camera);
    draw_axes(painter, camera);
    draw_tool_changes(painter, scene, camera);
    draw_probes(painter, scene, camera);
    painter.restore();
}

}  // namespace ketrun::preview
