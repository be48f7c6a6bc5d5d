// The file operations a run is built from. Each opens what it needs and closes
// it before it returns; a failure is a FileError naming the file.
#pragma once

#include "processing/log_sink.h"

#include <filesystem>
#include <string_view>

namespace ketrun {

// Writes `input` through the comment rule to `output`, replacing `output` only
// once it is complete.
void convert_file(const std::filesystem::path& input, const std::filesystem::path& output,
                  std::string_view commentchar);

// Writes a converted copy of `gcode_file` beside it under the output-name rule
// and returns that path.
std::filesystem::path modify_main(const std::filesystem::path& gcode_file, std::string_view extension,
                                  std::string_view commentchar);

// Appends the tool-change block ending in `line` to `mainfile`, then logs
// "Added the toolchange line to the file....\n".
void add_toolchange(const std::filesystem::path& mainfile, std::string_view line, std::string_view commentchar,
                    const LogSink& log);

// Appends the marker line naming `catfile`, its lines through the comment
// rule, and a line feed to `mainfile`.
void concatenate_file(const std::filesystem::path& mainfile, const std::filesystem::path& catfile,
                      std::string_view commentchar);

// Puts the content of `prependfile`, a line feed and the "Prepended file above
// here" marker line in front of the content of `mainfile`, and a line feed
// after it. Both contents are taken as they are (each piece passes the comment
// rule once, when it is first written). `prependfile` is left as it was;
// `mainfile` is replaced only once the whole new content is written.
void prepend_file(const std::filesystem::path& mainfile, const std::filesystem::path& prependfile,
                  std::string_view commentchar);

}  // namespace ketrun
