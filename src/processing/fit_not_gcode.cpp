// Lines that don't even begin with a word become comment lines: F-Engrave's
// batch mode leaves messages such as "Characters not found in font
// file:(...)" among the G-code, and a firmware would stop at them. The
// firmware's own pause (Klipper's PAUSE) stays: the machine must still wait.
#include "processing/line_rewrite.h"

namespace ketrun {
namespace {

class NotGcode : public LineRewrite {
public:
    NotGcode(FitCounts& counts, gcode::FirmwarePauses pauses) : counts_(counts), pauses_(pauses) {}
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return holds_error; }

    bool fit(FittedLine& line) override
    {
        const gcode::Block& b = line.block();
        const bool not_gcode = !b.error.empty() && b.words.empty() && b.assignments.empty() && !b.o_word &&
                               !b.origin.empty() && b.error_at == b.origin.front();
        if (!not_gcode || pauses_.pauses_at_line(line.text()))
            return false;
        ++counts_.not_gcode;
        return line.make_comment();
    }

private:
    FitCounts& counts_;
    gcode::FirmwarePauses pauses_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_not_gcode(FitCounts& counts, gcode::FirmwarePauses pauses)
{
    return std::make_unique<NotGcode>(counts, pauses);
}

}  // namespace ketrun
