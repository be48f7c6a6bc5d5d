/*
 * Turns a window's place into one line of text and back, and keeps that line in the settings file.
 * Reading goes from the file's text through a parsed document to the numbers, and a step that
 * fails gives nothing. Storing loads the document the same way, sets one key and rewrites the
 * whole file.
 */
#include "settings/window_place_setting.h"

#include "files/line_end.h"
#include "settings/ini_document.h"

#include <charconv>
#include <exception>
#include <sstream>
#include <utility>
#include <vector>

namespace ketrun {
namespace {

constexpr std::string_view maximized_word = "maximized";

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string_view::npos)
            return found;
        // The last word has no blank after it, so find_first_of gives npos; the minimum turns that
        // into the text's end.
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        found.push_back(text.substr(at, end - at));
        at = end;
    }
}

std::optional<int> whole_number(std::string_view word)
{
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that doesn't fit, so "12px" yields 12 with the end
    // short of the word, and is refused. A number too big for int sets the error.
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// The file's text; nothing when it doesn't exist or can't be read.
std::optional<std::string> read_text(const std::filesystem::path& file)
{
    try {
        // read_settings_text gives empty text for a missing file, which would pass for an empty
        // document and let a store create the file. Asking first keeps the two apart.
        if (!std::filesystem::exists(file))
            return std::nullopt;
        return read_settings_text(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<IniDocument> read_document(const std::filesystem::path& file)
{
    const std::optional<std::string> text = read_text(file);
    if (!text)
        return std::nullopt;
    try {
        return IniDocument::parse(*text);
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

}  // namespace

std::string window_place_text(const WindowPlace& place)
{
    std::ostringstream text;
    text << place.x << ' ' << place.y << ' ' << place.width << ' ' << place.height;
    if (place.maximized)
        text << ' ' << maximized_word;
    return text.str();
}

std::optional<WindowPlace> parse_window_place(std::string_view text)
{
    const std::vector<std::string_view> parts = words(text);
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == maximized_word))
        return std::nullopt;
    std::optional<int> numbers[4];
    for (std::size_t i = 0; i < 4; ++i)
        if (!(numbers[i] = whole_number(parts[i])))
            return std::nullopt;
    const WindowPlace place{*numbers[0], *numbers[1], *numbers[2], *numbers[3], parts.size() == 5};
    // Only the sizes must be above zero; a negative left or top is accepted, so "-8 0 800 600" is
    // a place.
    if (place.width <= 0 || place.height <= 0)
        return std::nullopt;
    return place;
}

std::optional<WindowPlace> read_window_place(std::string_view window, const std::filesystem::path& file)
{
    const std::optional<IniDocument> doc = read_document(file);
    if (!doc || doc->find_key(window_section, window) == nullptr)
        return std::nullopt;
    try {
        return parse_window_place(doc->value(window_section, window));
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

bool store_window_place(std::string_view window, const WindowPlace& place, const std::filesystem::path& file)
{
    std::optional<IniDocument> doc = read_document(file);
    if (!doc)
        return false;
    if (std::as_const(*doc).find_section(window_section) == nullptr)
        doc->add_section(window_section);
    // The text holds numbers, spaces and perhaps one fixed word, so there is no "%" to escape.
    doc->set_raw(window_section, window, window_place_text(place));
    try {
        write_settings_text(file, doc->serialize(native_line_end));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ketrun
