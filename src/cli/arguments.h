// ketrun-cli's arguments, read so that any path survives. On Windows the
// command line is read in wide characters and handed on in UTF-8; paths are
// made from that without loss, texts are turned into the system's encoding,
// the one the core writes into files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ketrun::cli {

// The program's arguments, argv[0] first.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// A file slot given on the command line.
std::filesystem::path path_argument(const std::string& argument);

// A setting given on the command line (extension, comment character, tool-change code).
std::string text_argument(const std::string& argument);

}  // namespace ketrun::cli
