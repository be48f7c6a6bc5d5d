#include "processing/fitted_copy.h"

#include "files/line_end.h"

namespace ketrun {

void FittedCopy::copy(FittedOutput& out, const char* data, std::size_t size, bool finish)
{
    out_ = &out;
    splitter_.feed(data, size);
    if (finish)
        splitter_.finish();
    flush_run();
}

void FittedCopy::line(std::string_view text, std::string_view end)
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

void FittedCopy::long_part(std::string_view part)
{
    flush_run();
    out_->put(fitting_.long_part(part, !in_long_));
    in_long_ = true;
}

void FittedCopy::long_end(std::string_view end)
{
    in_long_ = false;
    fitting_.long_end();
    if (!end.empty())
        out_->put(native_line_end);
}

// Unchanged lines that lie together in the input go out as one piece.
void FittedCopy::extend_run(const char* data, std::size_t size)
{
    if (run_size_ != 0 && run_ + run_size_ != data)
        flush_run();
    if (run_size_ == 0)
        run_ = data;
    run_size_ += size;
}

void FittedCopy::flush_run()
{
    if (run_size_ != 0)
        out_->put(run_, run_size_);
    run_size_ = 0;
}

}  // namespace ketrun
