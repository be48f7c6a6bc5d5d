// The commands at which the firmware a job is written for waits for the
// user, where LinuxCNC has no such command: Klipper's PAUSE, Marlin's M0
// with a message, Smoothieware's M600, RepRapFirmware's M226. The reader
// takes a line of one as a pause, as it takes M0, instead of a line it can't
// read.
#pragma once

#include <span>
#include <string_view>

namespace ketrun::gcode {

// The number of an M code written as a command ("M600", "m0600"), or -1.
int m_code_number(std::string_view command) noexcept;

struct FirmwarePauses {
    std::span<const std::string_view> commands;  // "PAUSE", "M600"
    // The firmware reads the first command of a line and the rest as its
    // text, as Marlin reads "M0 Change the tool".
    bool first_command_only = false;

    // Whether a line the lexer can't read is one of the commands: an M code
    // as the line's first word where the firmware reads one command a line,
    // a named command as the whole of the code before a ';' comment (any case).
    bool pauses_at_line(std::string_view line) const noexcept;
    // Whether an M code (ten times its number) is one of the commands.
    bool pauses_at_code(int code) const noexcept;
};

}  // namespace ketrun::gcode
