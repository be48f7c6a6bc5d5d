// How job coordinates (mm) land on the screen: the view's projection onto
// its plane, then a scale (pixels per mm) around a centre. A value type, so
// that a drawing is a function of the camera it is drawn with.
#pragma once

#include "gcode/arc_geometry.h"
#include "gcode/move.h"

#include <QPointF>
#include <QSizeF>

namespace ketrun::preview {

// Top looks down on XY, Front on XZ, Side on YZ; the isometric view shows X
// running to the lower right, Y to the upper right and Z up. Carved looks
// down as Top does, on the material's surface after the job.
enum class View { top, front, side, iso, carved };

// The camera's map from job coordinates straight to pixels, for hot loops.
struct Projection {
    double xx, xy, xz, x0;
    double yx, yy, yz, y0;

    QPointF operator()(double x, double y, double z) const noexcept
    {
        return {xx * x + xy * y + xz * z + x0, yx * x + yy * y + yz * z + y0};
    }
    QPointF operator()(const gcode::Point& p) const noexcept { return (*this)(p.x, p.y, p.z); }
};

struct Camera {
    View view = View::top;
    double scale = 1;  // pixels per mm
    QPointF centre;    // the point of the view's plane (mm) at the middle of the viewport
    QSizeF viewport;   // pixels

    static constexpr double min_scale = 1e-3;
    static constexpr double max_scale = 1e5;

    // The point's place in the view's plane, mm; v points up.
    QPointF plane_point(const gcode::Point& p) const noexcept;
    QPointF to_screen(const gcode::Point& p) const noexcept { return projection()(p); }
    QPointF plane_at(QPointF screen) const noexcept;
    // The job point under `screen` on the view's plane through the origin
    // (Z 0 for Top, Carved and the isometric view, Y 0 for Front, X 0 for Side).
    gcode::Point job_point_at(QPointF screen) const noexcept;
    Projection projection() const noexcept;

    friend bool operator==(const Camera&, const Camera&) = default;
};

// The camera that shows all of `extents` in `viewport`, with a margin for the
// figures written beside the job.
Camera fitted(View view, const gcode::Bounds& extents, QSizeF viewport);
// Zoomed by `factor`, keeping the job point under `anchor` (pixels) in place.
Camera zoomed(const Camera& camera, QPointF anchor, double factor);
// Moved with the pointer by `delta` pixels.
Camera panned(const Camera& camera, QPointF delta);
// The same view in the device's pixels, `ratio` of them to a logical pixel
// (1.5 on a screen at 150 %): what a picture is drawn with to be sharp there.
Camera in_device_pixels(const Camera& camera, double ratio);

}  // namespace ketrun::preview
