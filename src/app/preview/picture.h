// A picture of a job's paths, and the drawing of it on a background thread
// for jobs too big to draw between two frames.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/scene.h"
#include "app/preview/switches.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace ketrun::preview {

struct Picture {
    QImage image;  // the background, the box around the cuts and the paths, opaque; in the Carved view the paths alone
    Camera camera; // what it shows; its viewport is the image's size in logical pixels
    Switches switches;
    double pixel_ratio = 1;  // the image's device pixels to a logical one
};

// Draws the picture in `pixel_ratio` device pixels to each logical one, so
// that its lines are sharp on a screen scaled by that much; returns a null
// image when `stop` says to give up.
Picture draw_picture(const Scene& scene, const Camera& camera, const Switches& switches,
                     const std::function<bool()>& stop = {}, double pixel_ratio = 1);

// Draws pictures on a thread of its own. Only the latest request's picture
// arrives; older ones are given up as soon as a newer one comes.
class PictureRenderer : public QObject {
    Q_OBJECT

public:
    explicit PictureRenderer(QObject* parent = nullptr);
    ~PictureRenderer() override;

    void request(std::shared_ptr<const Scene> scene, const Camera& camera, const Switches& switches,
                 double pixel_ratio = 1);
    void cancel();

signals:
    void ready(const ketrun::preview::Picture& picture);

private:
    QThreadPool pool_;
    std::atomic<int> latest_{0};  // the latest request; the destructor waits for the thread
};

}  // namespace ketrun::preview
