// Rapids that are rapids, for firmware whose G0 moves at the feed in force
// (Klipper: G0 is G1; Marlin 2 without G0_FEEDRATE): each line with a rapid
// gets the machine's top speed as its F, and the first cutting move after
// it gets the feed in force back, as the machine read the original. The
// firmware holds the speed to its own limits (Klipper's max_velocity and
// max_z_velocity, Marlin's M203).
#include "processing/line_rewrite.h"

#include "processing/length_text.h"

#include <algorithm>

namespace ketrun {
namespace {

using gcode::MoveKind;

class RapidFeed : public LineRewrite {
public:
    RapidFeed(FitCounts& counts, double rapid_rate) : counts_(counts), rapid_rate_(rapid_rate) {}
    unsigned hooks() const noexcept override { return fits; }
    bool reads_moves() const noexcept override { return true; }
    // The tool-change block before a piece moves at the top speed too.
    void new_piece() override { feed_owed_ = true; }

    bool fit(FittedLine& line) override
    {
        const auto moves = line.reading().moves;
        if (moves.empty())
            return false;
        const bool rapid = std::any_of(moves.begin(), moves.end(), [](const gcode::Move& m) {
            return m.kind == MoveKind::rapid && !m.new_path;
        });
        const gcode::Block& block = line.block();
        const auto f = std::find_if(block.words.begin(), block.words.end(),
                                    [](const gcode::Word& w) { return w.letter == 'F'; });
        const bool inch = line.reading().writes_inch;
        if (rapid) {
            set_feed(line, f, speed_text(rapid_rate_, inch));
            feed_owed_ = true;
            ++counts_.rapids;
            return false;
        }
        const bool cuts = std::any_of(moves.begin(), moves.end(), [](const gcode::Move& m) {
            return m.kind != MoveKind::rapid;
        });
        const gcode::ModalState& after = *line.reading().after;
        if (!cuts)
            return false;
        if (f != block.words.end() || after.inverse_time) {
            feed_owed_ = false;  // the line sets the feed itself (G93: every line does)
        } else if (feed_owed_ && after.feed > 0) {
            set_feed(line, f, speed_text(after.feed, inch));
            feed_owed_ = false;
            ++counts_.feeds_restored;
        }
        return false;
    }

private:
    // The line's F word says `speed`, or the line gets one after its last word.
    static void set_feed(FittedLine& line, std::vector<gcode::Word>::const_iterator f, const std::string& speed)
    {
        const gcode::Block& block = line.block();
        if (f != block.words.end()) {
            if (!line.claimed(f->begin, f->end))
                line.replace(f->begin, f->end, "F" + speed);
            return;
        }
        const auto last = std::max_element(block.words.begin(), block.words.end(),
                                           [](const gcode::Word& a, const gcode::Word& b) { return a.end < b.end; });
        line.replace(last->end, last->end, " F" + speed);
    }

    FitCounts& counts_;
    double rapid_rate_;       // mm/min
    bool feed_owed_ = false;  // a rapid set the firmware's feed; the next cut gives it back
};

}  // namespace

std::unique_ptr<LineRewrite> fit_rapid_feed(FitCounts& counts, double rapid_rate)
{
    return std::make_unique<RapidFeed>(counts, rapid_rate);
}

}  // namespace ketrun
