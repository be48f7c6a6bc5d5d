// The Start command as a function of what the window (or the command line)
// holds when it is pressed.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"
#include "files/log_sink.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ketrun {

struct RunSnapshot {
    // The five slots; an unset slot is empty. A set slot may hold an empty path.
    std::optional<std::filesystem::path> main, vclean, clean, start, end;
    std::string extension = "gcode";
    std::string commentchar = ";";
    std::string toolchange = "M0 ==== TOOL CHANGE ====";
    bool concatenate = true;
    // With a machine profile the run fits each piece to the machine, writes
    // the profile's tool-change block and checks what it wrote; without one
    // every byte is as it always was.
    const gcode::MachineProfile* machine = nullptr;
    // With a profile: the tool-change height, the touch plate and the motion
    // settings of the machine.
    gcode::MachineBody body;
};

// Runs the snapshot and returns the main output's path. Before it logs or
// writes anything it refuses (RunRefused) a snapshot without MAIN ("No MAIN
// file selected.") and one whose output would overwrite an input or another
// output. A failing step throws a FileError; the entries logged before it
// stay, and no half-written output is left behind.
std::filesystem::path run_processing(const RunSnapshot& snapshot, const LogSink& log);

}  // namespace ketrun
