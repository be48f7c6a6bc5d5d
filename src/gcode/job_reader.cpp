#include "gcode/job_reader.h"

#include "files/file_handles.h"
#include "gcode/interpreter.h"

#include <cstring>
#include <memory>
#include <string>

namespace ketrun::gcode {

std::string_view slot_name(Slot slot)
{
    switch (slot) {
    case Slot::main: return "MAIN";
    case Slot::vclean: return "V-CLEAN";
    case Slot::toolchange: return "TOOLCHANGE";
    case Slot::clean: return "CLEAN";
    case Slot::start: return "START";
    case Slot::end: return "END";
    }
    return "MAIN";
}

namespace {

// Splits a piece's bytes into lines (LF, CR LF or a lone CR ends one) and
// hands each to the interpreter; a line split across two blocks is carried
// over, up to the length limit.
class LineSplitter {
public:
    LineSplitter(Interpreter& interpreter, Warnings& warnings, std::uint32_t piece)
        : interpreter_(interpreter), warnings_(warnings), piece_(piece)
    {
    }

    void feed(const char* data, std::size_t size)
    {
        const char* end = data + size;
        while (data < end) {
            if (after_cr_) {
                after_cr_ = false;
                if (*data == '\n') {
                    ++data;
                    continue;
                }
            }
            const char* stop = find_line_end(data, end);
            if (stop == end) {
                keep(data, end);
                return;
            }
            if (carry_.empty() && !too_long_)
                line(std::string_view(data, static_cast<std::size_t>(stop - data)));
            else {
                keep(data, stop);
                line(carry_);
            }
            after_cr_ = *stop == '\r';
            data = stop + 1;
        }
    }

    void finish()
    {
        if (!carry_.empty() || too_long_)
            line(carry_);
    }

    std::uint64_t lines() const { return number_; }

private:
    static const char* find_line_end(const char* data, const char* end)
    {
        const auto* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
        const char* limit = lf ? lf : end;
        const auto* cr = static_cast<const char*>(std::memchr(data, '\r', static_cast<std::size_t>(limit - data)));
        return cr ? cr : limit;
    }

    void keep(const char* from, const char* to)
    {
        const auto size = static_cast<std::size_t>(to - from);
        if (too_long_ || carry_.size() + size > max_line_length) {
            too_long_ = true;
            carry_.clear();
            return;
        }
        carry_.append(from, size);
    }

    void line(std::string_view text)
    {
        ++number_;
        const Source source{piece_, static_cast<std::uint32_t>(number_)};
        if (too_long_ || text.size() > max_line_length)
            warnings_.add(source, "line longer than " + std::to_string(max_line_length) + " bytes; skipped");
        else
            interpreter_.read_line(text, source);
        carry_.clear();
        too_long_ = false;
    }

    Interpreter& interpreter_;
    Warnings& warnings_;
    std::uint32_t piece_;
    std::string carry_;
    bool too_long_ = false;
    bool after_cr_ = false;
    std::uint64_t number_ = 0;
};

}  // namespace

std::uint64_t job_bytes(const Job& job)
{
    std::uint64_t total = 0;
    for (const Piece& piece : job.pieces) {
        std::error_code error;
        const auto size = piece.path.empty() ? piece.text.size() : std::filesystem::file_size(piece.path, error);
        total += error ? 0 : size;
    }
    return total;
}

JobReading read_job(const Job& job, MoveSink& sink, const ReadProgress& progress)
{
    JobReading reading;
    Interpreter interpreter(sink, reading.warnings);
    const std::uint64_t total = progress ? job_bytes(job) : 0;
    std::uint64_t done = 0;
    std::unique_ptr<char[]> buffer;
    for (std::size_t index = 0; index < job.pieces.size(); ++index) {
        const Piece& piece = job.pieces[index];
        LineSplitter splitter(interpreter, reading.warnings, static_cast<std::uint32_t>(index));
        if (piece.path.empty()) {
            splitter.feed(piece.text.data(), piece.text.size());
            done += piece.text.size();
        } else {
            InputFile in(piece.path);
            if (!buffer)
                buffer = std::make_unique<char[]>(io_block_size);
            while (const std::size_t got = in.read(buffer.get(), io_block_size)) {
                splitter.feed(buffer.get(), got);
                done += got;
                if (progress && !progress(done, total)) {
                    reading.cancelled = true;
                    return reading;
                }
            }
        }
        splitter.finish();
        reading.piece_lines.push_back(splitter.lines());
    }
    if (progress)
        progress(done, total);
    return reading;
}

}  // namespace ketrun::gcode
