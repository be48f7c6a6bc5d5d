// The machine check: reads a written file once, line by line with the
// reader's lexer, and reports what the profile's firmware would reject,
// misread or skip. Constant memory whatever the file's size.
#pragma once

#include "gcode/machine_profile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ketrun::gcode {

struct MachineProblem {
    std::string file;        // as shown to the user
    std::uint64_t line = 0;  // in the file, from 1; 0 for the file as a whole
    std::string text;        // the line (cut at 60 characters), " — ", what the firmware does
    // A note on the file as a whole (line 0): what depends on how the
    // machine is set up. Not a problem: the verdict doesn't count it.
    bool note = false;
};

using ProblemSink = std::function<void(const MachineProblem&)>;

// Checks bytes fed in blocks of any size.
class MachineCheck {
public:
    MachineCheck(const MachineProfile& profile, std::string file_shown, ProblemSink sink);
    ~MachineCheck();
    MachineCheck(const MachineCheck&) = delete;
    MachineCheck& operator=(const MachineCheck&) = delete;

    void feed(const char* data, std::size_t size);
    // The input has ended: the last line and the whole-file rules.
    void finish();

private:
    class Lines;
    std::unique_ptr<Lines> lines_;
};

// Checks the file `file` (shown as `shown`). Throws FileError when it can't
// be read.
void check_machine_file(const MachineProfile& profile, const std::filesystem::path& file, std::string shown,
                        const ProblemSink& sink);

// Checks a text, for tests and small inputs.
void check_machine_text(const MachineProfile& profile, std::string_view text, std::string shown,
                        const ProblemSink& sink);

// "sign.gcode line 12: ..." (or "sign.gcode: ..." for the file as a whole,
// "sign.gcode: note: ..." for a note).
std::string problem_entry(const MachineProblem& problem);

// The line as a problem shows it: cut at 60 characters (with "..."), control
// characters as '?'.
std::string excerpt(std::string_view line);

}  // namespace ketrun::gcode
