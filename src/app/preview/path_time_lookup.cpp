/*
 * Looks for one time at a time on a single pool thread. Each request cancels the look before it
 * and takes a new number, and an answer is handed on only if its number is still the latest.
 */
#include "app/preview/path_time_lookup.h"

#include "app/preview/path_index.h"

namespace ketrun::preview {

PathTimeLookup::PathTimeLookup(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
}

PathTimeLookup::~PathTimeLookup()
{
    cancel();
    // The task holds this object's pointer, so the thread must finish before the members go.
    pool_.waitForDone();
}

void PathTimeLookup::request(std::shared_ptr<const LoadedJob> job, const Camera& camera, const Switches& switches,
                             QPointF position, double reach, Answer answer)
{
    cancel();
    const std::uint64_t number = latest_;
    // Each look gets its own flag, since setting the old one back to false would let the cancelled
    // look run on.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    pending_ = true;
    pool_.start([this, job = std::move(job), camera, switches, position, reach, answer = std::move(answer), number,
                 stop = stop_] {
        if (*stop)
            return;
        const auto point = job->index.nearest(job->scene, camera, switches, position, reach, stop.get());
        if (*stop)
            return;
        const std::optional<double> seconds = point ? time_at(job->times, *point) : std::nullopt;
        QMetaObject::invokeMethod(
            this,
            [this, number, seconds, answer] {
                // Compared in the object's own thread, so latest_ needn't be atomic.
                if (number != latest_)
                    return;
                pending_ = false;
                answer(seconds);
            },
            Qt::QueuedConnection);
    });
}

void PathTimeLookup::cancel()
{
    if (stop_)
        *stop_ = true;
    ++latest_;
    pending_ = false;
}

}  // namespace ketrun::preview
