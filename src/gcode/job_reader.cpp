/*
 * Turns the pieces of a job into one stream of numbered lines for a single interpreter. A piece's
 * bytes, from a file or from its own text, go through a line splitter to a small receiver that
 * numbers the lines and passes them on; with a rewriter, a file's bytes pass through it first and
 * come back to the same splitter and receiver. Splitter and receiver are made anew for each piece,
 * while interpreter, warnings and rewriter last for the whole reading. The interpreter is finished
 * once, after the last piece, and not at all when the reading is cancelled.
 */
#include "gcode/job_reader.h"

#include "files/file_handles.h"
#include "gcode/interpreter.h"
#include "gcode/line_splitter.h"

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

// Hands each line of a piece to the interpreter, numbered from 1; a line
// over the length limit is a warning, never held whole.
class PieceLines {
public:
    PieceLines(Interpreter& interpreter, Warnings& warnings, std::uint32_t piece)
        : interpreter_(interpreter), warnings_(warnings), piece_(piece)
    {
    }

    void line(std::string_view text, std::string_view /*end*/) { interpreter_.read_line(text, next()); }
    void lexed_line(std::string_view text, Block& block) { interpreter_.read_lexed(text, block, next()); }
    void long_part(std::string_view /*part*/) {}
    void long_end(std::string_view /*end*/)
    {
        warnings_.add(next(), "line longer than " + std::to_string(max_line_length) + " bytes; skipped");
    }

    std::uint64_t lines() const { return number_; }

private:
    // Called exactly once per line, whether plain, already lexed or too long, so that a skipped
    // line still takes its number and later warnings point at the right place.
    Source next() { return {piece_, static_cast<std::uint32_t>(++number_)}; }

    Interpreter& interpreter_;
    Warnings& warnings_;
    std::uint32_t piece_;
    std::uint64_t number_ = 0;
};

// What a rewriter writes, read as a file is: bytes split into lines, and
// whole lines lexed already.
class RewrittenPiece : public RewrittenText {
public:
    RewrittenPiece(PieceLines& lines, LineSplitter<PieceLines>& splitter) : lines_(lines), splitter_(splitter) {}

    void put(const char* data, std::size_t size) override { splitter_.feed(data, size); }
    // Goes past the splitter, so a rewriter must have ended the line it last put; otherwise this
    // line would overtake the unfinished one.
    void put_lexed(std::string_view line, Block& block) override { lines_.lexed_line(line, block); }

private:
    PieceLines& lines_;
    LineSplitter<PieceLines>& splitter_;
};

}  // namespace

std::uint64_t job_bytes(const Job& job)
{
    std::uint64_t total = 0;
    for (const Piece& piece : job.pieces) {
        std::error_code error;
        // A file whose size can't be had counts as 0 here; the error surfaces when the piece is
        // opened.
        const auto size = piece.path.empty() ? piece.text.size() : std::filesystem::file_size(piece.path, error);
        total += error ? 0 : size;
    }
    return total;
}

namespace {

// The index of the piece a program end belongs in: the last but tool-change blocks.
std::size_t last_piece(const Job& job)
{
    // For main, toolchange, end, toolchange this gives 2; with no other piece than tool-change
    // blocks it stays 0.
    std::size_t last = 0;
    for (std::size_t i = 0; i < job.pieces.size(); ++i)
        if (job.pieces[i].slot != Slot::toolchange)
            last = i;
    return last;
}

}  // namespace

JobReading read_job(const Job& job, MoveSink& sink, const ReadProgress& progress)
{
    JobReading reading;
    Interpreter interpreter(sink, reading.warnings, job.pauses);
    interpreter.set_dwell_in_ms(job.dwell_in_ms);
    const std::uint64_t total = progress ? job_bytes(job) : 0;
    std::uint64_t done = 0;
    std::unique_ptr<char[]> buffer;
    const std::unique_ptr<PieceRewriter> rewriter = job.rewriting ? job.rewriting() : nullptr;
    for (std::size_t index = 0; index < job.pieces.size(); ++index) {
        const Piece& piece = job.pieces[index];
        PieceLines lines(interpreter, reading.warnings, static_cast<std::uint32_t>(index));
        LineSplitter<PieceLines> splitter(lines, max_line_length);
        RewrittenPiece rewritten(lines, splitter);
        if (piece.path.empty()) {
            const std::string text = rewriter ? rewriter->piece_text(piece) : piece.text;
            splitter.feed(text.data(), text.size());
            // Counts the piece's own text, not the rewriter's, because the total was summed from
            // the same sizes.
            done += piece.text.size();
        } else {
            InputFile in(piece.path);
            if (!buffer)
                buffer = std::make_unique<char[]>(io_block_size);
            if (rewriter)
                rewriter->start_piece(piece, index == last_piece(job));
            while (const std::size_t got = in.read(buffer.get(), io_block_size)) {
                if (rewriter)
                    rewriter->rewrite(buffer.get(), got, false, rewritten);
                else
                    splitter.feed(buffer.get(), got);
                // Bytes read, not bytes rewritten, again to match the total.
                done += got;
                if (progress && !progress(done, total)) {
                    // The piece being read gets no entry in piece_lines, so on cancelling that
                    // list is shorter than the job's.
                    reading.cancelled = true;
                    return reading;
                }
            }
            if (rewriter)
                rewriter->rewrite(nullptr, 0, true, rewritten);
        }
        // After the rewriter's last output and before the count is taken, so that a line completed
        // only here is still counted.
        splitter.finish();
        reading.piece_lines.push_back(lines.lines());
    }
    interpreter.finish();
    // The closing report; its answer is ignored, as nothing is left to cancel.
    if (progress)
        progress(done, total);
    return reading;
}

}  // namespace ketrun::gcode
