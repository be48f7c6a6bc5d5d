/*
 * Shows the material after the job as a picture lit from one side. visible_grid chooses the grid
 * for the part of the job in view, shade_depths turns a depth map into an image, and draw_surface
 * paints that image over plain material; depth_at reads one depth back from the map. The image is
 * placed by the grid of the surface's map, so the two must belong together.
 */
#include "app/preview/carved_surface.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace ketrun::preview {
namespace {

constexpr QRgb untouched = qRgb(236, 224, 198);  // pale wood
// From just below the top to the deepest: sand, amber, brown, dark red-brown.
constexpr std::array<QRgb, 4> ramp{qRgb(220, 186, 128), qRgb(204, 138, 66), qRgb(166, 94, 44), qRgb(124, 60, 30)};
constexpr int ramp_levels = 256;
// Depths below this (mm) count as untouched: the carver's rounding.
constexpr float untouched_below = 1e-4f;

// The light comes from the upper left and above (x right, y up, z up).
constexpr double light_x = -1, light_y = 1, light_z = 1.4;
// Ground turned away from the light keeps this share of its colour; ground facing it is capped at
// the value below.
constexpr double ambient = 0.3;
constexpr double brightest = 1.15;

// Adding 0.5 makes the cast round to the nearest value, which holds because colour channels aren't
// negative.
int mix(int from, int to, double amount) { return static_cast<int>(from + (to - from) * amount + 0.5); }

std::array<QRgb, ramp_levels> make_ramp()
{
    std::array<QRgb, ramp_levels> colours{};
    for (int level = 0; level < ramp_levels; ++level) {
        // Spreads the levels over the three stretches between the four colours: level 128 gives
        // about 1.506, just past halfway from the second colour to the third.
        const double at = level / double(ramp_levels - 1) * (ramp.size() - 1);
        // The last level gives exactly 3; holding the index at 2 keeps from + 1 inside the ramp,
        // and the amount becomes 1.
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(at), ramp.size() - 2);
        const double amount = at - static_cast<double>(from);
        const QRgb a = ramp[from], b = ramp[from + 1];
        colours[static_cast<std::size_t>(level)] = qRgb(mix(qRed(a), qRed(b), amount), mix(qGreen(a), qGreen(b), amount),
                                                        mix(qBlue(a), qBlue(b), amount));
    }
    return colours;
}

const std::array<QRgb, ramp_levels>& ramp_colours()
{
    // Built on the first call and shared by the later ones.
    static const std::array<QRgb, ramp_levels> colours = make_ramp();
    return colours;
}

QRgb lit(QRgb colour, double light)
{
    // The clamp is needed because light can exceed 1: 236 * 1.15 is about 271.
    const auto channel = [light](int c) { return std::clamp(static_cast<int>(c * light + 0.5), 0, 255); };
    return qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
}

// How brightly the surface with this slope (height per mm along x and y) is
// lit, 1 for level ground.
double light_on(double slope_x, double slope_y)
{
    static const double length = std::sqrt(light_x * light_x + light_y * light_y + light_z * light_z);
    const double normal = std::sqrt(slope_x * slope_x + slope_y * slope_y + 1);
    // The cosine of the angle between the light and the surface's normal (-slope_x, -slope_y, 1).
    const double lambert = (-slope_x * light_x - slope_y * light_y + light_z) / (normal * length);
    // Dividing by the cosine for level ground makes flat areas come out at 0.3 + 0.7 = 1, so they
    // keep their exact colour.
    const double level = light_z / length;
    return std::clamp(ambient + (1 - ambient) * std::max(lambert, 0.0) / level, ambient, brightest);
}

}  // namespace

QRgb material_colour() { return untouched; }

QRgb depth_colour(double fraction)
{
    // Fractions outside 0 to 1 take the end colours; 0.5 gives 127.5 and so entry 128.
    const double level = std::clamp(fraction, 0.0, 1.0) * (ramp_levels - 1);
    return ramp_colours()[static_cast<std::size_t>(level + 0.5)];
}

QImage shade_depths(const carving::DepthMap& map, double deepest)
{
    const int width = static_cast<int>(map.width()), height = static_cast<int>(map.height());
    QImage image(width, height, QImage::Format_RGB32);
    // An empty map or a failed allocation gives a null image, which draw_surface checks for.
    if (image.isNull())
        return image;
    // With no positive deepest value the factor is 0, which avoids a division by zero and gives
    // cut pixels the first ramp colour.
    const double per_depth = deepest > 0 ? 1 / deepest : 0;
    const double across = 1 / (2 * map.pitch());  // central differences span two pixels
    const std::span<const float> depths = map.depths();
    const auto at = [&](int column, int row) {
        // Neighbours beyond the border repeat the edge's depth, so the slopes below never read
        // outside the map.
        column = std::clamp(column, 0, width - 1);
        row = std::clamp(row, 0, height - 1);
        return depths[static_cast<std::size_t>(row) * map.width() + static_cast<std::size_t>(column)];
    };
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - row));
        for (int column = 0; column < width; ++column) {
            const float depth = at(column, row);
            const QRgb colour = depth < untouched_below ? untouched : depth_colour(depth * per_depth);
            // The surface's height is minus the depth.
            const double slope_x = (at(column - 1, row) - at(column + 1, row)) * across;
            const double slope_y = (at(column, row - 1) - at(column, row + 1)) * across;
            line[column] = lit(colour, light_on(slope_x, slope_y));
        }
    }
    return image;
}

// The camera's plane coordinates are used as job x and y, which holds for the Top and Carved views
// only.
std::optional<carving::Grid> visible_grid(const gcode::Bounds& extent, const Camera& camera, double screen_pixels)
{
    // Written as a negation so that a NaN scale is turned away too.
    if (extent.empty() || !(camera.scale > 0))
        return std::nullopt;
    // Pixel y grows downwards, so the lowest x and y lie at the viewport's bottom left.
    const QPointF low = camera.plane_at({0, camera.viewport.height()});
    const QPointF high = camera.plane_at({camera.viewport.width(), 0});
    gcode::Bounds shown;
    shown.min = {std::max(extent.min.x, low.x()), std::max(extent.min.y, low.y()), 0};
    shown.max = {std::min(extent.max.x, high.x()), std::min(extent.max.y, high.y()), 0};
    // The job lies wholly outside the view.
    if (shown.min.x > shown.max.x || shown.min.y > shown.max.y)
        return std::nullopt;
    // Two screen pixels at a scale of 4 pixels per mm ask for a pitch of 0.5 mm.
    const double pitch = screen_pixels / camera.scale;
    return carving::choose_grid(shown, pitch).grid;
}

void draw_surface(QPainter& painter, const CarvedSurface& surface, const Camera& camera)
{
    if (surface.extent.empty())
        return;
    const Projection project = camera.projection();
    // The highest y comes first, as it is the top edge on the screen.
    const QRectF material(project(surface.extent.min.x, surface.extent.max.y, 0),
                          project(surface.extent.max.x, surface.extent.min.y, 0));
    // Filled first, so that material outside the map, or without any map yet, shows as untouched.
    painter.fillRect(material, QColor::fromRgb(untouched));
    if (!surface.map || surface.image.isNull())
        return;
    const carving::Grid& grid = surface.map->grid();
    // Each map pixel is centred on its grid point, so the image reaches half a pixel beyond the
    // first and last points.
    const QRectF placed(project(grid.x_of(-0.5), grid.y_of(grid.height - 0.5), 0),
                        project(grid.x_of(grid.width - 0.5), grid.y_of(-0.5), 0));
    painter.drawImage(placed, surface.image);
}

std::optional<double> depth_at(const CarvedSurface& surface, double x, double y)
{
    if (!surface.map)
        return std::nullopt;
    const carving::Grid& grid = surface.map->grid();
    // Takes the nearest grid point: with origin 0 and pitch 0.5, x = 1.3 gives 2.6 and so column
    // 3.
    const double column = std::round((x - grid.origin_x) / grid.pitch);
    const double row = std::round((y - grid.origin_y) / grid.pitch);
    // Tested before the casts to unsigned, which negative or too large values would not survive;
    // NaN fails the test as well.
    if (!(column >= 0 && row >= 0 && column < grid.width && row < grid.height))
        return std::nullopt;
    return surface.map->depth(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
}

}  // namespace ketrun::preview
