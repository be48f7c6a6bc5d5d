/*
 * Lets the readers of a job get its pieces already fitted to the machine. The function returned
 * makes a rewriter for each reader: all share one constant copy of the settings, while each has
 * its own fitter, whose state runs on from piece to piece.
 */
#include "processing/fitted_reading.h"

#include "processing/machine_fitter.h"
#include "processing/machine_run.h"

#include <string>

namespace ketrun {
namespace {

// What of the snapshot the fitting needs, kept by the job's readers.
struct Fitting {
    // Not owned: the profile must outlive every rewriter and the function that makes them.
    const gcode::MachineProfile* profile;
    std::string commentchar, toolchange;
    gcode::MachineBody body;
};

class FittedPieces : public gcode::PieceRewriter {
public:
    explicit FittedPieces(std::shared_ptr<const Fitting> fitting)
        : fitting_(std::move(fitting)), fitter_(*fitting_->profile, fitting_->commentchar, rapid_feed(*fitting_->profile, fitting_->body))
    {
    }

    std::string piece_text(const gcode::Piece& piece) override
    {
        if (piece.slot != gcode::Slot::toolchange)
            return piece.text;
        // Built at each call, because the block depends on what the fitter says of inches at that
        // moment.
        return machine_toolchange_block(*fitting_->profile, fitting_->toolchange, fitting_->commentchar,
                                        fitter_.inch(), fitting_->body);
    }

    void start_piece(const gcode::Piece& piece, bool last) override
    {
        fitter_.start_piece(gcode::slot_name(piece.slot), last);
    }

    void rewrite(const char* data, std::size_t size, bool finish, gcode::RewrittenText& out) override
    {
        fitter_.fit(data, size, finish, out);
    }

private:
    // Declared before `fitter_`, whose initializer already reads the settings through it.
    std::shared_ptr<const Fitting> fitting_;
    MachineFitter fitter_;
};

}  // namespace

std::function<std::unique_ptr<gcode::PieceRewriter>()> fitted_reading(const RunSnapshot& run)
{
    auto fitting = std::make_shared<const Fitting>(Fitting{run.machine, run.commentchar, run.toolchange, run.body});
    return [fitting] { return std::make_unique<FittedPieces>(fitting); };
}

}  // namespace ketrun
