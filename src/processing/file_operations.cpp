/*
 * Builds the output of a run by converting, joining and prepending files. Text from a file goes
 * through the comment rule in write_converted(), while prepend_file() copies both contents raw.
 * The forms taking an OutputFile leave closing to the caller; those taking a path close the output
 * themselves, and where a file is replaced they commit the temporary only after that.
 */
#include "processing/file_operations.h"

#include "processing/comment_converter.h"
#include "files/errors.h"
#include "files/line_end.h"
#include "processing/output_name.h"

#include <memory>
#include <string>

namespace ketrun {
namespace {

void append_marked(OutputFile& out, InputFile& catfile, std::string_view commentchar)
{
    out.put(native_lines(std::string(commentchar) + " Concatonated file " + display_path(catfile.path()) +
                         " below here\n"));
    // Continues from where `catfile` stands, so the caller passes it freshly opened to get the
    // whole file.
    write_converted(out, catfile, commentchar);
    out.put(native_line_end);
}

}  // namespace

std::string toolchange_block(std::string_view line, std::string_view commentchar)
{
    // `line` goes through native_lines() together with the fixed text, so line ends inside it are
    // treated alike.
    return native_lines(std::string(commentchar) + " #####Tool change line added below here\n" +
                        "M400\nG0 Z40 F300\nG0 X0 Y0 F500\nM400\n" + std::string(line) + "\n");
}

void write_converted(OutputFile& out, InputFile& in, std::string_view commentchar)
{
    // One converter must serve all blocks, since its flags carry the line state across their
    // borders: a CR ending one block and an LF starting the next count as a single line end.
    CommentConverter converter(commentchar);
    std::unique_ptr<char[]> buffer(new char[io_block_size]);
    while (const std::size_t got = in.read(buffer.get(), io_block_size))
        converter.feed(buffer.get(), got, out);
}

void convert_file(const std::filesystem::path& input, const std::filesystem::path& output,
                  std::string_view commentchar)
{
    InputFile in(input);  // a missing input fails before anything is created
    TempFile temp(output);
    // Declared after `temp`, so on an exception the descriptor is closed before the temporary is
    // removed. Passing `output` makes write errors name that file, not the temporary.
    OutputFile out(temp.path(), OutputFile::Mode::fresh, output);
    write_converted(out, in, commentchar);
    // Flushes the last buffered bytes; committing first could put an incomplete file in place of
    // `output`.
    out.close();
    temp.commit();
}

std::filesystem::path modify_main(const std::filesystem::path& gcode_file, std::string_view extension,
                                  std::string_view commentchar)
{
    const std::filesystem::path output = output_name(gcode_file, extension);
    convert_file(gcode_file, output, commentchar);
    return output;
}

void add_toolchange(OutputFile& out, std::string_view line, std::string_view commentchar, const LogSink& log)
{
    out.put(toolchange_block(line, commentchar));
    // The block may still sit in the buffer of `out` at this point; the form below logs only after
    // a successful close.
    log("Added the toolchange line to the file....\n");
}

void add_toolchange(const std::filesystem::path& mainfile, std::string_view line, std::string_view commentchar,
                    const LogSink& log)
{
    OutputFile out(mainfile, OutputFile::Mode::append);
    out.put(toolchange_block(line, commentchar));
    out.close();
    log("Added the toolchange line to the file....\n");
}

void concatenate_file(OutputFile& out, const std::filesystem::path& catfile, std::string_view commentchar)
{
    InputFile in(catfile);  // opened first: a missing file appends nothing
    append_marked(out, in, commentchar);
}

void concatenate_file(const std::filesystem::path& mainfile, const std::filesystem::path& catfile,
                      std::string_view commentchar)
{
    InputFile in(catfile);  // opened first: a missing file leaves `mainfile` alone
    OutputFile out(mainfile, OutputFile::Mode::append);
    append_marked(out, in, commentchar);
    out.close();
}

void prepend_file(OutputFile& out, const std::filesystem::path& mainfile, const std::filesystem::path& prependfile,
                  std::string_view commentchar)
{
    append_raw(out, prependfile);
    out.put(native_lines("\n" + std::string(commentchar) + " Prepended file above here\n"));
    append_raw(out, mainfile);
    // Written whether or not `mainfile` ends its last line, so a file that does is followed by an
    // empty line.
    out.put(native_line_end);
}

void prepend_file(const std::filesystem::path& mainfile, const std::filesystem::path& prependfile,
                  std::string_view commentchar)
{
    TempFile temp(mainfile);
    OutputFile out(temp.path(), OutputFile::Mode::fresh, mainfile);
    // `mainfile` can be read here although it is also the target, because its path keeps the old
    // content until the commit.
    prepend_file(out, mainfile, prependfile, commentchar);
    out.close();
    temp.commit();
}

}  // namespace ketrun
