// A line that only sets parameters ("#1 = 0.2500  ( Safe Z )") becomes a
// comment line, for firmware without parameters: the values it sets are
// written where they are used (fit_parameter_values.cpp).
#include "processing/line_rewrite.h"

namespace ketrun {
namespace {

class Assignments : public LineRewrite {
public:
    explicit Assignments(FitCounts& counts) : counts_(counts) {}
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return holds_values; }

    bool fit(FittedLine& line) override
    {
        const gcode::Block& b = line.block();
        if (!b.words.empty() || b.assignments.empty() || !b.error.empty())
            return false;
        ++counts_.assignments;
        return line.make_comment();
    }

private:
    FitCounts& counts_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_assignments(FitCounts& counts) { return std::make_unique<Assignments>(counts); }

}  // namespace ketrun
