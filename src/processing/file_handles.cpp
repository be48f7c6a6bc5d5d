/*
 * Reads regular files, writes through a buffer and replaces a target by renaming a finished
 * temporary over it. Small pieces given to put() gather in the buffer until room runs out, a large
 * run arrives or close() flushes them, so output is complete only once close() has returned. A
 * replacement goes in a fixed order: TempFile, an OutputFile on its path, close(), then commit().
 * Leaving before commit() removes the temporary and keeps the target as it was.
 */
#include "processing/file_handles.h"

#include "processing/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ketrun {
namespace {

using Action = FileError::Action;

[[noreturn]] void fail(Action action, const std::filesystem::path& file, std::error_code reason)
{
    throw FileError(action, file, reason);
}

// Opens without blocking (a FIFO with no writer would wait forever), then
// accepts only a regular file.
FileDescriptor open_regular_for_reading(const std::filesystem::path& file)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throw_errno(Action::read, file);
    struct stat info {};
    // Asks about the descriptor already open, so the file checked is the one that will be read,
    // even if the path changes meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        throw_errno(Action::read, file);
    if (S_ISDIR(info.st_mode))
        fail(Action::read, file, std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode))
        fail(Action::read, file, make_error_code(file_errc::not_regular_file));
    // Non-blocking mode was wanted for the open alone; the other flags are kept.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw_errno(Action::read, file);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

std::string random_suffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    // Each digit takes the lowest four bits, so twelve digits use 48 of the 64: a value ending in
    // 0x2f starts the suffix with "f2".
    for (std::uint64_t bits = generator(); suffix.size() < 12; bits >>= 4)
        suffix += digits[bits & 15];
    return suffix;
}

// The rename in commit() needs no write permission on the target, so a file
// the user made read-only is refused here, as writing it in place would be.
// Returns the mode an existing target has, for its replacement to keep.
std::optional<mode_t> writable_target_mode(const std::filesystem::path& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0)
        return std::nullopt;
    // AT_EACCESS checks the effective user, as opening the file would; without it the real user is
    // checked.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw_errno(Action::write, target);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and keep -1.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    close();
}

int FileDescriptor::close() noexcept
{
    if (fd_ < 0)
        return 0;
    // The member becomes -1 before the result is known, so a failed close is not repeated by the
    // destructor, when the number might already belong to another file.
    const int result = ::close(std::exchange(fd_, -1));
    return result;
}

InputFile::InputFile(const std::filesystem::path& file) : file_(file), fd_(open_regular_for_reading(file)) {}

// May return less than `size` before the end of the file; callers loop until it returns 0. A read
// interrupted by a signal is retried.
std::size_t InputFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw_errno(Action::read, file_);
    }
}

OutputFile::OutputFile(const std::filesystem::path& file, Mode mode, const std::filesystem::path& shown_as)
    : file_(file), shown_as_(shown_as.empty() ? file : shown_as), buffer_(new char[io_block_size])
{
    const int how = mode == Mode::append ? O_APPEND : 0;
    // Nothing is truncated here: a fresh output is written from offset 0 and relies on the file
    // being empty, as TempFile leaves it.
    fd_ = FileDescriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | how, 0666));
    if (fd_.get() < 0)
        throw_errno(Action::write, shown_as_);
}

void OutputFile::put(const char* data, std::size_t size)
{
    if (size >= io_block_size / 2) {  // a long unchanged run: straight from the caller's block
        // Bytes still buffered come earlier in the output, so they must go out before this run.
        flush();
        write_all(data, size);
        return;
    }
    // A piece that gets here is shorter than half the buffer, so it fits after a flush.
    if (size > io_block_size - used_)
        flush();
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

void OutputFile::flush()
{
    write_all(buffer_.get(), used_);
    used_ = 0;
}

void OutputFile::write_all(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd_.get(), data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw_errno(Action::write, shown_as_);
        }
        // A write may take only part: if 600 of 1000 bytes went out, the next turn offers the
        // remaining 400.
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void OutputFile::close()
{
    flush();
    // Some file systems report a failed write only at close, so the result is checked before a
    // caller can go on to commit.
    if (fd_.close() != 0)
        throw_errno(Action::write, shown_as_);
}

TempFile::TempFile(const std::filesystem::path& target) : target_(target)
{
    const std::optional<mode_t> mode = writable_target_mode(target);
    // The temporary sits beside its target because a rename can't cross file systems.
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0;; ++attempt) {
        temp_ = folder / (".ketrun-" + random_suffix() + ".tmp");
        // O_EXCL makes a name already taken fail with EEXIST instead of opening that file; only
        // this failure draws a new suffix, for at most 101 tries.
        FileDescriptor fd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() >= 0) {
            if (mode)
                ::fchmod(fd.get(), *mode);  // best effort: the content matters more than the mode
            return;
        }
        if (errno != EEXIST || attempt == 100) {
            done_ = true;  // nothing to remove
            throw_errno(Action::write, target);
        }
    }
}

TempFile::~TempFile()
{
    if (!done_)
        ::unlink(temp_.c_str());
}

void TempFile::commit()
{
    // If the rename fails, `done_` stays false and the destructor removes the temporary.
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        throw_errno(Action::write, target_);
    done_ = true;
}

void OutputFile::put_file(InputFile& in)
{
    // The copy below bypasses the buffer, so earlier bytes go first; the emptied buffer then
    // serves as read space for the fallback.
    flush();
    if (copy_in_kernel(in))
        return;
    while (const std::size_t got = in.read(buffer_.get(), io_block_size))
        write_all(buffer_.get(), got);
}

// False when the system can't copy between these two files, so the caller
// copies through the buffer instead.
bool OutputFile::copy_in_kernel(InputFile& in)
{
#if defined(__linux__)
    for (bool first = true;; first = false) {
        // Null offsets make the call use and advance both files' own positions, so each turn of up
        // to 1 GiB continues where the last one stopped.
        const ssize_t done = ::copy_file_range(in.descriptor(), nullptr, fd_.get(), nullptr, std::size_t{1} << 30, 0);
        if (done == 0)
            return true;
        if (done > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return false;
        throw_errno(Action::write, shown_as_);
    }
#else
    (void)in;
    return false;
#endif
}

void append_raw(OutputFile& out, const std::filesystem::path& source)
{
    InputFile in(source);
    out.put_file(in);
}

}  // namespace ketrun
