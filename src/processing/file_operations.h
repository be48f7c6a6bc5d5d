// The file operations a run is built from. Each opens what it needs and closes
// it before it returns; a failure is a FileError naming the file. The forms
// taking an OutputFile write to an output the caller holds open (the run
// builds its joined file in one temporary); the forms taking a path open
// `mainfile` for appending themselves.
#pragma once

#include "files/file_handles.h"
#include "files/log_sink.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ketrun {

// Writes the rest of `in` through the comment rule to `out`.
void write_converted(OutputFile& out, InputFile& in, std::string_view commentchar);

// Writes `input` through the comment rule to `output`, replacing `output` only
// once it is complete.
void convert_file(const std::filesystem::path& input, const std::filesystem::path& output,
                  std::string_view commentchar);

// Writes a converted copy of `gcode_file` beside it under the output-name rule
// and returns that path.
std::filesystem::path modify_main(const std::filesystem::path& gcode_file, std::string_view extension,
                                  std::string_view commentchar);

// The tool-change block ending in `line`, with native line ends.
std::string toolchange_block(std::string_view line, std::string_view commentchar);

// Appends the tool-change block ending in `line`, then logs
// "Added the toolchange line to the file....\n".
void add_toolchange(OutputFile& out, std::string_view line, std::string_view commentchar, const LogSink& log);
void add_toolchange(const std::filesystem::path& mainfile, std::string_view line, std::string_view commentchar,
                    const LogSink& log);

// Appends the marker line naming `catfile`, its lines through the comment
// rule, and a line feed.
void concatenate_file(OutputFile& out, const std::filesystem::path& catfile, std::string_view commentchar);
void concatenate_file(const std::filesystem::path& mainfile, const std::filesystem::path& catfile,
                      std::string_view commentchar);

// Writes the content of `prependfile`, a line feed, the "Prepended file above
// here" marker line, the content of `mainfile` and a line feed. Both contents
// are taken as they are: each piece passes the comment rule once, when it is
// first written.
void prepend_file(OutputFile& out, const std::filesystem::path& mainfile, const std::filesystem::path& prependfile,
                  std::string_view commentchar);
// The same in place: `mainfile` is replaced only once its new content is
// complete; `prependfile` is left as it was.
void prepend_file(const std::filesystem::path& mainfile, const std::filesystem::path& prependfile,
                  std::string_view commentchar);

}  // namespace ketrun
