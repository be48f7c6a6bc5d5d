// The figures a user asks of a job before running it, gathered in one
// streaming pass in constant memory.
#pragma once

#include "gcode/arc_geometry.h"
#include "gcode/job.h"
#include "gcode/job_reader.h"
#include "gcode/move.h"

#include <cstdint>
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
    std::optional<FeedRange> feed;  // mm/min, of cutting moves under G94
    unsigned tool_changes = 0;      // tool-change blocks and M6
    std::vector<Source> program_ends_before_last_piece;
    Warnings warnings;
    bool cancelled = false;
};

// Builds a summary from the moves and events it is handed.
class SummaryBuilder : public MoveSink {
public:
    SummaryBuilder(const Job& job, double rapid_rate = default_rapid_rate);

    void move(const Move& move) override;
    void dwell(double seconds, Source source) override;
    void tool_change(Source source) override;
    void program_end(Source source) override;
    void units(Units units, Source source) override;
    void spindle(Spindle spindle, double speed, Source source) override;

    // Completes the summary with what the reading gathered.
    JobSummary finish(JobReading reading);

private:
    const Job& job_;
    double rapid_rate_;
    JobSummary summary_;
    void watch_spindle(const Move& move, const Bounds& cut);

    Units current_units_ = Units::mm;
    Spindle spindle_ = Spindle::off;
    std::vector<Warning> spindle_off_;  // a cut below Z 0 with the spindle off, once per piece
    bool moved_in_units_[2] = {false, false};
};

// Reads `job` and summarises it.
JobSummary summarize_job(const Job& job, double rapid_rate = default_rapid_rate,
                         const ReadProgress& progress = {});

}  // namespace ketrun::gcode
