// Files dropped on the main window: on a slot's row they choose that slot,
// elsewhere MAIN; several at once are sorted into MAIN, V-CLEAN and CLEAN by
// their names. Only local files count; anything else dropped is ignored.
#include "app/main_window/main_window.h"

#include "app/main_window/main_window_rows.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QMimeData>
#include <QUrl>

namespace ketrun {

namespace {

QStringList local_files(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    return files;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!local_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!local_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = local_files(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    if (files.size() == 1)
        choose_and_offer(slot_at(event->position().toPoint()), files[0]);
    else
        choose_by_name(files, false);
}

// The whole height of a row counts, the space beside a short caption too.
const MainWindow::FileSlot& MainWindow::slot_at(const QPoint& position) const
{
    const auto* grid = static_cast<const QGridLayout*>(centralWidget()->layout());
    const int y = centralWidget()->mapFrom(this, position).y();
    for (const FileSlot& slot : file_slots) {
        const QRect row = grid->cellRect(first_file_row + static_cast<int>(&slot - file_slots), 0);
        if (y >= row.top() && y <= row.bottom())
            return slot;
    }
    return file_slots[0];
}

}  // namespace ketrun
