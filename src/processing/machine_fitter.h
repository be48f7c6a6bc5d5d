// Fitting a job to a machine profile as the run copies it: the comment rule
// and the line-end rule as without a profile, and each line that holds
// something the profile's firmware lacks rewritten so that the toolpath the
// reader reads stays the same. The rewrites are a chain (line_rewrite.h) in
// the order the profile lists them; lines are read with the reader's lexer.
#pragma once

#include "files/file_handles.h"
#include "gcode/job.h"
#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"
#include "processing/fit_counts.h"

#include <memory>
#include <string>
#include <string_view>

namespace ketrun {

// The speed a rapid is given where the firmware's G0 moves at the feed in
// force, mm/min: from the settings in the profile's firmware's own form
// (Klipper's max_velocity, Marlin's fastest M203 axis), else
// `default_rapid_feed`. The firmware holds it to its own limits.
inline constexpr double default_rapid_feed = 6000;
double rapid_feed(const gcode::MachineProfile& profile, const gcode::MachineBody& body);

// Fits the pieces of one output, in the order the output holds them: modes
// and parameters carry over from piece to piece as the machine reads them.
class MachineFitter {
public:
    MachineFitter(const gcode::MachineProfile& profile, std::string_view commentchar,
                  double rapid_rate = default_rapid_feed);
    ~MachineFitter();
    MachineFitter(const MachineFitter&) = delete;
    MachineFitter& operator=(const MachineFitter&) = delete;

    // Copies the rest of `in` to `out`, fitted. `slot` names the piece in
    // entries ("MAIN"); a program end is kept only in the last piece.
    void copy(OutputFile& out, InputFile& in, std::string_view slot, bool last_piece);

    // Fits a piece as it comes, for a reader of the fitted job: start_piece,
    // then fit() with the piece's bytes in order, putting what would be
    // written to `out` (the lines left as they were with their lexed
    // blocks), the last call with `finish`.
    void start_piece(std::string_view slot, bool last_piece);
    void fit(const char* data, std::size_t size, bool finish, gcode::RewrittenText& out);

    // Fits a whole text fed in blocks of `block_size` bytes, for tests and small inputs.
    std::string fit_text(std::string_view text, std::string_view slot, bool last_piece,
                         std::size_t block_size = std::size_t{1} << 18);

    // The copy so far leaves inches in force (G20 read last, and written as it was).
    bool inch() const noexcept;
    const FitCounts& counts() const noexcept;

private:
    class Chain;
    struct Copy;
    std::unique_ptr<Chain> chain_;
    std::unique_ptr<Copy> copy_;
};

}  // namespace ketrun
