// Failures of the core. Every failure that concerns a file carries the file and
// the system's reason; the front ends show what() as it stands.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ketrun {

// Reasons the system has no errno for.
enum class file_errc {
    not_regular_file = 1,  // a FIFO, a device, a socket given as an input
};
const std::error_category& file_category() noexcept;
std::error_code make_error_code(file_errc e) noexcept;

// "Could not read /jobs/v.ngc: No such file or directory"
class FileError : public std::system_error {
public:
    enum class Action { read, write };
    FileError(Action action, const std::filesystem::path& file, std::error_code reason);

    const std::filesystem::path& file() const noexcept { return file_; }
    Action action() const noexcept { return action_; }

private:
    Action action_;
    std::filesystem::path file_;
};

// Throws FileError with the reason in errno.
[[noreturn]] void throw_errno(FileError::Action action, const std::filesystem::path& file);

// The run refuses before it logs or writes anything: no MAIN file, or an
// output that would overwrite an input or another output.
class RunRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path as the user gave it, in the system's encoding, for messages and marker lines.
std::string display_path(const std::filesystem::path& file);

}  // namespace ketrun

template <>
struct std::is_error_code_enum<ketrun::file_errc> : std::true_type {};
