// Where the user left a window (the preview, the Machine Profile dialog), kept
// in a section of its own in Ketrun.ini, "[Window]", one key per window:
//   preview = 120 80 1380 760
//   machine_profile = 300 200 940 600 maximized
// (the frame's left and top, the inside's width and height, in the window
// system's logical pixels). The Default, User and Machine sections are never
// touched. Remembering a place is a convenience: nothing here throws or
// reports, a bad or missing value is no place, and a file that can't be read
// or written is left as it is.
#pragma once

#include "settings/settings_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ketrun {

inline constexpr std::string_view window_section = "Window";

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// "X Y WIDTH HEIGHT" with " maximized" when it is, and back; a text that isn't
// four whole numbers (sizes above zero), optionally followed by that word, is nothing.
std::string window_place_text(const WindowPlace& place);
std::optional<WindowPlace> parse_window_place(std::string_view text);

// The place stored under `window`; nothing without the file, the section, the
// key, or a value that reads.
std::optional<WindowPlace> read_window_place(std::string_view window,
                                             const std::filesystem::path& file = settings_file_name);

// Stores the place under `window`, adding the section at the end of the file
// when it is missing. Only into a file that exists and reads: a window's place
// never creates Ketrun.ini (start-up writes the factory values into a new one)
// nor rewrites one it can't read. Returns whether it was stored.
bool store_window_place(std::string_view window, const WindowPlace& place,
                        const std::filesystem::path& file = settings_file_name);

}  // namespace ketrun
