// Reads a job's pieces in order through one interpreter, as a machine reads
// the one file they make: modal state carries over from piece to piece.
#pragma once

#include "gcode/job.h"
#include "gcode/move.h"
#include "gcode/warnings.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ketrun::gcode {

// Lines longer than this are a warning and skipped, never held whole.
inline constexpr std::size_t max_line_length = std::size_t{64} << 10;

// Called now and then with the bytes read so far and the job's total;
// returning false cancels the reading.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct JobReading {
    std::vector<std::uint64_t> piece_lines;  // lines of each piece read
    Warnings warnings;
    bool cancelled = false;
};

// Reads every piece of `job`, handing moves and events to `sink`. A file
// that can't be read throws FileError; lines that can't be read are warnings.
JobReading read_job(const Job& job, MoveSink& sink, const ReadProgress& progress = {});

// The bytes `read_job` will read: the pieces' file sizes and texts.
std::uint64_t job_bytes(const Job& job);

}  // namespace ketrun::gcode
