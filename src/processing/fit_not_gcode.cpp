// Lines that don't even begin with a word become comment lines: F-Engrave's
// batch mode leaves messages such as "Characters not found in font
// file:(...)" among the G-code, and a firmware would stop at them.
#include "processing/line_rewrite.h"

namespace ketrun {
namespace {

class NotGcode : public LineRewrite {
public:
    explicit NotGcode(FitCounts& counts) : counts_(counts) {}
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return holds_error; }

    bool fit(FittedLine& line) override
    {
        const gcode::Block& b = line.block();
        const bool not_gcode = !b.error.empty() && b.words.empty() && b.assignments.empty() && !b.o_word &&
                               !b.origin.empty() && b.error_at == b.origin.front();
        if (!not_gcode)
            return false;
        ++counts_.not_gcode;
        return line.make_comment();
    }

private:
    FitCounts& counts_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_not_gcode(FitCounts& counts) { return std::make_unique<NotGcode>(counts); }

}  // namespace ketrun
