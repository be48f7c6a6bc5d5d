// A job: the pieces one output would hold, in the order it holds them.
#pragma once

#include <filesystem>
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
};

struct Job {
    std::filesystem::path output;  // the file the run would write
    std::vector<Piece> pieces;
};

}  // namespace ketrun::gcode
