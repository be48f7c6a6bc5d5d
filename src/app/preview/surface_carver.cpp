/*
 * Each request becomes one task on a single-thread pool, so carvings run one after another. The
 * window's thread numbers the requests through latest_ and holds the stop flag of the newest; the
 * task gets copies of both and never reads latest_ itself. Results travel back as queued calls,
 * and only there, in the window's thread, is their number compared with latest_, so the counter
 * needs no lock.
 */
#include "app/preview/surface_carver.h"

#include "app/preview/stored_cut_paths.h"
#include "carving/carve_job.h"
#include "carving/carver.h"

#include <QThread>

#include <algorithm>
#include <exception>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ketrun::preview {

std::vector<carving::Tool> piece_tools(const LoadedJob& job, const ChosenTools& chosen)
{
    try {
        return carving::choose_piece_tools(job.job, chosen).tools;
    } catch (const std::exception&) {  // a file gone since it was read
        // Starts from the tools read with the job and lays the chosen ones over them; `chosen` may
        // be shorter than the pieces, and the rest then keep theirs.
        std::vector<carving::Tool> tools = job.piece_tools;
        for (std::size_t i = 0; i < tools.size() && i < chosen.size(); ++i)
            if (chosen[i])
                tools[i] = *chosen[i];
        return tools;
    }
}

namespace {

// The carving keeps every core busy for a second or more: the window's
// thread must win the cores whenever it has input to answer. Threads the
// carving starts inherit the priority on Linux, where a thread's nice value
// is its own and QThread's priorities don't act.
void yield_to_the_window()
{
    QThread::currentThread()->setPriority(QThread::LowPriority);
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
}

}  // namespace

SurfaceCarver::SurfaceCarver(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
}

SurfaceCarver::~SurfaceCarver()
{
    // Cancel first, or the wait would last as long as the whole carving. The wait itself is needed
    // because the task uses `this`.
    cancel();
    pool_.waitForDone();
}

std::uint64_t SurfaceCarver::request(std::shared_ptr<const LoadedJob> job, ChosenTools chosen, const Camera& camera)
{
    cancel();
    const std::uint64_t number = latest_;
    // A new flag for each request: the older task still holds its own, which must stay true.
    // Setting a shared one back to false would let the old carving run on.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    pool_.start([this, job = std::move(job), chosen = std::move(chosen), camera, number, stop = stop_] {
        yield_to_the_window();
        // A task cancelled while it waited for the thread ends here without carving.
        if (!*stop)
            carve(*job, chosen, camera, number, *stop);
    });
    return number;
}

void SurfaceCarver::cancel()
{
    if (stop_)
        *stop_ = true;
    ++latest_;
}

bool SurfaceCarver::working() const
{
    return pool_.activeThreadCount() > 0;
}

// Runs on the carver's thread.
void SurfaceCarver::carve(const LoadedJob& job, const ChosenTools& chosen, const Camera& camera, std::uint64_t number,
                          const std::atomic<bool>& stop)
{
    CarvedSurface surface;
    surface.piece_tools = piece_tools(job, chosen);
    surface.extent = job.cut_bounds.extent(surface.piece_tools);
    const StoredCutPaths paths(job.scene);
    surface.camera = camera;
    surface.request = number;
    // Depth as a positive number: a lowest Z of -3 gives 3.
    const double deepest = surface.extent.empty() ? 0 : -surface.extent.min.z;
    const unsigned threads = static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
    for (const double pixels : {coarse_pixels, 1.0}) {
        surface.sharp = pixels == 1.0;
        const std::optional<carving::Grid> grid = visible_grid(surface.extent, camera, pixels);
        if (!grid) {
            surface.sharp = true;
            return post(std::move(surface));
        }
        // A new map for each pass, since the coarse surface already posted shares its map with the
        // receiver.
        auto map = std::make_shared<carving::DepthMap>(*grid);
        if (!carving::carve(paths, surface.piece_tools, *map, &stop, threads))
            return;
        surface.image = shade_depths(*map, deepest);
        surface.map = std::move(map);
        post(surface);
    }
}

void SurfaceCarver::post(CarvedSurface surface)
{
    QMetaObject::invokeMethod(
        this,
        [this, surface = std::move(surface)] {
            // Checked on delivery, because a cancel or a new request may come after the result was
            // queued.
            if (surface.request == latest_)
                emit carved(surface);
        },
        Qt::QueuedConnection);
}

}  // namespace ketrun::preview
