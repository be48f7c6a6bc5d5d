// Finds when the tool passes the point of the paths nearest the pointer on a
// thread of its own: in a job of millions of moves seen whole, thousands of
// blocks lie under the pointer, and the window must not wait for them. A
// new look gives up the one under way; only the latest one's answer comes,
// through a queued call in the window's thread.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/loaded_job.h"
#include "app/preview/switches.h"

#include <QObject>
#include <QPointF>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ketrun::preview {

class PathTimeLookup : public QObject {
    Q_OBJECT

public:
    // The seconds from the job's start, or none when no path lies near.
    using Answer = std::function<void(std::optional<double> seconds)>;

    explicit PathTimeLookup(QObject* parent = nullptr);
    ~PathTimeLookup() override;  // gives up the look under way and waits for its thread

    // Looks for the paths within `reach` pixels of `position`; `answer` is
    // called in this object's thread unless a newer look or a cancel came first.
    void request(std::shared_ptr<const LoadedJob> job, const Camera& camera, const Switches& switches,
                 QPointF position, double reach, Answer answer);
    void cancel();
    // A look is under way or its answer not yet delivered.
    bool pending() const noexcept { return pending_; }

private:
    QThreadPool pool_;
    std::uint64_t latest_ = 0;
    bool pending_ = false;
    std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace ketrun::preview
