/*
 * Turns file failures into one exception type with one form of message. An errno, or a file_errc
 * where the system has none, becomes an error_code, which FileError hands to std::system_error
 * together with the sentence from describe.
 */
#include "files/errors.h"

#include "files/system_text.h"

#include <cerrno>

namespace ketrun {
namespace {

class FileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "ketrun.file"; }
    std::string message(int code) const override
    {
        switch (static_cast<file_errc>(code)) {
        case file_errc::not_regular_file:
            return "Not a regular file";
        }
        return "Unknown error";
    }
};

std::string describe(FileError::Action action, const std::filesystem::path& file)
{
    const char* verb = action == FileError::Action::read ? "Could not read " : "Could not write ";
    return verb + (file.empty() ? std::string("an empty file name") : display_path(file));
}

}  // namespace

const std::error_category& file_category() noexcept
{
    // One shared object, because error categories compare by address: a second instance would make
    // equal codes differ.
    static const FileCategory category;
    return category;
}

std::error_code make_error_code(file_errc e) noexcept
{
    return {static_cast<int>(e), file_category()};
}

FileError::FileError(Action action, const std::filesystem::path& file, std::error_code reason)
    : std::system_error(reason, describe(action, file)), action_(action), file_(file)
{
}

void throw_errno(FileError::Action action, const std::filesystem::path& file)
{
    // Copies errno before the message is built; callers must come here before another call can
    // change it.
    throw FileError(action, file, std::error_code(errno, std::generic_category()));
}

std::string display_path(const std::filesystem::path& file)
{
    return system_text(file);
}

}  // namespace ketrun
