/*
 * Recognises a firmware's pause commands, either in the text of a line the lexer refused or by a
 * code already read. Both ways compare M codes by number through m_code_number(), so "m0600"
 * matches the command "M600".
 */
#include "gcode/firmware_pauses.h"

#include "gcode/plain_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ketrun::gcode {

int m_code_number(std::string_view word) noexcept
{
    if (word.size() < 2 || std::toupper(static_cast<unsigned char>(word.front())) != 'M')
        return -1;
    int number = -1;
    const auto [end, error] = std::from_chars(word.data() + 1, word.data() + word.size(), number);
    // The digits must fill the word: "M600" gives 600, "M600.1" and "MOVE" give -1.
    return error == std::errc() && end == word.data() + word.size() ? number : -1;
}

bool FirmwarePauses::pauses_at_line(std::string_view line) const noexcept
{
    const std::string_view code = trim_blanks(line.substr(0, line.find(';')));
    const std::string_view first = code.substr(0, std::ranges::find_if(code, is_blank) - code.begin());
    return std::ranges::any_of(commands, [&](std::string_view command) {
        const int number = m_code_number(command);
        if (number < 0)
            return same_text_any_case(code, command);
        return first_command_only && m_code_number(first) == number;
    });
}

bool FirmwarePauses::pauses_at_code(int code) const noexcept
{
    return std::ranges::any_of(commands, [&](std::string_view command) {
        const int number = m_code_number(command);
        // The command "M600" matches the code 6000.
        return number >= 0 && number * 10 == code;
    });
}

}  // namespace ketrun::gcode
