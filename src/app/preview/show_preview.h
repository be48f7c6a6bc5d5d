// The entry point of the preview, for the main window's "Preview Job..." command.
#pragma once

#include "processing/processing_run.h"

class QWidget;

namespace ketrun {

// Shows the "Ketrun Preview" window for the jobs a Start with `snapshot`
// would write, in join mode the one joined job, in separate mode a job each
// for MAIN, V-CLEAN and CLEAN with MAIN's shown first. The window belongs to
// `main_window` and is not modal; while it is open, a second call raises it
// and reads the (possibly changed) jobs again. Throws RunRefused ("No MAIN
// file selected.") without a MAIN file, before any window opens.
void show_preview(QWidget* main_window, const RunSnapshot& snapshot);

}  // namespace ketrun
