/*
 * Reads, checks and rewrites the settings file. A read goes from the file's bytes through load
 * into an IniDocument, and the value is then taken as text or, for concatenate, as a boolean. A
 * store loads the document afresh, changes it in memory and hands the serialized whole to
 * write_settings_text, so nothing is cached between calls and two stores in a row each see the
 * file as the last one left it. Start-up's read alone turns failures into messages and factory
 * values; the other functions let them out as exceptions.
 */
#include "settings/settings_file.h"

#include "files/errors.h"
#include "files/file_handles.h"
#include "files/line_end.h"
#include "settings/ini_document.h"
#include "settings/machine_section.h"

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <utility>

namespace ketrun {
namespace {

struct KeyInfo {
    std::string_view key;
    std::string_view entry;  // logged by config_save
};

// The order matters: read_settings and read_startup_defaults walk this table, so it decides which
// bad key is met first. A key added here also needs a branch in fill, whose last branch takes
// every other key for concatenate, and a place in is_flag if it is a boolean.
constexpr std::array<KeyInfo, 4> known_keys{{
    {"extension", "The EXTENSION was updated\n"},
    {"commentchar", "The CHARACTER used for comments was updated\n"},
    {"toolchange", "The TOOL CHANGE gcode line was updated\n"},
    {"concatenate", "The CONCATENATION check box was updated\n"},
}};

// Matches in any letter case, so "Extension" finds "extension". The pointer goes into the constant
// table and stays valid; nullptr means the name is not a setting.
const KeyInfo* find_known(std::string_view param)
{
    const std::string lower = ascii_lower(param);
    for (const KeyInfo& info : known_keys)
        if (info.key == lower)
            return &info;
    return nullptr;
}

}  // namespace

std::string read_settings_text(const std::filesystem::path& file)
{
    std::unique_ptr<InputFile> in;
    try {
        in = std::make_unique<InputFile>(file);
    } catch (const FileError& e) {
        // Only a missing file counts as empty text. Any other failure goes on to the caller, since
        // a store that took an unreadable file for an empty one would lose its contents.
        if (e.code() == std::errc::no_such_file_or_directory)
            return {};
        throw;
    }
    std::string text;
    char block[8192];
    while (const std::size_t got = in->read(block, sizeof block))
        text.append(block, got);
    return text;
}

void write_settings_text(const std::filesystem::path& file, std::string_view text)
{
    // The order of the steps protects the old file: the text is written and closed under the
    // temporary name, and only then does commit replace the settings file. If put or close throws,
    // commit is not reached.
    TempFile temp(file);
    OutputFile out(temp.path(), OutputFile::Mode::fresh, file);  // failures name the settings file
    out.put(text);
    out.close();
    temp.commit();
}

namespace {

IniDocument load(const std::filesystem::path& file)
{
    return IniDocument::parse(read_settings_text(file), display_path(file));
}

std::string flag_text(bool flag)
{
    return flag ? "Yes" : "No";
}

bool parse_flag(const IniDocument& doc, std::string_view param, std::string_view section)
{
    // Throws for a missing section or key, which is why the entry looked up for the message below
    // can be used without a null check.
    const std::string word = doc.value(section, param);
    const std::string lower = ascii_lower(word);
    if (lower == "1" || lower == "yes" || lower == "true" || lower == "on")
        return true;
    if (lower == "0" || lower == "no" || lower == "false" || lower == "off")
        return false;
    const IniEntry* entry = doc.find_key(section, param);
    // The line is named only when the entry has one above zero. The message quotes the word as it
    // was written, not the lower-case copy used for comparing.
    const std::string place = doc.source_name() + (entry->line > 0 ? ", line " + std::to_string(entry->line) : "");
    throw SettingsError(place + ": '" + word + "' is not a yes/no word (the value of '" + entry->key +
                        "' in section '" + std::string(section) +
                        "'; write Yes or No, or one of 1, true, on, 0, false, off)");
}

bool is_flag(std::string_view param)
{
    return ascii_lower(param) == "concatenate";
}

// Decides which alternative the variant holds: a bool for concatenate, a string for the rest. fill
// relies on this, as std::get throws when asked for the other one.
SettingValue read_from(const IniDocument& doc, std::string_view param, std::string_view section)
{
    if (is_flag(param))
        return parse_flag(doc, param, section);
    return doc.value(section, param);
}

void fill(Settings& values, std::string_view key, const SettingValue& value)
{
    if (key == "extension")
        values.extension = std::get<std::string>(value);
    else if (key == "commentchar")
        values.commentchar = std::get<std::string>(value);
    else if (key == "toolchange")
        values.toolchange = std::get<std::string>(value);
    else
        values.concatenate = std::get<bool>(value);
}

}  // namespace

Settings factory_settings(std::string_view section)
{
    if (section == default_section)
        return {"gcode", ";", "M0 ==== TOOL CHANGE ====", true};
    if (section == user_section)
        return {"gcode", ";", "M0", true};
    throw std::invalid_argument("No factory settings for section '" + std::string(section) + "'");
}

void check_configfile(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file, ec);  // a dangling link is "something" too
    // An error other than "no such file" must stop here. Taking it for a missing file would go on
    // to write factory values over whatever is there.
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw FileError(FileError::Action::read, file, ec);
    if (std::filesystem::exists(status))
        return;
    IniDocument doc(display_path(file));
    for (const std::string_view section : {default_section, user_section}) {
        const Settings values = factory_settings(section);
        doc.add_section(section);
        doc.set_raw(section, "extension", escape_percent(values.extension));
        doc.set_raw(section, "commentchar", escape_percent(values.commentchar));
        doc.set_raw(section, "toolchange", escape_percent(values.toolchange));
        doc.set_raw(section, "concatenate", flag_text(values.concatenate));
    }
    write_settings_text(file, doc.serialize(native_line_end));
}

SettingValue config_read(std::string_view param, std::string_view section, const std::filesystem::path& file)
{
    return read_from(load(file), param, section);
}

std::string config_read_text(std::string_view param, std::string_view section, const std::filesystem::path& file)
{
    return load(file).value(section, param);
}

bool config_read_flag(std::string_view param, std::string_view section, const std::filesystem::path& file)
{
    return parse_flag(load(file), param, section);
}

Settings read_settings(std::string_view section, const std::filesystem::path& file)
{
    const IniDocument doc = load(file);  // read once for all four keys
    Settings values;
    for (const KeyInfo& info : known_keys)
        fill(values, info.key, read_from(doc, info.key, section));
    return values;
}

void config_save(std::string_view param, std::string_view value, std::string_view section, const LogSink& log,
                 const std::filesystem::path& file)
{
    const KeyInfo* info = find_known(param);
    if (info == nullptr)
        throw SettingsError(display_path(file) + ": '" + std::string(param) +
                            "' is not a setting (extension, commentchar, toolchange, concatenate)");
    // The name was checked first, so an unknown one fails without the file being read. The value
    // is then set before the entry is logged, so a missing section logs nothing; the rewrite comes
    // last, so the entry is already logged if writing fails. A value "M0 50%" goes in as "M0
    // 50%%".
    IniDocument doc = load(file);
    doc.set_raw(section, info->key, escape_percent(value));  // throws for a missing section
    log(info->entry);
    write_settings_text(file, doc.serialize(native_line_end));
}

std::optional<std::string> config_read_machine(const std::filesystem::path& file)
{
    return config_read_machine_value(machine_key, file);
}

void config_save_machine(std::string_view name, const std::filesystem::path& file)
{
    config_save_machine_value(machine_key, name, file);
}

std::optional<std::string> config_read_machine_value(std::string_view key, const std::filesystem::path& file)
{
    return MachineSection(file).value(key);
}

// Parses the file once and keeps the result: later calls of value answer from that copy and don't
// see changes made to the file since.
MachineSection::MachineSection(const std::filesystem::path& file) : doc_(load(file)) {}

std::optional<std::string> MachineSection::value(std::string_view key) const
{
    // Asking for the key first turns an absent section or key into nothing, where value would
    // throw. A key that is there can still throw, for example for a percent error.
    if (doc_.find_key(machine_section, key) == nullptr)
        return std::nullopt;
    return doc_.value(machine_section, key);
}

void config_save_machine_value(std::string_view key, std::string_view value, const std::filesystem::path& file)
{
    config_save_machine_values({{key, std::string(value)}}, file);
}

void config_save_machine_values(const std::vector<std::pair<std::string_view, std::optional<std::string>>>& values,
                                const std::filesystem::path& file)
{
    IniDocument doc = load(file);
    if (std::as_const(doc).find_section(machine_section) == nullptr) {
        // With no Machine section and only removals asked for, the file is left unwritten; going
        // on would add an empty section. A single value to set is enough to add it.
        if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.second.has_value(); }))
            return;  // nothing to set, nothing to remove
        doc.add_section(machine_section);
    }
    // All changes are made in memory before the one write, so the file gets them together or, on a
    // throw, not at all.
    for (const auto& [key, value] : values) {
        if (value)
            doc.set_raw(machine_section, key, escape_percent(*value));
        else
            doc.remove_key(machine_section, key);
    }
    write_settings_text(file, doc.serialize(native_line_end));
}

StartupSettings read_startup_defaults(const std::filesystem::path& file)
{
    // Starting from the factory values means a key that fails below simply keeps its own.
    StartupSettings result{factory_settings(default_section), {}};
    try {
        const IniDocument doc = load(file);
        for (const KeyInfo& info : known_keys) {
            // The try is inside the loop so that one bad key doesn't cost the others: with "maybe"
            // under concatenate, that key stays true, the other three still come from the file,
            // and problems gets one message. Without a Default section the four equal messages
            // shrink to one, as each is compared with the last one kept.
            try {
                fill(result.values, info.key, read_from(doc, info.key, default_section));
            } catch (const std::exception& e) {
                // A missing section fails every key alike: say it once.
                if (result.problems.empty() || result.problems.back() != e.what())
                    result.problems.emplace_back(e.what());
            }
        }
    } catch (const std::exception& e) {  // unreadable, or doesn't parse
        result.problems.emplace_back(e.what());
    }
    return result;
}

}  // namespace ketrun
