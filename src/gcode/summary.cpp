/*
 * Gathers a job's lengths, bounds, feeds, times and warnings as moves and events arrive. When the
 * job has a timing, moves and events other than unit changes also go to a planner model, whose
 * times replace the summary's in `finish`. Without one, each move is timed at once from its length
 * and rate. `finish` moves the summary out, so it is called once, after the last move.
 */
#include "gcode/summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace ketrun::gcode {
namespace {

double distance(const Point& a, const Point& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

}  // namespace

SummaryBuilder::SummaryBuilder(const Job& job, double rapid_rate) : job_(job), rapid_rate_(rapid_rate)
{
    if (job.timing) {
        model_ = make_planner_model(*job.timing);
        summary_.time_model = job.timing->model;
    }
}

SummaryBuilder::~SummaryBuilder() = default;

void SummaryBuilder::set_time_listener(TimeListener listener)
{
    if (model_)
        model_->set_listener(std::move(listener));
    else
        listener_ = std::move(listener);
}

void SummaryBuilder::add_time(double seconds, Source source)
{
    summary_.time += seconds;
    if (summary_.piece_time.size() <= source.piece)
        summary_.piece_time.resize(source.piece + 1, 0.0);
    summary_.piece_time[source.piece] += seconds;
}

// A move's time by its length and feed, when there is no planner model.
void SummaryBuilder::time_move(double seconds, Source source)
{
    const double start = summary_.time;
    add_time(seconds, source);
    if (listener_)
        listener_(moves_, start, summary_.time);
}

void SummaryBuilder::move(const Move& move)
{
    // Set by moves, not by unit changes, so units that were selected but never moved in don't make
    // the job mixed.
    moved_in_units_[static_cast<int>(current_units_)] = true;
    if (model_)
        model_->move(move);
    summarize(move);
    // Raised last because `time_move` tells the listener this count as the move's index, which
    // starts at 0.
    ++moves_;
}

void SummaryBuilder::summarize(const Move& move)
{
    if (move.kind == MoveKind::rapid) {
        summary_.bounds.add(move.end);
        if (!move.new_path) {
            // Millimetres over mm/min give minutes, hence the factor of 60 below: 100 mm at 5000
            // mm/min takes 1.2 s.
            const double length = distance(move.start, move.end);
            summary_.rapid_length += length;
            if (!model_)
                time_move(length / rapid_rate_ * 60.0, move.source);
        } else if (!model_) {
            // Adds no time, but the listener still gets an entry for this move's index.
            time_move(0, move.source);
        }
        return;
    }
    const double length = move.kind == MoveKind::arc ? arc_length(move) : distance(move.start, move.end);
    if (move.kind == MoveKind::probe) {  // not a cut: it only finds where the tool is
        summary_.bounds.add(move.end);
        if (!model_)
            time_move(length / move.feed * 60.0, move.source);
        return;
    }
    // Kept apart from the totals so that `watch_spindle` can test the depth of this cut alone.
    Bounds cut;
    if (move.kind == MoveKind::arc)
        add_arc_bounds(move, cut);
    else {
        cut.add(move.end);
        if (!move.new_path)
            cut.add(move.start);
    }
    summary_.bounds.add(cut);
    summary_.cut_bounds.add(cut);
    watch_spindle(move, cut);
    summary_.cut_length += length;
    // Under inverse time the feed is moves per minute: 4 gives 15 s whatever the length. Otherwise
    // 50 mm at 600 mm/min gives 5 s.
    if (!model_)
        time_move((move.inverse_time ? 1.0 / move.feed : length / move.feed) * 60.0, move.source);
    if (!move.inverse_time) {
        // The first feed seeds both ends; starting from the default zeros would pin the minimum at
        // 0.
        if (!summary_.feed)
            summary_.feed = FeedRange{move.feed, move.feed};
        summary_.feed->min = std::min(summary_.feed->min, move.feed);
        summary_.feed->max = std::max(summary_.feed->max, move.feed);
    }
}

void SummaryBuilder::dwell(double seconds, Source source)
{
    // A dwell is not a move: without a model it only delays the start of the next one, and the
    // listener isn't called.
    if (model_)
        model_->dwell(seconds, source);
    else if (seconds > 0)
        add_time(seconds, source);
}

void SummaryBuilder::pause(Source source)
{
    ++summary_.pauses;
    if (model_)
        model_->pause(source);
}

void SummaryBuilder::synchronize(Source source)
{
    if (model_)
        model_->synchronize(source);
}

// Tool-change blocks are added in `finish`, so only changes in other pieces count here: two blocks
// and one M6 elsewhere give 3.
void SummaryBuilder::tool_change(Source source)
{
    if (model_)
        model_->tool_change(source);
    // A tool-change block counts once, whatever its code line holds.
    if (source.piece < job_.pieces.size() && job_.pieces[source.piece].slot != Slot::toolchange)
        ++summary_.tool_changes;
}

void SummaryBuilder::program_end(Source source)
{
    if (model_)
        model_->program_end(source);
    if (source.piece + 1 < job_.pieces.size())
        summary_.program_ends_before_last_piece.push_back(source);
}

void SummaryBuilder::units(Units units, Source)
{
    current_units_ = units;
}

void SummaryBuilder::spindle(Spindle spindle, double speed, Source source)
{
    spindle_ = spindle;
    if (model_)
        model_->spindle(spindle, speed, source);
}

void SummaryBuilder::watch_spindle(const Move& move, const Bounds& cut)
{
    if (spindle_ != Spindle::off || cut.min.z >= 0)
        return;
    // Comparing with the latest entry alone gives one warning per piece as long as pieces arrive
    // in order.
    if (!spindle_off_.empty() && spindle_off_.back().source.piece == move.source.piece)
        return;
    spindle_off_.push_back({move.source, "cuts below Z 0 with the spindle off (no M3 or M4 before it, or after M5)"});
}

JobSummary SummaryBuilder::finish(JobReading reading)
{
    if (model_) {
        const TimeResult timed = model_->finish();
        summary_.time = timed.seconds;
        summary_.piece_time = timed.piece_seconds;
    }
    // Pieces that took no time get a zero entry. This needs the size of `piece_lines`, so it comes
    // before the move below.
    summary_.piece_time.resize(std::max(summary_.piece_time.size(), reading.piece_lines.size()), 0.0);
    summary_.piece_lines = std::move(reading.piece_lines);
    summary_.lines = std::accumulate(summary_.piece_lines.begin(), summary_.piece_lines.end(), std::uint64_t{0});
    // This assignment replaces the whole list, so the spindle warnings can only be added after it.
    summary_.warnings = std::move(reading.warnings);
    for (Warning& warning : spindle_off_)
        summary_.warnings.add(warning.source, std::move(warning.text));
    summary_.cancelled = reading.cancelled;
    summary_.tool_changes += static_cast<unsigned>(std::count_if(
        job_.pieces.begin(), job_.pieces.end(), [](const Piece& piece) { return piece.slot == Slot::toolchange; }));
    const bool mm = moved_in_units_[static_cast<int>(Units::mm)];
    const bool inch = moved_in_units_[static_cast<int>(Units::inch)];
    // A job without moves takes the units last selected.
    summary_.units = mm && inch ? JobUnits::mixed
                     : inch || (!mm && current_units_ == Units::inch) ? JobUnits::inch
                                                                        : JobUnits::mm;
    return std::move(summary_);
}

JobSummary summarize_job(const Job& job, double rapid_rate, const ReadProgress& progress)
{
    SummaryBuilder builder(job, rapid_rate);
    // The argument is evaluated first, so the whole job has passed through the builder before
    // `finish` runs.
    return builder.finish(read_job(job, builder, progress));
}

}  // namespace ketrun::gcode
