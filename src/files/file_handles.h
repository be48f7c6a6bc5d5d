// Move-only RAII files on the system's file descriptors. Every failing call throws a
// FileError naming the file; destructors never throw.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

namespace ketrun {

// Block size of reads and of the write buffer.
inline constexpr std::size_t io_block_size = std::size_t{1} << 18;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const noexcept { return fd_; }
    // Closes now and reports failure (a write error may show only here).
    int close() noexcept;

private:
    int fd_ = -1;
};

// An input opened for reading. Folders, FIFOs and devices are refused at once,
// so a user's mistake can neither hang the program nor fill the disk.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& file);

    // Reads up to `size` bytes; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size);
    const std::filesystem::path& path() const noexcept { return file_; }
    int descriptor() const noexcept { return fd_.get(); }

private:
    std::filesystem::path file_;
    FileDescriptor fd_;
};

// A buffered writer. Small pieces are gathered; large pieces go straight to
// the file, so unchanged runs of an input are not copied twice.
class OutputFile {
public:
    // fresh: a file just created empty (a TempFile), so it is not truncated.
    enum class Mode { fresh, append };
    // Failures name `shown_as` when given: a temporary reports its target.
    OutputFile(const std::filesystem::path& file, Mode mode, const std::filesystem::path& shown_as = {});
    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    ~OutputFile() = default;  // an unclosed file is dropped; its content is not promised

    void put(const char* data, std::size_t size);
    void put(std::string_view text) { put(text.data(), text.size()); }
    // Appends the rest of `in` unchanged, copied inside the kernel where it can be.
    void put_file(InputFile& in);
    // Writes what is buffered and closes; throws on any failure.
    void close();
    const std::filesystem::path& path() const noexcept { return file_; }

private:
    void write_all(const char* data, std::size_t size);
    bool copy_in_system(InputFile& in);
    void flush();

    std::filesystem::path file_;
    std::filesystem::path shown_as_;
    FileDescriptor fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// A new, empty file with a unique name in the folder of `target`. It is
// renamed over `target` by commit(), and removed on every other way out.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& target);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const noexcept { return temp_; }
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool done_ = false;
};

// Appends the bytes of `source` to `out` unchanged.
void append_raw(OutputFile& out, const std::filesystem::path& source);

}  // namespace ketrun
