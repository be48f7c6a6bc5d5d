// The few system calls the file handles are made of, once for POSIX and once
// for Windows (wide-character paths there). Calls that can fail return -1 or
// false with the reason in errno, so the caller can name the file it reports.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace ketrun::native {

using Path = std::filesystem::path;

// An existing regular file opened for reading; folders, FIFOs and devices are
// refused without blocking. Throws FileError naming `file`.
int open_input(const Path& file);
// Opens for writing, creating the file if needed; `append` writes at its end.
int open_output(const Path& file, bool append);
// Creates a file that must not exist yet.
int create_new(const Path& file);

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size);
std::ptrdiff_t write_some(int fd, const char* data, std::size_t size);
int close(int fd) noexcept;

// Copies the rest of `in` to the end of `out` inside the system: 1 when done,
// 0 when the system can't copy between these two (nothing was copied), -1 on
// failure.
int copy_in_system(int in, int out);

// The permission bits of an existing target for its replacement to keep, or
// nothing when it doesn't exist. Throws FileError when the user can't write it.
std::optional<unsigned> writable_target_mode(const Path& target);
void set_mode(int fd, unsigned mode) noexcept;  // best effort

// Gives `from` the name `to`, replacing a file of that name.
bool replace(const Path& from, const Path& to);
void remove(const Path& file) noexcept;

// Whether two absolute, normalised paths are spelled alike as the file system
// compares names (without regard to case on Windows).
bool same_spelling(const Path& a, const Path& b);

}  // namespace ketrun::native
