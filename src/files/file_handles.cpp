/*
 * Reads, buffers and replaces files over the native calls, turning their failures into FileErrors.
 * A replacement is written in three steps: TempFile creates an empty file beside the target, an
 * OutputFile opened on its path takes the content, and commit() renames it over the target. Close
 * the OutputFile before the commit, since the last buffered bytes are written, and late write
 * errors reported, only there.
 */
#include "files/file_handles.h"

#include "files/errors.h"
#include "files/native_file.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace ketrun {
namespace {

using Action = FileError::Action;

std::string random_suffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    // Takes four bits a turn, lowest first, so 12 digits use 48 of the 64 bits.
    for (std::uint64_t bits = generator(); suffix.size() < 12; bits >>= 4)
        suffix += digits[bits & 15];
    return suffix;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the very descriptor it keeps.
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
    // The member becomes -1 before the system call, so a later close() or the destructor does
    // nothing, even when this close fails.
    return native::close(std::exchange(fd_, -1));
}

InputFile::InputFile(const std::filesystem::path& file) : file_(file), fd_(native::open_input(file)) {}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    const std::ptrdiff_t got = native::read_some(fd_.get(), buffer, size);
    if (got < 0)
        throw_errno(Action::read, file_);
    return static_cast<std::size_t>(got);
}

OutputFile::OutputFile(const std::filesystem::path& file, Mode mode, const std::filesystem::path& shown_as)
    : file_(file), shown_as_(shown_as.empty() ? file : shown_as), buffer_(new char[io_block_size])
{
    // The member still holds -1 here, so the assignment closes nothing and the errno of a failed
    // open survives for throw_errno.
    fd_ = FileDescriptor(native::open_output(file, mode == Mode::append));
    if (fd_.get() < 0)
        throw_errno(Action::write, shown_as_);
}

void OutputFile::put(const char* data, std::size_t size)
{
    if (size >= io_block_size / 2) {  // a long unchanged run: straight from the caller's block
        // Earlier small pieces must reach the file first, or the output would be out of order.
        flush();
        write_all(data, size);
        return;
    }
    // A piece here is under half a block, so it fits after a flush. With 200000 bytes used, 62144
    // are free: a piece of 100000 flushes first and then starts at 0.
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
    // The system may accept fewer bytes than asked, so the loop goes on from where it stopped.
    while (size > 0) {
        const std::ptrdiff_t done = native::write_some(fd_.get(), data, size);
        if (done < 0)
            throw_errno(Action::write, shown_as_);
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void OutputFile::close()
{
    flush();
    if (fd_.close() != 0)
        throw_errno(Action::write, shown_as_);
}

TempFile::TempFile(const std::filesystem::path& target) : target_(target)
{
    // Comes before the temporary is created: a target the user can't write throws here and leaves
    // nothing behind.
    const std::optional<unsigned> mode = native::writable_target_mode(target);
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0;; ++attempt) {
        // The target's own folder keeps the later rename within one directory.
        temp_ = folder / (".ketrun-" + random_suffix() + ".tmp");
        FileDescriptor fd(native::create_new(temp_));
        if (fd.get() >= 0) {
            if (mode)
                native::set_mode(fd.get(), *mode);  // best effort: the content matters more than the mode
            return;
        }
        // Only a name already taken is worth another try; any other error, or the 101st taken
        // name, ends the search.
        if (errno != EEXIST || attempt == 100) {
            done_ = true;  // nothing to remove
            throw_errno(Action::write, target);
        }
    }
}

TempFile::~TempFile()
{
    if (!done_)
        native::remove(temp_);
}

void TempFile::commit()
{
    if (!native::replace(temp_, target_))
        throw_errno(Action::write, target_);
    // Set only after the rename succeeds, so that a failed commit still has its temporary removed
    // by the destructor.
    done_ = true;
}

void OutputFile::put_file(InputFile& in)
{
    // Keeps the byte order, and also frees the buffer, which the loop below reuses for reading.
    flush();
    if (copy_in_system(in))
        return;
    while (const std::size_t got = in.read(buffer_.get(), io_block_size))
        write_all(buffer_.get(), got);
}

// False when the system can't copy between these two files, so the caller
// copies through the buffer instead.
bool OutputFile::copy_in_system(InputFile& in)
{
    const int done = native::copy_in_system(in.descriptor(), fd_.get());
    if (done < 0)
        throw_errno(Action::write, shown_as_);
    return done > 0;
}

void append_raw(OutputFile& out, const std::filesystem::path& source)
{
    InputFile in(source);
    out.put_file(in);
}

}  // namespace ketrun
