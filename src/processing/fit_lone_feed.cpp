// A line with only an F word sets the feed only where the firmware reads
// value words on their own; with the motion code in force (G0 or G1) in
// front, it sets the feed everywhere and moves nowhere.
#include "processing/line_rewrite.h"

#include "gcode/machine_rules.h"
#include "gcode/interpreter.h"

namespace ketrun {
namespace {

using gcode::MotionMode;

class LoneFeed : public LineRewrite {
public:
    explicit LoneFeed(FitCounts& counts) : counts_(counts) {}
    unsigned hooks() const noexcept override { return fits | follows; }
    unsigned needs() const noexcept override { return holds_one_word; }

    bool fit(FittedLine& line) override
    {
        const gcode::Block& b = line.block();
        if (b.words.size() != 1 || b.words.front().letter != 'F' || !b.assignments.empty() || b.o_word ||
            !b.error.empty())
            return false;
        if (motion_ != MotionMode::none && motion_ != MotionMode::line && motion_ != MotionMode::rapid)
            return false;
        line.replace(b.words.front().begin, b.words.front().begin, motion_ == MotionMode::rapid ? "G0 " : "G1 ");
        ++counts_.lone_feeds;
        return false;
    }

    // The motion mode in force, as the machine reads the lines.
    void follow(const gcode::Block& b) override
    {
        if (!b.error.empty())
            return;
        for (const gcode::Word& w : b.words) {
            if (w.computed || (w.letter != 'G' && w.letter != 'M'))
                continue;
            const int code = gcode::code_of_word(w.value);
            if (w.letter == 'M') {
                if (code == 20 || code == 300)
                    motion_ = MotionMode::line;  // as a program end resets it
            } else if (code == 0 || code == 10 || code == 20 || code == 30 || code == 800) {
                motion_ = code == 0    ? MotionMode::rapid
                          : code == 10 ? MotionMode::line
                          : code == 20 ? MotionMode::arc_cw
                          : code == 30 ? MotionMode::arc_ccw
                                       : MotionMode::none;
            }
        }
    }

private:
    FitCounts& counts_;
    MotionMode motion_ = MotionMode::none;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_lone_feed(FitCounts& counts) { return std::make_unique<LoneFeed>(counts); }

}  // namespace ketrun
