/*
 * Maps job coordinates to the view's plane and to pixels, and back. The weights in axes_of feed
 * both plane_point and projection, while job_point_at undoes them by hand, so a change to a view's
 * axes must be made in both places. The plane's v points up and pixel y points down, hence the
 * opposite signs for the two directions. The free functions leave the camera they are given alone
 * and return a new one.
 */
#include "app/preview/camera.h"

#include <algorithm>
#include <cmath>

namespace ketrun::preview {
namespace {

constexpr double iso_u = 0.8660254037844386;  // cos 30°
constexpr double iso_v = 0.5;                 // sin 30°
constexpr double fit_margin_across = 96;      // pixels each side: room for the height written right of the job
constexpr double fit_margin_up = 40;          // and for the width below it
constexpr double empty_job_scale = 4;

// The plane's axes as weights of x, y and z.
struct Axes {
    double ux, uy, uz;
    double vx, vy, vz;
};

Axes axes_of(View view)
{
    switch (view) {
    case View::front: return {1, 0, 0, 0, 0, 1};
    case View::side: return {0, 1, 0, 0, 0, 1};
    case View::iso: return {iso_u, iso_u, 0, -iso_v, iso_v, 1};
    // Top and Carved share the axes returned after the switch.
    case View::top:
    case View::carved: break;
    }
    return {1, 0, 0, 0, 1, 0};
}

}  // namespace

QPointF Camera::plane_point(const gcode::Point& p) const noexcept
{
    const Axes a = axes_of(view);
    return {a.ux * p.x + a.uy * p.y + a.uz * p.z, a.vx * p.x + a.vy * p.y + a.vz * p.z};
}

QPointF Camera::plane_at(QPointF screen) const noexcept
{
    return {centre.x() + (screen.x() - viewport.width() / 2) / scale,
            centre.y() - (screen.y() - viewport.height() / 2) / scale};
}

gcode::Point Camera::job_point_at(QPointF screen) const noexcept
{
    const QPointF p = plane_at(screen);
    switch (view) {
    case View::front: return {p.x(), 0, p.y()};
    case View::side: return {0, p.x(), p.y()};
    // With z at 0, u / iso_u is x + y and v / iso_v is y - x. Sums of 4 and -2 give x = (4 + 2) /
    // 2 = 3 and y = (4 - 2) / 2 = 1.
    case View::iso: return {(p.x() / iso_u - p.y() / iso_v) / 2, (p.x() / iso_u + p.y() / iso_v) / 2, 0};
    case View::top:
    case View::carved: break;
    }
    return {p.x(), p.y(), 0};
}

Projection Camera::projection() const noexcept
{
    const Axes a = axes_of(view);
    // The offsets put the centre in the middle of the viewport: at scale 2, centre (10, 5) and 200
    // by 100 pixels they are 80 and 60, so the centre lands on (100, 50).
    return {scale * a.ux, scale * a.uy, scale * a.uz, viewport.width() / 2 - centre.x() * scale,
            -scale * a.vx, -scale * a.vy, -scale * a.vz, viewport.height() / 2 + centre.y() * scale};
}

Camera fitted(View view, const gcode::Bounds& extents, QSizeF viewport)
{
    Camera camera{view, empty_job_scale, {}, viewport};
    if (extents.empty())
        return camera;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    // Bits 0, 1 and 2 of the corner number choose the maximum of x, y and z. All eight corners
    // count, as the isometric view mixes the axes.
    for (int corner = 0; corner < 8; ++corner) {
        const gcode::Point p{corner & 1 ? extents.max.x : extents.min.x, corner & 2 ? extents.max.y : extents.min.y,
                             corner & 4 ? extents.max.z : extents.min.z};
        const QPointF q = camera.plane_point(p);
        u0 = std::min(u0, q.x()), u1 = std::max(u1, q.x());
        v0 = std::min(v0, q.y()), v1 = std::max(v1, q.y());
    }
    camera.centre = {(u0 + u1) / 2, (v0 + v1) / 2};
    // At least one pixel of room keeps the scale positive when the viewport is smaller than its
    // margins.
    const double room_u = std::max(viewport.width() - 2 * fit_margin_across, 1.0);
    const double room_v = std::max(viewport.height() - 2 * fit_margin_up, 1.0);
    // A job without width here leaves the choice to the other direction. If neither limits the
    // scale, as for a single point, the scale for an empty job is used below.
    const double fit_u = u1 > u0 ? room_u / (u1 - u0) : Camera::max_scale;
    const double fit_v = v1 > v0 ? room_v / (v1 - v0) : Camera::max_scale;
    const double scale = std::min(fit_u, fit_v);
    camera.scale = scale < Camera::max_scale ? std::max(scale, Camera::min_scale) : empty_job_scale;
    return camera;
}

Camera zoomed(const Camera& camera, QPointF anchor, double factor)
{
    Camera result = camera;
    result.scale = std::clamp(camera.scale * factor, Camera::min_scale, Camera::max_scale);
    // The held point comes from the old scale and the new centre from the clamped one, so the
    // anchor stays put even at a zoom limit.
    const QPointF held = camera.plane_at(anchor);
    result.centre = {held.x() - (anchor.x() - camera.viewport.width() / 2) / result.scale,
                     held.y() + (anchor.y() - camera.viewport.height() / 2) / result.scale};
    return result;
}

Camera panned(const Camera& camera, QPointF delta)
{
    Camera result = camera;
    // Dragging 10 pixels right at scale 2 moves the centre 5 mm to the left, so the job follows
    // the pointer.
    result.centre += QPointF(-delta.x() / camera.scale, delta.y() / camera.scale);
    return result;
}

Camera in_device_pixels(const Camera& camera, double ratio)
{
    Camera device = camera;
    device.scale = camera.scale * ratio;
    // Rounded up to whole pixels: 101 at a ratio of 1.5 becomes 152. The centre is in mm and needs
    // no change.
    device.viewport = QSizeF(std::ceil(camera.viewport.width() * ratio), std::ceil(camera.viewport.height() * ratio));
    return device;
}

}  // namespace ketrun::preview
