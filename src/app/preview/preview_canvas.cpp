/*
 * Keeps the camera and paints in layers the carved surface, the picture of the paths and the
 * marks. The wheel and a drag go through set_camera to changed(), which starts a timer for what is
 * out of date: a big job's picture, and in the Carved view the surface. When a timer runs out, a
 * background worker is asked, and its result is stored and painted. A small job's picture is drawn
 * in paintEvent instead.
 */
#include "app/preview/preview_canvas.h"

#include "app/preview/marks_drawing.h"
#include "app/preview/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace ketrun::preview {
namespace {

// A viewport 800 pixels wide gets a picture of 800 * 1.5 = 1200, with 200 to spare on each side.
constexpr double picture_margin = 0.25;  // of the viewport, each side: room to pan into
constexpr int settle_ms = 40;
constexpr double zoom_per_degree = 1.0125;  // a wheel notch (15°) zooms by about 1.2

}  // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent)
{
    // Without tracking, pointer_moved would come only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Holds because paintEvent fills the whole widget before anything else, even with no scene.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    settle_.setSingleShot(true);
    settle_.setInterval(settle_ms);
    connect(&settle_, &QTimer::timeout, this, &PreviewCanvas::request_picture);
    connect(&renderer_, &PictureRenderer::ready, this, &PreviewCanvas::take_picture);
    carve_settle_.setSingleShot(true);
    carve_settle_.setInterval(settle_ms);
    connect(&carve_settle_, &QTimer::timeout, this, &PreviewCanvas::request_surface);
    connect(&carver_, &SurfaceCarver::carved, this, &PreviewCanvas::take_surface);
}

void PreviewCanvas::set_job(std::shared_ptr<const LoadedJob> job)
{
    // Points at the scene but shares ownership of the job, so a drawing thread that still holds
    // the scene keeps the whole job alive.
    std::shared_ptr<const Scene> scene = job ? std::shared_ptr<const Scene>(job, &job->scene) : nullptr;
    set_scene(std::move(scene));
    // Only after set_scene, which resets job_.
    job_ = std::move(job);
    if (carved_view())
        request_surface();
}

void PreviewCanvas::set_chosen_tools(ChosenTools chosen)
{
    chosen_ = std::move(chosen);
    if (carved_view())
        request_surface();
}

void PreviewCanvas::set_scene(std::shared_ptr<const Scene> scene)
{
    job_.reset();
    surface_ = {};
    carver_.cancel();
    carve_settle_.stop();
    requested_camera_ = {};
    scene_ = std::move(scene);
    picture_ = {};
    renderer_.cancel();
    camera_ = fitted(camera_.view, scene_ ? scene_->extents : gcode::Bounds{}, size());
    fit_kept_ = true;
    if (scene_ && !drawn_in_frame())
        request_picture();
    update();
}

void PreviewCanvas::set_view(View view)
{
    camera_.view = view;
    fit();
}

void PreviewCanvas::set_switches(const Switches& switches)
{
    switches_ = switches;
    changed();
    // changed() has just started the timers that are needed; this runs them out now.
    draw_at_once();
}

void PreviewCanvas::set_camera(const Camera& camera)
{
    camera_ = camera;
    fit_kept_ = false;
    changed();
}

void PreviewCanvas::fit()
{
    set_camera(fitted(camera_.view, scene_ ? scene_->extents : gcode::Bounds{}, size()));
    // Set after set_camera, which takes every camera it is given as the user's own and clears the
    // flag.
    fit_kept_ = true;
    draw_at_once();
}

bool PreviewCanvas::picture_is_current() const
{
    // The pixel ratio counts too: on a screen scaled differently the same picture would no longer
    // be sharp.
    return !picture_.image.isNull() && picture_.switches == switches_ && picture_.camera == picture_camera() &&
           picture_.pixel_ratio == devicePixelRatioF();
}

bool PreviewCanvas::drawn_in_frame() const
{
    return scene_ && scene_->moves.size() <= drawn_in_frame_limit;
}

void PreviewCanvas::changed()
{
    // Each change starts the timer anew, so changes at 0, 20 and 35 ms lead to one request, at
    // about 75 ms.
    if (scene_ && !drawn_in_frame() && !picture_is_current())
        settle_.start();
    // Compared with the camera last asked for, so that a change of switches alone carves nothing
    // again.
    if (job_ && carved_view() && requested_camera_ != camera_)
        carve_settle_.start();
    update();
}

// A change that comes alone (a switch, Fit, a view) needn't wait for the input to pause.
void PreviewCanvas::draw_at_once()
{
    if (settle_.isActive()) {
        settle_.stop();
        request_picture();
    }
    if (carve_settle_.isActive())
        request_surface();
}

bool PreviewCanvas::surface_is_current() const
{
    // A running timer means that the camera has changed since the last request, even if that
    // request has been answered.
    return job_ && surface_.sharp && surface_.request == surface_request_ && !carve_settle_.isActive();
}

std::optional<double> PreviewCanvas::depth_at(QPointF screen) const
{
    if (!carved_view())
        return std::nullopt;
    const gcode::Point p = camera_.job_point_at(screen);
    return preview::depth_at(surface_, p.x, p.y);
}

void PreviewCanvas::request_surface()
{
    carve_settle_.stop();
    if (!job_ || !carved_view())
        return;
    // Carved at the device's pixels, as sharp as the paths over it.
    surface_request_ = carver_.request(job_, chosen_, in_device_pixels(camera_, devicePixelRatioF()));
    requested_camera_ = camera_;
}

void PreviewCanvas::take_surface(const CarvedSurface& surface)
{
    surface_ = surface;
    update();
    emit surface_ready(surface_);
}

void PreviewCanvas::request_picture()
{
    if (scene_ && !picture_is_current())
        renderer_.request(scene_, picture_camera(), switches_, devicePixelRatioF());
}

void PreviewCanvas::take_picture(const Picture& picture)
{
    // A picture asked for before the latest change can still arrive here. It is kept, as it can be
    // shown moved, but only a current one is announced.
    picture_ = picture;
    update();
    if (picture_is_current())
        emit picture_ready();
}

// The camera of now; for a picture drawn in the background, with room around
// the viewport, so that a pan shows more than an edge until it comes.
Camera PreviewCanvas::picture_camera() const
{
    if (drawn_in_frame())
        return camera_;
    Camera camera = camera_;
    camera.viewport = QSizeF(std::ceil(camera_.viewport.width() * (1 + 2 * picture_margin)),
                             std::ceil(camera_.viewport.height() * (1 + 2 * picture_margin)));
    return camera;
}

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_colour);
    if (!scene_)
        return;
    if (carved_view())
        draw_surface(painter, surface_, camera_);
    const bool fresh = drawn_in_frame() && !picture_is_current();
    if (fresh)
        picture_ = draw_picture(*scene_, picture_camera(), switches_, {}, devicePixelRatioF());
    // A picture of another view can't be moved or scaled into place, so the paths stay away until
    // the new one comes.
    if (!picture_.image.isNull() && picture_.camera.view == camera_.view)
        draw_picture_moved(painter);
    draw_marks(painter, *scene_, camera_);
    if (fresh)
        emit picture_ready();
}

// The picture where the camera of now puts it: moved by a pan, scaled by a zoom.
void PreviewCanvas::draw_picture_moved(QPainter& painter) const
{
    const Camera& from = picture_.camera;
    const double k = camera_.scale / from.scale;
    // The picture's centre goes where the camera of now puts it, less half the scaled picture.
    // With a viewport 800 wide, a picture 1200 wide, scale 2 for both and the camera 10 units
    // further right, left is 400 - 600 - 20 = -220. The sign turns for y, which grows upwards in
    // the job and downwards on the screen.
    QPointF top_left(camera_.viewport.width() / 2 - k * from.viewport.width() / 2 +
                         (from.centre.x() - camera_.centre.x()) * camera_.scale,
                     camera_.viewport.height() / 2 - k * from.viewport.height() / 2 -
                         (from.centre.y() - camera_.centre.y()) * camera_.scale);
    // After a pan alone the picture keeps its size and lands on whole logical pixels, so that
    // scaling doesn't blur its lines.
    if (std::abs(k - 1) < 1e-9) {
        painter.drawImage(QPoint(static_cast<int>(std::lround(top_left.x())), static_cast<int>(std::lround(top_left.y()))),
                          picture_.image);
        return;
    }
    painter.drawImage(QRectF(top_left, from.viewport * k), picture_.image);
}

void PreviewCanvas::resizeEvent(QResizeEvent*)
{
    if (fit_kept_)
        return fit();
    camera_.viewport = size();
    changed();
}

void PreviewCanvas::wheelEvent(QWheelEvent* event)
{
    // The delta comes in eighths of a degree: a notch of 120 is 15 degrees, and one of -120 zooms
    // out by the same factor.
    const double degrees = event->angleDelta().y() / 8.0;
    set_camera(zoomed(camera_, event->position(), std::pow(zoom_per_degree, degrees)));
    event->accept();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton)
        return QWidget::mousePressEvent(event);
    drag_from_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_from_) {
        set_camera(panned(camera_, event->position() - *drag_from_));
        // camera_ already holds the pan so far, so the next event must add only the step from
        // here.
        drag_from_ = event->position();
    }
    emit pointer_moved(event->position());
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent*)
{
    drag_from_.reset();
    setCursor(Qt::OpenHandCursor);
}

void PreviewCanvas::leaveEvent(QEvent*)
{
    emit pointer_left();
}

}  // namespace ketrun::preview
