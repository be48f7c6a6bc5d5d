// The drawing of a job: the wheel zooms around the pointer, dragging pans.
// A big job is drawn on a background thread; until its new picture arrives,
// the last one is shown moved and scaled, so every frame is quick. The
// Carved view shows the job's carved surface under the paths, carved on a
// thread of its own for each new camera once the input pauses.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/carved_surface.h"
#include "app/preview/loaded_job.h"
#include "app/preview/picture.h"
#include "app/preview/scene.h"
#include "app/preview/surface_carver.h"
#include "app/preview/switches.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace ketrun::preview {

class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    // Jobs with at most this many points are drawn within the frame itself.
    static constexpr std::size_t drawn_in_frame_limit = 200'000;

    explicit PreviewCanvas(QWidget* parent = nullptr);

    // Shows `scene` (null for none) fitted in the current view; with no
    // job, the Carved view shows only its paths.
    void set_scene(std::shared_ptr<const Scene> scene);
    // Shows the job's scene, and in the Carved view its carved surface.
    void set_job(std::shared_ptr<const LoadedJob> job);
    // The tools the surface is carved with, by piece.
    void set_chosen_tools(ChosenTools chosen);
    const Scene* scene() const noexcept { return scene_.get(); }
    // Changes the view and fits the job in it.
    void set_view(View view);
    void set_switches(const Switches& switches);
    const Camera& camera() const noexcept { return camera_; }
    void set_camera(const Camera& camera);
    void fit();
    // Whether the paths shown are drawn for the camera and switches of now.
    bool picture_is_current() const;
    // The carved surface shown (or last shown) in the Carved view.
    const CarvedSurface& surface() const noexcept { return surface_; }
    // Whether the sharp surface for the camera and tools of now is shown.
    bool surface_is_current() const;
    // The carved depth under `screen`, in the Carved view where it is known.
    std::optional<double> depth_at(QPointF screen) const;

signals:
    void pointer_moved(QPointF position);  // pixels
    void pointer_left();
    void picture_ready();  // a picture for the camera and switches of now is shown
    void surface_ready(const ketrun::preview::CarvedSurface& surface);  // a coarse or sharp one, just shown

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool drawn_in_frame() const;
    void changed();
    void draw_at_once();
    void request_picture();
    void take_picture(const Picture& picture);
    Camera picture_camera() const;
    void draw_picture_moved(QPainter& painter) const;
    bool carved_view() const noexcept { return camera_.view == View::carved; }
    void request_surface();
    void take_surface(const CarvedSurface& surface);

    std::shared_ptr<const Scene> scene_;
    Camera camera_;
    Switches switches_;
    Picture picture_;
    PictureRenderer renderer_;
    QTimer settle_;  // a big job's new picture waits until the input pauses
    std::shared_ptr<const LoadedJob> job_;
    ChosenTools chosen_;
    CarvedSurface surface_;
    SurfaceCarver carver_;
    QTimer carve_settle_;  // a new surface waits until the input pauses
    std::uint64_t surface_request_ = 0;  // the one the surface shown should answer
    Camera requested_camera_;            // what it was asked for
    std::optional<QPointF> drag_from_;
    bool fit_kept_ = true;  // the job is fitted and stays so when the size changes
};

}  // namespace ketrun::preview
