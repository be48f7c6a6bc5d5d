// Carves the visible part of a job's surface on a thread of its own: a
// coarse look first, then the sharp one, a grid pixel per screen pixel. A
// new request gives up the one under way; what arrives comes through queued
// signals, in the window's thread, and only for the latest request.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/carved_surface.h"
#include "app/preview/loaded_job.h"
#include "carving/tool.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ketrun::preview {

using ChosenTools = std::vector<std::optional<carving::Tool>>;  // by piece; unset: the header's or the default

class SurfaceCarver : public QObject {
    Q_OBJECT

public:
    // Screen pixels along each grid pixel of the coarse look.
    static constexpr double coarse_pixels = 2;

    explicit SurfaceCarver(QObject* parent = nullptr);
    ~SurfaceCarver() override;  // gives up the carving and waits for its thread

    // Carves `job` as `camera` shows it; returns the request's number.
    std::uint64_t request(std::shared_ptr<const LoadedJob> job, ChosenTools chosen, const Camera& camera);
    // Gives up the carving under way; nothing more arrives from it.
    void cancel();
    bool working() const;

signals:
    void carved(const ketrun::preview::CarvedSurface& surface);  // the coarse look, then the sharp one

private:
    void carve(const LoadedJob& job, const ChosenTools& chosen, const Camera& camera, std::uint64_t number,
               const std::atomic<bool>& stop);
    void post(CarvedSurface surface);

    QThreadPool pool_;
    std::uint64_t latest_ = 0;  // the latest request, in the window's thread
    std::shared_ptr<std::atomic<bool>> stop_;  // tells the request under way to give up
};

// Each piece's tool: the one chosen, else the job's header's or the default.
// Reads the headers of the job's files again; on a failure keeps the tools
// read with the job.
std::vector<carving::Tool> piece_tools(const LoadedJob& job, const ChosenTools& chosen);

}  // namespace ketrun::preview
