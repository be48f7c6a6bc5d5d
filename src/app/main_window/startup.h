// Start-up: the settings file, the Default values, the main window.
#pragma once

#include <QStringList>

#include <memory>

namespace ketrun {

class MainWindow;

// Creates Ketrun.ini in the working directory when it is missing, reads its
// Default section and shows the main window with those values and its
// tooltips. A Default value that can't be read is shown as its factory value,
// and the message list's first entry says what was wrong; the file is not
// changed. Then `files` (as given on the command line) are chosen: the first
// as MAIN, the others by their names. Needs a QApplication.
std::unique_ptr<MainWindow> start_up(const QStringList& files = {});

}  // namespace ketrun
