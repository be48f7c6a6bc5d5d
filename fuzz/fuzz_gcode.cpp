// Feeds random bytes to the G-code reader as a job of two pieces (the input
// split at a point its first byte chooses) and summarises it: the lexer, the
// expressions, the interpreter, the arc geometry and the summary must neither
// crash nor hang, whatever the bytes, and every move they report must have
// finite coordinates.
#include "gcode/summary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace ketrun::gcode;

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The summary's consumer, checking each move as it passes.
class CheckedSummary : public SummaryBuilder {
public:
    using SummaryBuilder::SummaryBuilder;
    void move(const Move& move) override
    {
        if (!finite(move.start) || !finite(move.end) || !finite(move.centre) || !std::isfinite(move.feed))
            std::abort();
        if (move.kind == MoveKind::arc) {
            Bounds bounds;
            add_arc_bounds(move, bounds);
            if (!std::isfinite(arc_length(move)))
                std::abort();
        }
        SummaryBuilder::move(move);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
    Job job;
    job.pieces.push_back({Slot::main, {}, text.substr(0, split)});
    job.pieces.push_back({Slot::clean, {}, text.substr(split)});
    CheckedSummary summary(job);
    const JobSummary result = summary.finish(read_job(job, summary));
    if (result.warnings.kept().size() > Warnings::kept_limit || result.piece_lines.size() != 2)
        std::abort();
    return 0;
}
