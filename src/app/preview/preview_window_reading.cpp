// Reading the job shown and showing what arrives: progress, the drawing and
// summary, or why there is none.
#include "app/preview/preview_window.h"

#include "app/preview/figures.h"
#include "app/preview/legend.h"
#include "app/preview/path_text.h"
#include "app/preview/preview_canvas.h"
#include "app/preview/summary_panel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>

namespace ketrun::preview {
namespace {

constexpr double bytes_per_mb = 1e6;

QString job_title(const gcode::Job& job)
{
    const QString slot = job.pieces.empty() ? QString() : slot_text(job.pieces.front().slot);
    return slot + QStringLiteral(": ") + path_text(job.output.filename());
}

}  // namespace

void PreviewWindow::show_jobs(std::vector<gcode::Job> jobs)
{
    jobs_ = std::move(jobs);
    // Tools are chosen by piece index, which says nothing about the pieces of a new set of jobs.
    // reload() doesn't pass here, so it keeps the choices.
    chosen_.clear();
    job_selector_->clear();
    for (const gcode::Job& job : jobs_)
        job_selector_->addItem(job_title(job));
    job_selector_action_->setVisible(jobs_.size() > 1);
    read(0);
}

void PreviewWindow::reload()
{
    read(current_);
}

void PreviewWindow::cancel()
{
    loader_.cancel();
    show_message(QStringLiteral("Reading cancelled."));
}

void PreviewWindow::read(int index)
{
    // An empty list of jobs ends here, before the loaded job is dropped.
    if (index < 0 || static_cast<std::size_t>(index) >= jobs_.size())
        return;
    const gcode::Job& job = jobs_[static_cast<std::size_t>(index)];
    current_ = index;
    job_selector_->setCurrentIndex(index);
    // Without a loaded job, show_pointer() and choose_tool() return at once, so neither works on
    // the old job while the new one is read.
    loaded_.reset();
    time_lookup_.cancel();
    canvas_->set_job(nullptr);
    summary_->clear();
    notice_->hide();
    // The stamps are taken before the loader starts, so a file written during the reading differs
    // from its stamp and file_changed() tells of it.
    watch(job);
    show_progress(0, gcode::job_bytes(job));
    pages_->setCurrentWidget(reading_page_);
    loader_.start(job);
}

void PreviewWindow::watch(const gcode::Job& job)
{
    // removePaths() prints a warning when given an empty list.
    if (const QStringList watched = watcher_.files(); !watched.isEmpty())
        watcher_.removePaths(watched);
    read_stamps_.clear();
    for (const gcode::Piece& piece : job.pieces) {
        const QString path = path_text(piece.path);
        const QFileInfo info(path);
        if (piece.path.empty() || !info.exists())
            continue;
        watcher_.addPath(path);
        read_stamps_.insert(path, {info.lastModified(), info.size()});
    }
}

void PreviewWindow::show_progress(quint64 done, quint64 total)
{
    // Multiplying first keeps the integer division from giving 0 until the end: 3,000,000 of
    // 12,000,000 bytes is step 250 of 1000. A total of 0 stays at step 0.
    progress_->setValue(total ? static_cast<int>(done * progress_steps / total) : 0);
    reading_label_->setText(QStringLiteral("Reading the job: %1 of %2 MB")
                                .arg(done / bytes_per_mb, 0, 'f', 1)
                                .arg(total / bytes_per_mb, 0, 'f', 1));
}

void PreviewWindow::show_loaded(std::shared_ptr<const LoadedJob> job)
{
    loaded_ = std::move(job);
    legend_->show_pieces(loaded_->scene.piece_slots);
    std::vector<carving::Tool> tools = loaded_->piece_tools;
    // chosen_ is only as long as the choices made it, and an unset entry leaves the job's own
    // tool: a first choice for piece 2 makes it three long, with 0 and 1 unset.
    for (std::size_t i = 0; i < tools.size() && i < chosen_.size(); ++i)
        if (chosen_[i])
            tools[i] = *chosen_[i];
    show_tools(tools);
    summary_->show_job(*loaded_);
    // Once the legend's new entries are shown (a layout shows them later), so
    // that they count.
    QMetaObject::invokeMethod(this, &PreviewWindow::fit_summary_column, Qt::QueuedConnection);
    pages_->setCurrentWidget(canvas_);
    // The canvas gets the switches and tools before the job, so they are in place when the job
    // arrives.
    canvas_->set_switches(legend_->switches());
    canvas_->set_chosen_tools(chosen_);
    canvas_->set_job(loaded_);
}

void PreviewWindow::show_message(const QString& message)
{
    message_->setText(message);
    pages_->setCurrentWidget(message_page_);
}

void PreviewWindow::file_changed(const QString& file)
{
    const QFileInfo info(file);
    const auto read = read_stamps_.constFind(file);
    // A file that is gone, or that has no stamp, counts as changed.
    if (read != read_stamps_.cend() && info.exists() && read->first == info.lastModified() &&
        read->second == info.size())
        return;  // as it was read
    notice_text_->setText(QStringLiteral("%1 changed on disk.").arg(QFileInfo(file).fileName()));
    notice_->show();
    // An editor that saves by replacing the file ends the watch on it.
    if (!watcher_.files().contains(file) && QFileInfo::exists(file))
        watcher_.addPath(file);
}

}  // namespace ketrun::preview
