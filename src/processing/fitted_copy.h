// The copy of a piece through a fitting, line by line: lines the fitting
// leaves alone go out as they were read, in runs as long as the block read
// allows; changed lines go out as fitted, with the native line end; a line
// longer than the reader takes goes out in parts, in constant memory.
#pragma once

#include "files/line_end.h"
#include "gcode/job_reader.h"
#include "gcode/lexer.h"
#include "gcode/line_splitter.h"
#include "processing/fitted_output.h"

#include <string>
#include <string_view>

namespace ketrun {

// Fitting, what the copy asks of the fitting (a template argument, so that
// the calls of each line are inlined):
//   bool fit_line(std::string_view text);        // fits the next line; true when it changes
//   const std::string& fitted() const;           // the changed line
//   gcode::Block* lexed();                       // the block of the line left unchanged, or nullptr
//   std::string_view long_part(std::string_view part, bool first);  // the next part of a long line, as written
//   void long_end();
template <class Fitting>
class FittedCopy {
public:
    explicit FittedCopy(Fitting& fitting) : fitting_(fitting) {}

    // Copies the next bytes of a piece to `out`; `finish` after its last.
    void copy(FittedOutput& out, const char* data, std::size_t size, bool finish)
    {
        out_ = &out;
        splitter_.feed(data, size);
        if (finish)
            splitter_.finish();
        flush_run();
    }

    // LineSplitter's handler.
    void line(std::string_view text, std::string_view end)
    {
        if (fitting_.fit_line(text)) {
            flush_run();
            out_->put(fitting_.fitted());
        } else if (gcode::Block* block = out_->takes_lexed() ? fitting_.lexed() : nullptr) {
            flush_run();
            out_->put_lexed(text, *block);
            return;
        } else if (end == native_line_end && text.data() + text.size() == end.data()) {
            // Only a line that lies in the block fed, with its line end right
            // after it, can join a run; a line carried over is copied now.
            extend_run(text.data(), text.size() + end.size());
            return;
        } else {
            flush_run();
            out_->put(text);
        }
        if (!end.empty())
            out_->put(native_line_end);
    }
    void long_part(std::string_view part)
    {
        flush_run();
        out_->put(fitting_.long_part(part, !in_long_));
        in_long_ = true;
    }
    void long_end(std::string_view end)
    {
        in_long_ = false;
        fitting_.long_end();
        if (!end.empty())
            out_->put(native_line_end);
    }

private:
    // Unchanged lines that lie together in the input go out as one piece.
    void extend_run(const char* data, std::size_t size)
    {
        if (run_size_ != 0 && run_ + run_size_ != data)
            flush_run();
        if (run_size_ == 0)
            run_ = data;
        run_size_ += size;
    }
    void flush_run()
    {
        if (run_size_ != 0)
            out_->put(run_, run_size_);
        run_size_ = 0;
    }

    Fitting& fitting_;
    gcode::LineSplitter<FittedCopy> splitter_{*this, gcode::max_line_length};
    FittedOutput* out_ = nullptr;
    const char* run_ = nullptr;
    std::size_t run_size_ = 0;
    bool in_long_ = false;
};

}  // namespace ketrun
