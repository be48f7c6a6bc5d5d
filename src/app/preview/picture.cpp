/*
 * Draws a job's paths into an image, and runs that drawing on one pool thread. Each request takes
 * the next number, and the drawing asks through its stop function whether that number is still the
 * latest. A stale drawing ends as a null image, or is dropped when it is delivered.
 */
#include "app/preview/picture.h"

#include "app/preview/marks_drawing.h"
#include "app/preview/palette.h"
#include "app/preview/path_drawing.h"

#include <QPainter>

namespace ketrun::preview {

Picture draw_picture(const Scene& scene, const Camera& camera, const Switches& switches,
                     const std::function<bool()>& stop, double pixel_ratio)
{
    // Over the carved surface, the paths alone, on nothing.
    const bool over_surface = camera.view == View::carved;
    const Camera device = in_device_pixels(camera, pixel_ratio);
    Picture picture{QImage(device.viewport.toSize(), over_surface ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
                    camera, switches, pixel_ratio};
    // A painter on the image draws in logical pixels; the paths' own raster in the image's.
    picture.image.setDevicePixelRatio(pixel_ratio);
    if (over_surface) {
        picture.image.fill(Qt::transparent);
        if (!switches.carved_paths)
            return picture;
    } else {
        picture.image.fill(background_colour);
        // The painter ends with this block, before draw_paths writes to the same image.
        QPainter painter(&picture.image);
        draw_bounds_box(painter, scene, camera);
    }
    if (!draw_paths(picture.image, scene, device, switches, stop))
        picture.image = QImage();
    return picture;
}

PictureRenderer::PictureRenderer(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
}

PictureRenderer::~PictureRenderer()
{
    cancel();
    // The task reads latest_ through this object, so it must end before the members go.
    pool_.waitForDone();
}

void PictureRenderer::request(std::shared_ptr<const Scene> scene, const Camera& camera, const Switches& switches,
                              double pixel_ratio)
{
    const int generation = ++latest_;
    pool_.start([this, scene = std::move(scene), camera, switches, pixel_ratio, generation] {
        const auto stale = [this, generation] { return latest_.load() != generation; };
        if (stale())
            return;
        Picture picture = draw_picture(*scene, camera, switches, stale, pixel_ratio);
        if (picture.image.isNull())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, picture = std::move(picture), generation] {
                // A newer request or a cancel may have come while this call waited in the queue.
                if (latest_.load() == generation)
                    emit ready(picture);
            },
            Qt::QueuedConnection);
    });
}

void PictureRenderer::cancel()
{
    // No request holds this new number, so whatever is being drawn or delivered turns stale.
    ++latest_;
}

}  // namespace ketrun::preview
