#include "app/preview/line_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ketrun::preview {
namespace {

constexpr int dash_on = 5;
constexpr int dash_period = 9;  // pixels: 5 drawn, 4 left out
constexpr double edge_slack = 1e-6;

}  // namespace

LineRaster::LineRaster(QImage& image)
    : bits_(reinterpret_cast<QRgb*>(image.bits())),
      stride_(image.bytesPerLine() / 4),
      width_(image.width()),
      height_(image.height())
{
}

void LineRaster::solid(QPointF from, QPointF to, QRgb colour)
{
    line(from, to, [colour](QRgb& pixel) { pixel = colour; });
}

void LineRaster::dashed(QPointF from, QPointF to, QRgb colour, int& phase)
{
    line(from, to, [colour, &phase](QRgb& pixel) {
        if (phase < dash_on)
            pixel = colour;
        if (++phase == dash_period)
            phase = 0;
    });
}

// From pixel centre to pixel centre in fixed point, one pixel per step along
// the longer axis: no branch that depends on the direction. The ends are
// clipped into the image first, and every pixel lies between them.
template <class Plot>
void LineRaster::line(QPointF from, QPointF to, Plot&& plot)
{
    if (!clip(from, to))
        return;
    const int x0 = static_cast<int>(from.x()), y0 = static_cast<int>(from.y());
    const int x1 = static_cast<int>(to.x()), y1 = static_cast<int>(to.y());
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    constexpr std::int64_t one = 1 << 16;
    std::int64_t x = x0 * one + one / 2, y = y0 * one + one / 2;
    const std::int64_t step_x = steps ? (x1 - x0) * one / steps : 0;
    const std::int64_t step_y = steps ? (y1 - y0) * one / steps : 0;
    for (int i = 0; i <= steps; ++i, x += step_x, y += step_y)
        plot(bits_[(y >> 16) * stride_ + (x >> 16)]);
}

// Liang-Barsky against the image (up to just short of its far edges, so that
// the ends round down to pixels in it); false when nothing is left.
bool LineRaster::clip(QPointF& from, QPointF& to) const
{
    if (!std::isfinite(from.x() + from.y() + to.x() + to.y()) || width_ == 0 || height_ == 0)
        return false;
    // Most segments lie wholly inside or wholly beyond one edge.
    const double right = width_ - edge_slack, bottom = height_ - edge_slack;
    const auto inside = [=](QPointF p) { return p.x() >= 0 && p.x() <= right && p.y() >= 0 && p.y() <= bottom; };
    if (inside(from) && inside(to))
        return true;
    if ((from.x() < 0 && to.x() < 0) || (from.x() > right && to.x() > right) || (from.y() < 0 && to.y() < 0) ||
        (from.y() > bottom && to.y() > bottom))
        return false;
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {from.x(), right - from.x(), from.y(), bottom - from.y()};
    double enter = 0, leave = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter > leave)
        return false;
    const QPointF start = from;
    from = start + QPointF(dx, dy) * enter;
    to = start + QPointF(dx, dy) * leave;
    // Rounding in the steps above may leave an end a hair outside.
    from = QPointF(std::clamp(from.x(), 0.0, right), std::clamp(from.y(), 0.0, bottom));
    to = QPointF(std::clamp(to.x(), 0.0, right), std::clamp(to.y(), 0.0, bottom));
    return true;
}

}  // namespace ketrun::preview
