/*
 * Hands the jobs of a run to a preview window found among the main window's direct children, or
 * made there if none is found. Closing the window deletes it.
 */
#include "app/preview/show_preview.h"

#include "app/preview/preview_window.h"
#include "processing/run_jobs.h"

namespace ketrun {

void show_preview(QWidget* main_window, const RunSnapshot& snapshot)
{
    std::vector<gcode::Job> jobs = run_jobs(snapshot);
    auto* window = main_window->findChild<preview::PreviewWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new preview::PreviewWindow(main_window);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show_jobs(std::move(jobs));
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace ketrun
