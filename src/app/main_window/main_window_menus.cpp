// The main window's menu bar. Each entry is one add_entry line: its text as
// shown, the command it runs and its shortcuts, if any.
#include "app/main_window/main_window.h"

#include "app/main_window/help_windows.h"
#include "app/main_window/main_window_rows.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace ketrun {

namespace {

// The shortcut written as text ("Ctrl+O"), or none.
QList<QKeySequence> shortcuts_of(const char* text)
{
    // A null text gives an empty list, so a file slot whose shortcut is nullptr gets an entry
    // without one.
    if (!text)
        return {};
    return {QKeySequence(QString::fromLatin1(text))};
}

}  // namespace

// The menu bar owns the menu it returns, and menus stand in the bar in the order they are added.
QMenu* MainWindow::add_menu(const QString& title)
{
    QMenu* menu = menuBar()->addMenu(title);
    // The user can detach a tear-off menu and keep it open as a small window of its own.
    menu->setTearOffEnabled(true);
    return menu;
}

// `command` is a member function of the window or any callable without arguments.
template <class Command>
QAction* MainWindow::add_entry(QMenu* menu, const QString& text, Command command,
                               const QList<QKeySequence>& shortcuts)
{
    QAction* entry = menu->addAction(text);
    // This replaces the entry's whole list of shortcuts; an empty list leaves it with none.
    entry->setShortcuts(shortcuts);
    // The window is the connection's context, so the command can't run once the window is gone.
    // The checked flag that triggered carries is dropped, as commands take no arguments.
    connect(entry, &QAction::triggered, this, command);
    return entry;
}

// The order of these calls is the order of the menus from left to right.
void MainWindow::create_menus()
{
    create_file_menu();
    create_input_menu();
    create_start_menu();
    create_help_menu();
}

void MainWindow::create_file_menu()
{
    QMenu* file = add_menu(QStringLiteral("File"));
    add_entry(file, QStringLiteral("Load User Settings"), &MainWindow::config_read_user);
    add_entry(file, QStringLiteral("Save Default Settings"), &MainWindow::config_default_save);
    file->addSeparator();
    // The lambda holds its own QString copy of the key, as it runs long after the loop has ended.
    for (const FileSlot& slot : file_slots)
        add_entry(file, QString::fromLatin1(slot.menu_entry),
                  [this, key = QString::fromLatin1(slot.key)] { select_file(key); }, shortcuts_of(slot.shortcut));
    // The message in offer_clean_up_files names Ctrl+F in words, so change the two together.
    add_entry(file, QStringLiteral("Find Clean-up Files"), &MainWindow::find_clean_up_files,
              {QKeySequence(Qt::CTRL | Qt::Key_F)});
    file->addSeparator();
    add_entry(file, QStringLiteral("Exit"), &MainWindow::exit_program, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
}

void MainWindow::create_input_menu()
{
    QMenu* input = add_menu(QStringLiteral("Input"));
    for (const SettingRow& setting : setting_rows)
        add_entry(input, QString::fromLatin1(setting.menu_entry),
                  [this, key = QString::fromLatin1(setting.key)] { user_input(key); });
    add_entry(input, QStringLiteral("Concatonate files..."), &MainWindow::toggle_check);
    input->addSeparator();
    add_entry(input, QStringLiteral("Machine Profile..."), &MainWindow::machine_profile);
}

void MainWindow::create_start_menu()
{
    QMenu* start = add_menu(QStringLiteral("Start"));
    // Qt tells the main Return key from the keypad's Enter, so both are listed.
    add_entry(start, QStringLiteral("Process Files..."), &MainWindow::start_button,
              {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    start->addSeparator();
    add_entry(start, QStringLiteral("Preview Job..."), &MainWindow::preview_job, {QKeySequence(Qt::CTRL | Qt::Key_P)});
}

void MainWindow::create_help_menu()
{
    QMenu* help = add_menu(QStringLiteral("Help"));
    add_entry(help, QStringLiteral("Directions..."), &Directions, {QKeySequence(Qt::Key_F1)});
    add_entry(help, QStringLiteral("About..."), &About);
}

}  // namespace ketrun
