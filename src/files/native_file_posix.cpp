#include "files/errors.h"
#include "files/native_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ketrun::native {

using Action = FileError::Action;

// Opens without blocking (a FIFO with no writer would wait forever), then
// accepts only a regular file.
int open_input(const Path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw_errno(Action::read, file);
    struct stat info {};
    std::error_code refused;
    if (::fstat(fd, &info) != 0)
        refused = std::error_code(errno, std::generic_category());
    else if (S_ISDIR(info.st_mode))
        refused = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(info.st_mode))
        refused = make_error_code(file_errc::not_regular_file);
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        refused = std::error_code(errno, std::generic_category());
    if (refused) {
        ::close(fd);
        throw FileError(Action::read, file, refused);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// A fresh temporary is not opened with O_TRUNC: on ext4 that makes close()
// wait for the whole file's writeback.
int open_output(const Path& file, bool append)
{
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0), 0666);
}

int create_new(const Path& file)
{
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t done = ::write(fd, data, size);
        if (done >= 0 || errno != EINTR)
            return done;
    }
}

int close(int fd) noexcept
{
    return ::close(fd);
}

int copy_in_system(int in, int out)
{
#if defined(__linux__)
    for (bool first = true;; first = false) {
        const ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (done == 0)
            return 1;
        if (done > 0 || errno == EINTR)
            continue;
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return 0;
        return -1;
    }
#else
    (void)in;
    (void)out;
    return 0;
#endif
}

// The rename that replaces a target needs no write permission on it, so a
// file the user made read-only is refused here, as writing it in place would be.
std::optional<unsigned> writable_target_mode(const Path& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0)
        return std::nullopt;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw_errno(Action::write, target);
    return info.st_mode & 07777;
}

void set_mode(int fd, unsigned mode) noexcept
{
    ::fchmod(fd, static_cast<mode_t>(mode));
}

bool replace(const Path& from, const Path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void remove(const Path& file) noexcept
{
    ::unlink(file.c_str());
}

bool same_spelling(const Path& a, const Path& b)
{
    return a == b;
}

}  // namespace ketrun::native
