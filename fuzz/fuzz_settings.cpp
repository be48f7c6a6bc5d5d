// Random text as Ketrun.ini. Reading every key of both sections returns or
// fails with SettingsError/FileError (no crash, no hang, no runaway memory);
// the start-up read never fails and agrees with the single reads; a store
// either is refused and leaves the file as it was, or reads back exactly the
// stored value and keeps every other raw value, section and key in order.
#include "files/errors.h"
#include "settings/ini_document.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ketrun;

constexpr std::array<std::string_view, 4> keys = {"extension", "commentchar", "toolchange", "concatenate"};
constexpr std::array<std::string_view, 2> sections = {default_section, user_section};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// A folder of this process's own, so parallel fuzzing jobs don't meet; in
// memory where there is /dev/shm (five times the executions of a disk).
// libFuzzer ends without running atexit handlers, so each input makes the
// folder and removes it again.
fs::path folder_name()
{
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("ketrun-fuzz-settings-" + std::to_string(::getpid()));
}

void write_whole(const fs::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_whole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The single reads of one section; nullopt where a key can't be read.
std::vector<std::optional<SettingValue>> read_section(std::string_view section, const fs::path& file)
{
    std::vector<std::optional<SettingValue>> values;
    for (const std::string_view key : keys) {
        try {
            values.emplace_back(config_read(key, section, file));
        } catch (const SettingsError&) {
            values.emplace_back();
        } catch (const FileError&) {
            values.emplace_back();
        }
    }
    return values;
}

void check_startup_agrees(const std::vector<std::optional<SettingValue>>& reads, const fs::path& file)
{
    const StartupSettings startup = read_startup_defaults(file);
    const Settings factory = factory_settings(default_section);
    const std::array<SettingValue, 4> got = {startup.values.extension, startup.values.commentchar,
                                             startup.values.toolchange, startup.values.concatenate};
    const std::array<SettingValue, 4> fallback = {factory.extension, factory.commentchar, factory.toolchange,
                                                  factory.concatenate};
    bool all_read = true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        all_read = all_read && reads[i].has_value();
        if (got[i] != (reads[i] ? *reads[i] : fallback[i]))
            fail("start-up value of " + std::string(keys[i]) + " differs from config_read");
    }
    if (all_read != startup.problems.empty())
        fail("start-up problems don't match the single reads");
}

// The last line of the input, without the blanks the format strips.
std::string value_from(std::string_view text)
{
    const std::size_t line_end = text.find_last_of("\r\n");
    std::string_view value = line_end == std::string_view::npos ? text : text.substr(line_end + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return std::string(value);
}

std::optional<IniDocument> parsed(std::string_view text)
{
    try {
        return IniDocument::parse(text);
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

// Every section and key of `before` stands in `after` in the same order with
// the same raw value, except `key` of `section`, which holds `raw` (at the
// end of its section when it was missing).
void check_kept(const IniDocument& before, const IniDocument& after, std::string_view section, std::string_view key,
                const std::string& raw)
{
    if (before.sections().size() != after.sections().size())
        fail("a store changed the number of sections");
    for (std::size_t s = 0; s < before.sections().size(); ++s) {
        const IniSection& old_section = before.sections()[s];
        const IniSection& new_section = after.sections()[s];
        std::vector<IniEntry> expected = old_section.entries;
        if (old_section.name == section) {
            auto it = std::find_if(expected.begin(), expected.end(), [&](const IniEntry& e) { return e.key == key; });
            if (it == expected.end())
                it = expected.insert(expected.end(), IniEntry{std::string(key), {}, 0});
            it->raw = raw;
        }
        if (new_section.name != old_section.name || new_section.entries.size() != expected.size())
            fail("a store changed section " + old_section.name);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            if (new_section.entries[k].key != expected[k].key || new_section.entries[k].raw != expected[k].raw)
                fail("a store changed key " + expected[k].key + " of section " + old_section.name);
        }
    }
}

void check_store(std::string_view text, const fs::path& file)
{
    const std::string_view key = keys[text.size() % keys.size()];
    const std::string_view section = sections[(text.size() / keys.size()) % sections.size()];
    const std::string value = value_from(text);
    const std::optional<IniDocument> before = parsed(text);
    const bool can_store = before && before->find_section(section) != nullptr;

    int entries = 0;
    try {
        config_save(key, value, section, [&](std::string_view) { ++entries; }, file);
    } catch (const SettingsError&) {
        if (can_store)
            fail("a store into an existing section was refused");
        if (entries != 0 || read_whole(file) != text)
            fail("a refused store logged or changed the file");
        return;
    }
    if (!can_store || entries != 1)
        fail("a store that should be refused went through, or logged other than once");
    if (config_read_text(key, section, file) != value)
        fail("a stored value reads back differently");
    const std::optional<IniDocument> after = parsed(read_whole(file));
    if (!after)
        fail("a stored file doesn't parse");
    check_kept(*before, *after, section, key, escape_percent(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path folder = folder_name();
    fs::create_directories(folder);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fs::path file = folder / settings_file_name;
    write_whole(file, text);

    std::vector<std::optional<SettingValue>> defaults = read_section(default_section, file);
    read_section(user_section, file);
    check_startup_agrees(defaults, file);
    check_store(text, file);

    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1)
        fail("a temporary was left beside Ketrun.ini");
    fs::remove_all(folder);
    return 0;
}
