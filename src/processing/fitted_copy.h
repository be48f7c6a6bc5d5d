// The copy of a piece through a fitting, line by line: lines the fitting
// leaves alone go out as they were read, in runs as long as the block read
// allows; changed lines go out as fitted, with the native line end; a line
// longer than the reader takes goes out in parts, in constant memory.
#pragma once

#include "gcode/job_reader.h"
#include "gcode/lexer.h"
#include "gcode/line_splitter.h"
#include "processing/fitted_output.h"

#include <string>
#include <string_view>

namespace ketrun {

// What the copy asks of the fitting.
class LineFitting {
public:
    virtual ~LineFitting() = default;
    // Fits the next line; true when it changes, fitted() then holds it.
    virtual bool fit_line(std::string_view text) = 0;
    virtual const std::string& fitted() const = 0;
    // The lexed block of the line last fitted and left unchanged, or nullptr.
    virtual gcode::Block* lexed() = 0;
    // The next part of a line longer than the reader takes, as it is written.
    virtual std::string_view long_part(std::string_view part, bool first) = 0;
    virtual void long_end() = 0;
};

class FittedCopy {
public:
    explicit FittedCopy(LineFitting& fitting) : fitting_(fitting) {}

    // Copies the next bytes of a piece to `out`; `finish` after its last.
    void copy(FittedOutput& out, const char* data, std::size_t size, bool finish);

    // LineSplitter's handler.
    void line(std::string_view text, std::string_view end);
    void long_part(std::string_view part);
    void long_end(std::string_view end);

private:
    void extend_run(const char* data, std::size_t size);
    void flush_run();

    LineFitting& fitting_;
    gcode::LineSplitter<FittedCopy> splitter_{*this, gcode::max_line_length};
    FittedOutput* out_ = nullptr;
    const char* run_ = nullptr;
    std::size_t run_size_ = 0;
    bool in_long_ = false;
};

}  // namespace ketrun
