/*
 * Runs load_job on a worker thread and brings its progress, result or error back as queued calls.
 * Two things end a reading: stop_ makes the worker give up at its next progress call, and the
 * generation number makes calls already queued by it count for nothing.
 */
#include "app/preview/job_loader.h"

#include <QThread>

#include <chrono>
#include <exception>

namespace ketrun::preview {
namespace {

constexpr auto progress_interval = std::chrono::milliseconds(40);

}  // namespace

JobLoader::JobLoader(QObject* parent) : QObject(parent) {}

JobLoader::~JobLoader()
{
    cancel();
    if (thread_)
        thread_->wait();
}

void JobLoader::start(gcode::Job job)
{
    cancel();
    // The wait must come before stop_ is cleared, or the old thread could miss the request and
    // read on. It also lets reset below destroy a QThread that has finished, as Qt demands.
    if (thread_)
        thread_->wait();  // it stops at its next block
    const int generation = ++generation_;
    stop_ = false;
    thread_.reset(QThread::create([this, job = std::move(job), generation] { read(job, generation); }));
    thread_->start();
}

void JobLoader::cancel()
{
    stop_ = true;
    ++generation_;
}

bool JobLoader::working() const
{
    return thread_ && thread_->isRunning();
}

// Runs on the loader's thread.
void JobLoader::read(const gcode::Job& job, int generation)
{
    // Due at once, so the first call reports; later reports are at least 40 ms apart, which keeps
    // the window's event queue short.
    auto next_report = std::chrono::steady_clock::now();
    const auto progress = [&](std::uint64_t done, std::uint64_t total) {
        if (stop_)
            return false;
        if (const auto now = std::chrono::steady_clock::now(); now >= next_report) {
            next_report = now + progress_interval;
            post(generation, [this, done, total] { emit progressed(done, total); });
        }
        return true;
    };
    try {
        std::shared_ptr<const LoadedJob> result = load_job(job, progress);
        // A null result means the reading was given up, and nothing is sent.
        if (result)
            post(generation, [this, result] { emit loaded(result); });
    } catch (const std::exception& failure) {
        // The text is copied here, while the exception still exists; the call runs later.
        post(generation, [this, reason = QString::fromLocal8Bit(failure.what())] { emit failed(reason); });
    }
}

// Runs `deliver` in the loader's own thread, unless a newer start or a cancel came first.
template <class Deliver>
void JobLoader::post(int generation, Deliver deliver)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, deliver = std::move(deliver)] {
            // Checked on delivery, not on posting, because a cancel may come while the call waits
            // in the queue.
            if (generation != generation_)
                return;
            deliver();
        },
        Qt::QueuedConnection);
}

}  // namespace ketrun::preview
