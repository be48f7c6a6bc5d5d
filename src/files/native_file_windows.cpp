// The file calls on Windows: the C runtime's wide-character functions, so
// that any path the file system can hold can be opened, whatever the code page.
#include "files/errors.h"
#include "files/native_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace ketrun::native {
namespace {

using Action = FileError::Action;

constexpr int binary = _O_BINARY | _O_NOINHERIT;

unsigned chunk(std::size_t size)
{
    return static_cast<unsigned>(size < INT_MAX ? size : INT_MAX);
}

// The errno closest to a Windows error, for messages like those on POSIX.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

bool is_folder(const Path& file)
{
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int open_input(const Path& file)
{
    const int fd = ::_wopen(file.c_str(), _O_RDONLY | binary);
    if (fd < 0) {
        if (errno == EACCES && is_folder(file))  // Windows says "access denied" for a folder
            throw FileError(Action::read, file, std::make_error_code(std::errc::is_a_directory));
        throw_errno(Action::read, file);
    }
    struct _stat64 info {};
    std::error_code refused;
    if (::_fstat64(fd, &info) != 0)
        refused = std::error_code(errno, std::generic_category());
    else if (info.st_mode & _S_IFDIR)
        refused = std::make_error_code(std::errc::is_a_directory);
    else if (!(info.st_mode & _S_IFREG))  // a device such as NUL or CON, or a pipe
        refused = make_error_code(file_errc::not_regular_file);
    if (refused) {
        ::_close(fd);
        throw FileError(Action::read, file, refused);
    }
    return fd;
}

int open_output(const Path& file, bool append)
{
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | binary | (append ? _O_APPEND : 0), _S_IREAD | _S_IWRITE);
}

int create_new(const Path& file)
{
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | binary, _S_IREAD | _S_IWRITE);
}

std::ptrdiff_t read_some(int fd, char* buffer, std::size_t size)
{
    return ::_read(fd, buffer, chunk(size));
}

std::ptrdiff_t write_some(int fd, const char* data, std::size_t size)
{
    return ::_write(fd, data, chunk(size));
}

int close(int fd) noexcept
{
    return ::_close(fd);
}

int copy_in_system(int, int)
{
    return 0;
}

// A read-only file would be replaced by the rename all the same on some
// systems; it is refused, as writing it in place would be.
std::optional<unsigned> writable_target_mode(const Path& target)
{
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        throw FileError(Action::write, target, std::make_error_code(std::errc::permission_denied));
    return std::nullopt;  // Windows has no permission bits for a replacement to keep
}

void set_mode(int, unsigned) noexcept {}

bool replace(const Path& from, const Path& to)
{
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = errno_of(::GetLastError());
    return false;
}

void remove(const Path& file) noexcept
{
    ::_wunlink(file.c_str());
}

bool same_spelling(const Path& a, const Path& b)
{
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace ketrun::native
