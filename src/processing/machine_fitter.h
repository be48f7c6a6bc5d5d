// Fitting a job to a machine profile as the run copies it: the comment rule
// and the line-end rule as without a profile, and each line that holds
// something the profile's firmware lacks rewritten so that the toolpath the
// reader reads stays the same. Lines are read with the reader's lexer; the
// parameters' values come from the reader's interpreter.
#pragma once

#include "files/file_handles.h"
#include "gcode/job.h"
#include "gcode/machine_profile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ketrun {

// How often each kind of rewrite happened.
struct FitCounts {
    std::vector<std::pair<std::string, std::uint64_t>> dropped;  // the removed words as written, and on how many lines
    std::uint64_t values = 0;             // parameter values written out
    std::uint64_t assignments = 0;        // assignment lines made into comments
    std::uint64_t program_ends = 0;       // program ends before the last piece made into comments
    std::vector<std::string> end_places;  // "MAIN line 1033", the first few
    std::uint64_t not_gcode = 0;
    std::uint64_t trailing_comments = 0;
    std::uint64_t lone_feeds = 0;
    std::uint64_t inch_lines = 0;         // lines written in millimetres instead of inches

    void add(const FitCounts& other);
};

// "Fitted for Grbl 1.1: removed G64 P0.001 from 3 lines\n", one entry per
// kind of rewrite that happened.
std::vector<std::string> fit_entries(std::string_view profile_name, const FitCounts& counts);

// Fits the pieces of one output, in the order the output holds them: modes
// and parameters carry over from piece to piece as the machine reads them.
class MachineFitter {
public:
    MachineFitter(const gcode::MachineProfile& profile, std::string_view commentchar);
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
    class Lines;
    std::unique_ptr<Lines> lines_;
};

}  // namespace ketrun
