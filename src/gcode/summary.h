// The figures a user asks of a job before running it, gathered in one
// streaming pass in constant memory.
#pragma once

#include "gcode/arc_geometry.h"
#include "gcode/job.h"
#include "gcode/job_reader.h"
#include "gcode/move.h"
#include "gcode/planner_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace ketrun::gcode {

inline constexpr double default_rapid_rate = 5000.0;  // mm/min

enum class JobUnits { mm, inch, mixed };

struct FeedRange {
    double min = 0, max = 0;
};

struct JobSummary {
    std::uint64_t lines = 0;
    std::vector<std::uint64_t> piece_lines;
    JobUnits units = JobUnits::mm;
    Bounds bounds;       // every move, mm
    Bounds cut_bounds;   // G1 G2 G3 only
    double cut_length = 0;    // mm
    double rapid_length = 0;  // mm
    double time = 0;          // seconds
    std::string time_model = "feed";      // "feed" (length / feed), or the planner model's name
    std::vector<double> piece_time;       // seconds, by piece
    std::uint64_t pauses = 0;             // M0, M1, the firmware's pause: waits for the user, not in the time
    std::optional<FeedRange> feed;  // mm/min, of cutting moves under G94
    unsigned tool_changes = 0;      // tool-change blocks and M6
    std::vector<Source> program_ends_before_last_piece;
    Warnings warnings;
    bool cancelled = false;
};

// Builds a summary from the moves and events it is handed.
// The time comes from the job's timing model when it has one, else from the
// length at the feed and rapids at `rapid_rate`.
class SummaryBuilder : public MoveSink {
public:
    SummaryBuilder(const Job& job, double rapid_rate = default_rapid_rate);
    ~SummaryBuilder() override;

    // Told when each move starts and ends, in seconds from the job's start.
    void set_time_listener(TimeListener listener);

    void move(const Move& move) override;
    void dwell(double seconds, Source source) override;
    void tool_change(Source source) override;
    void program_end(Source source) override;
    void units(Units units, Source source) override;
    void spindle(Spindle spindle, double speed, Source source) override;
    void pause(Source source) override;
    void synchronize(Source source) override;

    // Completes the summary with what the reading gathered.
    JobSummary finish(JobReading reading);

private:
    const Job& job_;
    double rapid_rate_;
    JobSummary summary_;
    void summarize(const Move& move);
    void watch_spindle(const Move& move, const Bounds& cut);
    void add_time(double seconds, Source source);
    void time_move(double seconds, Source source);

    Units current_units_ = Units::mm;
    Spindle spindle_ = Spindle::off;
    std::vector<Warning> spindle_off_;  // a cut below Z 0 with the spindle off, once per piece
    std::unique_ptr<PlannerModel> model_;  // with the job's timing
    TimeListener listener_;             // without: told here
    std::uint64_t moves_ = 0;
    bool moved_in_units_[2] = {false, false};
};

// Reads `job` and summarises it.
JobSummary summarize_job(const Job& job, double rapid_rate = default_rapid_rate,
                         const ReadProgress& progress = {});

}  // namespace ketrun::gcode
