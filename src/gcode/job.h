// A job: the pieces one output would hold, in the order it holds them.
#pragma once

#include "gcode/firmware_pauses.h"
#include "gcode/lexer.h"
#include "gcode/machine_body.h"
#include "gcode/planner_model.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun::gcode {

enum class Slot : unsigned char { main, vclean, toolchange, clean, start, end };

// "MAIN", "V-CLEAN", "TOOLCHANGE", "CLEAN", "START", "END".
std::string_view slot_name(Slot slot);

struct Piece {
    Slot slot = Slot::main;
    std::filesystem::path path;  // the file to read; empty for a piece given as text
    std::string text;            // the tool-change block, read in place of a file
    std::string note;            // the tool-change block: how the new tool gets its zero, in words
};

// Where a rewriter puts what it writes, for the reader.
class RewrittenText {
public:
    virtual ~RewrittenText() = default;
    // Bytes the reader splits into lines as it splits a file.
    virtual void put(const char* data, std::size_t size) = 0;
    // One whole line (without its line end), written as it came, that the
    // rewriter has lexed already into `block`: the reader may take the block
    // instead of lexing the line again.
    virtual void put_lexed(std::string_view line, Block& block) = 0;
};

// Rewrites a job's bytes on their way to the reader, as the run rewrites
// them on their way to the output: one rewriter a reading, told the pieces in
// order, so that what it carries from piece to piece is as in the output.
class PieceRewriter {
public:
    virtual ~PieceRewriter() = default;
    // The text read for a piece given as text, which may depend on the pieces before it.
    virtual std::string piece_text(const Piece& piece) { return piece.text; }
    // Begins a piece given as a file; `last`: no piece after it but tool-change blocks.
    virtual void start_piece(const Piece& piece, bool last) = 0;
    // Rewrites the piece's next bytes into `out`; `finish` after its last.
    virtual void rewrite(const char* data, std::size_t size, bool finish, RewrittenText& out) = 0;
};

struct Job {
    std::filesystem::path output;  // the file the run would write
    std::vector<Piece> pieces;
    // Makes the rewriter of one reading; empty: the pieces are read as they are.
    std::function<std::unique_ptr<PieceRewriter>()> rewriting;
    std::optional<Timing> timing;  // none: the length at the feed
    FirmwarePauses pauses;         // the pauses of the firmware the job is fitted for
    bool dwell_in_ms = false;      // that firmware's G4 P is milliseconds
};

}  // namespace ketrun::gcode
