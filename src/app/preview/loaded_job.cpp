/*
 * Reads a job once and feeds each move to several collectors, which together fill a LoadedJob: the
 * scene, the times, the summary and the cut bounds. They refer to the job inside the result, so it
 * is moved there before they are made.
 */
#include "app/preview/loaded_job.h"

#include "app/preview/scene_builder.h"
#include "carving/carve_job.h"
#include "gcode/fan_out_sink.h"

namespace ketrun::preview {
namespace {

class CutBoundsCollector : public gcode::MoveSink {
public:
    explicit CutBoundsCollector(carving::CutBounds& bounds) : bounds_(bounds) {}
    void move(const gcode::Move& move) override { bounds_.add(move); }

private:
    carving::CutBounds& bounds_;
};

}  // namespace

std::shared_ptr<LoadedJob> load_job(gcode::Job job, const gcode::ReadProgress& progress)
{
    auto loaded = std::make_shared<LoadedJob>();
    loaded->job = std::move(job);
    SceneBuilder scene(loaded->job);
    gcode::SummaryBuilder summary(loaded->job);
    CutBoundsCollector cut_bounds(loaded->cut_bounds);
    PathTimesBuilder times(scene.moves());
    summary.set_time_listener([&times](std::uint64_t move, double start, double end) { times.timed(move, start, end); });
    // The times follow a move stored before the summary times it.
    gcode::FanOutSink all{&scene, &times, &summary, &cut_bounds};
    gcode::JobReading reading = gcode::read_job(loaded->job, all, progress);
    // The half-filled result is dropped, and null tells the caller that the reading was given up.
    if (reading.cancelled)
        return nullptr;
    loaded->summary = summary.finish(std::move(reading));
    // The order matters: the scene is finished with the summary, and the times with the number of
    // moves in the finished scene.
    loaded->scene = scene.finish(loaded->summary);
    loaded->times = times.finish(loaded->scene.moves.size());
    if (!loaded->times.empty())
        loaded->index = PathIndex(loaded->scene);
    loaded->piece_tools = carving::choose_piece_tools(loaded->job, {}).tools;
    return loaded;
}

}  // namespace ketrun::preview
