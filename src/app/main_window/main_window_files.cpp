// Choosing the job's files without the file dialog (files given at start-up,
// dropped, or found beside MAIN), clearing a slot, and what each slot shows.
#include "app/main_window/main_window.h"

#include "app/main_window/accessible_texts.h"
#include "app/main_window/clean_up_files.h"
#include "app/main_window/main_window_rows.h"
#include "app/main_window/message_list.h"
#include "app/main_window/widget_looks.h"
#include "widgets/shown_paths.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace ketrun {

namespace {

QString file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

// What select_file does with the file picked in its dialog.
void MainWindow::choose_file(const FileSlot& slot, const QString& file)
{
    last_folder_ = QFileInfo(file).absolutePath();
    show_file(slot, file);
    gray(this->*slot.line);
    output->append(QString::fromLatin1(slot.entry));
}

void MainWindow::choose_and_offer(const FileSlot& slot, const QString& file)
{
    choose_file(slot, file);
    if (&slot == &file_slots[0])
        offer_clean_up_files();
}

void MainWindow::open_files(const QStringList& files)
{
    QStringList found;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.isFile())
            found << info.absoluteFilePath();
        else
            output->append(QStringLiteral("Not a file, left out: ") + shown_path(file) + u'\n');
    }
    choose_by_name(found, true);
}

// Each of MAIN, V-CLEAN and CLEAN takes the first file whose name marks it so
// (the first file, when `first_is_main`, is MAIN whatever its name).
void MainWindow::choose_by_name(const QStringList& files, bool first_is_main)
{
    QString picks[3];  // by JobPart, the order of the first three slots
    QStringList left_out;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const JobPart part = index == 0 && first_is_main ? JobPart::main : part_by_name(files[index]);
        QString& pick = picks[static_cast<int>(part)];
        if (pick.isEmpty())
            pick = files[index];
        else
            left_out << files[index];
    }
    for (int part = 0; part < 3; ++part)
        if (!picks[part].isEmpty())
            choose_file(file_slots[part], picks[part]);
    for (const QString& file : left_out)
        output->append(QStringLiteral("One file per slot, left out: ") + shown_path(file) + u'\n');
    if (!picks[0].isEmpty())
        offer_clean_up_files();
}

// Says so when MAIN's clean-up files are there to take and their slots are empty.
void MainWindow::offer_clean_up_files()
{
    if (!slot_is_set(file_slots[0]) || slot_is_set(file_slots[1]) || slot_is_set(file_slots[2]))
        return;
    const CleanUpFiles found = clean_up_files_beside(slot_file(file_slots[0]));
    QStringList names;
    for (const QString& file : {found.vclean, found.clean})
        if (!file.isEmpty())
            names << file_name(file);
    if (names.isEmpty())
        return;
    output->append(QStringLiteral("Press Ctrl+F to take ") + names.join(QStringLiteral(" and ")) + u'\n');
}

void MainWindow::find_clean_up_files()
{
    if (!slot_is_set(file_slots[0])) {
        log("Choose the MAIN file first: its clean-up files are found beside it\n");
        return;
    }
    if (slot_is_set(file_slots[1]) && slot_is_set(file_slots[2])) {
        log("The V-CLEAN and CLEAN files are already chosen\n");
        return;
    }
    const CleanUpFiles found = clean_up_files_beside(slot_file(file_slots[0]));
    const QString* files[] = {&found.vclean, &found.clean};  // for slots 1 and 2
    bool chosen = false;
    for (int index = 1; index <= 2; ++index) {
        if (slot_is_set(file_slots[index]) || files[index - 1]->isEmpty())
            continue;
        choose_file(file_slots[index], *files[index - 1]);
        chosen = true;
    }
    if (!chosen)
        output->append(QStringLiteral("No clean-up files found beside ") + file_name(slot_file(file_slots[0])) + u'\n');
}

void MainWindow::clear_file(const QString& param)
{
    const FileSlot& slot = file_slot(param);
    if (!slot_is_set(slot))
        return;
    show_file(slot, QString());
    output->append(QStringLiteral("The %1 file was cleared\n").arg(QLatin1StringView(slot.name)));
}

// `file` empty: the slot is unset and shows its placeholder.
void MainWindow::show_file(const FileSlot& slot, const QString& file)
{
    files_[&slot - file_slots] = file;
    const QString shown = shown_path(file);
    (this->*slot.display)->setText(file.isEmpty() ? QString::fromLatin1(slot.placeholder) : shown);
    describe_file_row(*(this->*slot.button), *(this->*slot.display), QString::fromLatin1(slot.name), shown);
    clear_actions_[&slot - file_slots]->setEnabled(!file.isEmpty());
}

}  // namespace ketrun
