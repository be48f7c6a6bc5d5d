// A fresh folder per test, removed afterwards; helpers for whole files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

namespace ketrun::testing {

class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("ketrun-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / utf8_path(name); }

    // The names in the folder, to show that nothing was left behind.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.insert(utf8_name(entry.path().filename()));
        return found;
    }

    // Names in the tests are UTF-8, as the source is; on Windows a plain
    // narrow string would be read in the code page instead.
    static std::filesystem::path utf8_path(const std::string& name)
    {
        return std::filesystem::path(std::u8string(name.begin(), name.end()));
    }
    static std::string utf8_name(const std::filesystem::path& path)
    {
        const std::u8string name = path.u8string();
        return {name.begin(), name.end()};
    }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "could not write " << file;
}

inline std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file of the folder with its bytes, to show that a failure
// left each one as it was and added nothing (no temporary, no partial output).
inline std::map<std::string, std::string> contents(const TempFolder& folder)
{
    std::map<std::string, std::string> found;
    for (const std::string& name : folder.names()) {
        if (std::filesystem::is_regular_file(folder / name))
            found[name] = read_file(folder / name);
    }
    return found;
}

// Works in `folder` for the lifetime of the object, then goes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace ketrun::testing
