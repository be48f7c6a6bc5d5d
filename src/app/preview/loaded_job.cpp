#include "app/preview/loaded_job.h"

#include "app/preview/scene_builder.h"
#include "carving/carve_job.h"
#include "gcode/fan_out_sink.h"

namespace ketrun::preview {

std::shared_ptr<LoadedJob> load_job(gcode::Job job, const gcode::ReadProgress& progress)
{
    auto loaded = std::make_shared<LoadedJob>();
    loaded->job = std::move(job);
    SceneBuilder scene(loaded->job);
    gcode::SummaryBuilder summary(loaded->job);
    carving::CarvedMovesCollector carved(loaded->carved_moves);
    gcode::FanOutSink all{&scene, &summary, &carved};
    gcode::JobReading reading = gcode::read_job(loaded->job, all, progress);
    if (reading.cancelled)
        return nullptr;
    loaded->summary = summary.finish(std::move(reading));
    loaded->scene = scene.finish(loaded->summary);
    loaded->piece_tools = carving::choose_piece_tools(loaded->job, {}).tools;
    return loaded;
}

}  // namespace ketrun::preview
