/*
 * Builds and shows the main window from the settings file. Problems from checking the file and
 * from reading its defaults gather in one list, which becomes a single message and also decides
 * whether later warnings are logged. The window must exist before tooltips, machine, body and
 * files can be applied to it.
 */
#include "app/main_window/startup.h"

#include "app/main_window/main_window.h"
#include "app/main_window/tooltips.h"
#include "settings/machine_body_setting.h"
#include "settings/machine_setting.h"
#include "settings/settings_file.h"

#include <exception>
#include <string>
#include <vector>

namespace ketrun {

namespace {

// "Could not read the Default settings: <what was wrong>. The factory values are shown instead."
std::string problems_entry(const std::vector<std::string>& problems)
{
    // The problems "no section" and "bad number." both end in exactly one full stop here.
    std::string entry = "Could not read the Default settings:";
    for (const std::string& problem : problems)
        entry += " " + problem + (problem.ends_with('.') ? "" : ".");
    return entry + " The factory values are shown instead.\n";
}

}  // namespace

std::unique_ptr<MainWindow> start_up(const QStringList& files)
{
    std::vector<std::string> problems;
    // A failed check doesn't stop the start: its text joins the problems and the defaults are
    // still read.
    try {
        check_configfile();
    } catch (const std::exception& failure) {
        problems.emplace_back(failure.what());
    }
    StartupSettings defaults = read_startup_defaults();
    problems.insert(problems.end(), defaults.problems.begin(), defaults.problems.end());

    auto window = std::make_unique<MainWindow>(defaults.values);
    attach_tooltips(*window);
    // Logged ahead of the machine, body and file messages, so it stands above them.
    if (!problems.empty())
        window->log(problems_entry(problems));
    const MachineSetting machine = read_machine_setting();
    if (machine.profile)
        window->start_with_machine(*machine.profile);
    if (!machine.warning.empty() && problems.empty())  // a file that can't be read is reported once, above
        window->log(machine.warning + "\n");
    const MachineBodySetting body = read_machine_body();
    // The body is set even after problems; only its warnings are held back.
    window->set_body(body.body);
    if (problems.empty()) {
        for (const std::string& warning : body.warnings)
            window->log(warning + "\n");
    }
    window->open_files(files);
    window->show();
    return window;
}

}  // namespace ketrun
