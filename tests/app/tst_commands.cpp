// The commands that fill the window: choosing files, changing the settings,
// switching the flag, loading the User values and saving the defaults.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace test_support;

namespace {

// The colour an instruction line takes once its step has been done; untouched lines are black. The
// named colour is #808080, while Qt::gray is the lighter #a0a0a4, so the two can't be swapped.
const QColor gray(u"gray");

QColor text_colour(const QWidget& window, const QString& line)
{
    // WindowText is the palette role a QLabel draws its text with.
    return child<QLabel>(window, line)->palette().color(QPalette::WindowText);
}

QString read_user(const char* key)
{
    // Goes through the settings code rather than the raw file, so escapes are undone: a stored
    // "%%" comes back as "%".
    return QString::fromLocal8Bit(ketrun::config_read_text(key, ketrun::user_section));
}

// Opens `widget`'s context menu as the menu key does and picks `text` in it.
// Returns whether the entry was there and could be picked.
bool pick_context_entry(QWidget* widget, const QString& text)
{
    // The timer's lambda holds references to these locals, so it may run only while this function
    // does. That works because the menu keeps sendEvent() below from returning until it closes.
    bool picked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the menu is up there is no popup, and the next timeout tries again.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before anything is picked: the picked command may run an event loop of its own,
        // in which another timeout would start a second pick.
        poll.stop();
        // A disabled entry counts as missing, so callers can use a false result to show that a
        // command isn't on offer.
        for (QAction* action : menu->actions())
            if (action->text() == text && action->isEnabled()) {
                // The key goes to the menu instead of triggering the action directly, so that the
                // menu also closes and lets sendEvent() return.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                picked = true;
                return;
            }
        // Without this the menu would stay open and the test would hang in sendEvent().
        menu->close();
    });
    // Started before the event is sent, since afterwards it would be too late: the menu's own
    // event loop has to deliver the timeouts.
    poll.start(0);
    // The reason is Keyboard, and the position is the widget's centre, given in local and in
    // global coordinates.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, widget->rect().center(),
                            widget->mapToGlobal(widget->rect().center()));
    QApplication::sendEvent(widget, &event);
    return picked;
}

std::optional<std::filesystem::path> slot_of(const ketrun::RunSnapshot& run, const QString& display)
{
    // Maps the display names to the snapshot's fields, where begin_file is `start` and end_file is
    // `end`. The table holds pointers into `run`, but the result is a copy and doesn't depend on
    // its lifetime.
    const std::pair<const char*, const std::optional<std::filesystem::path>*> fields[] = {
        {"first_file", &run.main}, {"vclean_file", &run.vclean}, {"clean_file", &run.clean},
        {"begin_file", &run.start}, {"end_file", &run.end}};
    for (const auto& [name, field] : fields)
        if (display == QLatin1StringView(name))
            return *field;
    // Ends the program, so a misspelt name in a data row can't pass for an empty slot, and no
    // return is needed after it.
    qFatal("No slot %s", qPrintable(display));
}

}  // namespace

// The tests work the window as a user would, through buttons, menu entries and dialogs, then
// compare four places: the value's display, the colour of its instruction line, the logged entries
// and Ketrun.ini. click() and menu() turn a control into a function, which the dialog helpers call
// to open the dialog they then answer. Each data row gets its own folder and window from init(),
// so the entries start out empty and the settings at their defaults.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void select_file_data();
    void select_file();
    void cancelled_file_dialog_changes_nothing();
    void file_dialog_opens_where_the_user_works();
    void clear_file_data();
    void clear_file();
    void user_input_data();
    void user_input();
    void cancelled_text_dialog_changes_nothing();
    void setting_rows_tell_screen_readers_their_values_data();
    void setting_rows_tell_screen_readers_their_values();
    void concatenation_flag_data();
    void concatenation_flag();
    void load_user_settings();
    void save_default_settings();
    void settings_failure_is_shown_data();
    void settings_failure_is_shown();

private:
    std::function<void()> click(const QString& button) const;
    std::function<void()> menu(const QString& title, const QString& entry) const;
    QString make_file(const QString& name) const;

    // Outlives every window of the run; only the folder and the window are renewed for each row.
    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void CommandsTest::init()
{
    // The tests name Ketrun.ini without a folder, so the working folder has to be in place before
    // start_up() and stay until the window is gone.
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
}

void CommandsTest::cleanup()
{
    // The window goes before its folder. It must also be gone before the check below, which fails
    // the row if a dialog or an error window is still open.
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

std::function<void()> CommandsTest::click(const QString& button) const
{
    // The button is looked up now and pressed later, when the returned function is called. The
    // function holds a bare pointer, so it must not be used after window_ has been replaced.
    return [button = child<QAbstractButton>(*window_, button)] { button->click(); };
}

std::function<void()> CommandsTest::menu(const QString& title, const QString& entry) const
{
    // As with click(), the action is found at once and the returned function is good only for the
    // present window.
    return [action = menu_entry(*window_, title, entry)] { action->trigger(); };
}

// An empty G-code file at `name` (relative to the working folder), its folders made.
QString CommandsTest::make_file(const QString& name) const
{
    const QString path = folder_->file(name);
    // mkpath() also succeeds when the folder is already there, so several files can share one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    write_bytes(path, "G0 X0\n");
    return path;
}

void CommandsTest::select_file_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu_entry");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");

    const char* const file_slots[][5] = {
        {"first_file", "first_file_button", "Open MAIN...", "instruction1_label", "The MAIN Gcode file was selected\n"},
        {"vclean_file", "vclean_button", "Open V-CLEAN...", "instruction2_label", "The VCLEAN file was selected\n"},
        {"clean_file", "clean_button", "Open CLEAN...", "instruction3_label", "The CLEAN file was selected\n"},
        {"begin_file", "begin_file_button", "Open START...", "instruction8_label", "The START file was selected\n"},
        {"end_file", "end_file_button", "Open END...", "instruction9_label", "The END file was selected\n"},
    };
    // Two rows for each slot. The empty string in the button or the menu column tells
    // select_file() which way to take.
    for (const auto& [display, button, entry_text, line, entry] : file_slots) {
        QTest::addRow("%s by button", display) << display << button << QString() << line << entry;
        QTest::addRow("%s by menu", display) << display << QString() << entry_text << line << entry;
    }
}

void CommandsTest::select_file()
{
    QFETCH(QString, display);
    QFETCH(QString, button);
    QFETCH(QString, menu_entry);
    QFETCH(QString, line);
    QFETCH(QString, entry);
    // The fetched menu_entry hides the helper function of that name in here; menu() still reaches
    // it.
    const auto open = button.isEmpty() ? menu("File", menu_entry) : click(button);
    const QString first = make_file("jobs/sign.ngc");
    // This name has a space and an ending outside the *.ngc filter, and it lies in another folder
    // than the first.
    const QString second = make_file("other/sign two.nc");

    const FileDialogSeen seen = pick_file(open, first);

    QVERIFY(seen.opened);
    QCOMPARE(seen.filters, (QStringList{"ngc files (*.ngc)", "all files (*.*)"}));
    QCOMPARE(child<QLabel>(*window_, display)->text(), QDir::toNativeSeparators(first));  // C:\ on Windows
    QCOMPARE(text_colour(*window_, line), gray);
    QCOMPARE(entries(*window_), QStringList{entry});
    // A sample of the other lines must still be black. The row's own line is skipped when it is in
    // the sample, as instruction1_label is for MAIN.
    for (const QString other : {"instruction1_label", "instruction7_label", "instruction9_label"})
        if (other != line)
            QCOMPARE(text_colour(*window_, other), QColor(Qt::black));

    // Choosing again replaces the path, and it is logged again with the same text.
    QVERIFY(pick_file(open, second).opened);
    QCOMPARE(child<QLabel>(*window_, display)->text(), QDir::toNativeSeparators(second));
    QCOMPARE(entries(*window_), (QStringList{entry, entry}));
}

void CommandsTest::cancelled_file_dialog_changes_nothing()
{
    const auto open = click("first_file_button");
    // std::nullopt cancels the dialog. This first round starts from an empty slot, the second
    // below from a filled one, whose file must stay.
    QVERIFY(pick_file(open, std::nullopt).opened);
    QCOMPARE(child<QLabel>(*window_, "first_file")->text(), QStringLiteral("No MAIN file selected"));
    QCOMPARE(text_colour(*window_, "instruction1_label"), QColor(Qt::black));
    QCOMPARE(entries(*window_), QStringList());

    const QString main = make_file("sign.ngc");
    QVERIFY(pick_file(open, main).opened);
    QVERIFY(pick_file(open, std::nullopt).opened);
    QCOMPARE(child<QLabel>(*window_, "first_file")->text(), QDir::toNativeSeparators(main));
    // Still 1: the choice was logged, the cancelled dialog after it was not.
    QCOMPARE(entries(*window_).size(), 1);
}

// In the folder of the slot's file, or else the folder chosen last, or else the working directory.
void CommandsTest::file_dialog_opens_where_the_user_works()
{
    const QString main = make_file("a/main.ngc");
    const QString vclean = make_file("b/vclean.ngc");
    const QString folder_a = QFileInfo(main).absolutePath();
    const QString folder_b = QFileInfo(vclean).absolutePath();

    // Nothing has been chosen yet, so the dialog starts in the working directory. V-CLEAN's slot
    // is empty too, but a/ is by then the folder chosen last.
    QCOMPARE(pick_file(click("first_file_button"), main).folder, QDir::current().absolutePath());
    QCOMPARE(pick_file(click("vclean_button"), vclean).folder, folder_a);
    // The last choice was in b/, yet MAIN has a file of its own in a/, and that folder goes first.
    QCOMPARE(pick_file(click("first_file_button"), std::nullopt).folder, folder_a);
    // CLEAN is empty and falls back on b/. The cancelled dialog just before, which opened in a/,
    // must not count as a choice.
    QCOMPARE(pick_file(click("clean_button"), std::nullopt).folder, folder_b);
}

void CommandsTest::clear_file_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");  // whose context menu is used
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("slot");

    const char* const file_slots[][5] = {
        {"first_file", "first_file_button", "No MAIN file selected", "instruction1_label", "MAIN"},
        {"vclean_file", "vclean_button", "No V-CLEAN file selected", "instruction2_label", "V-CLEAN"},
        {"clean_file", "clean_button", "No CLEAN file selected", "instruction3_label", "CLEAN"},
        {"begin_file", "begin_file_button", "No START file selected", "instruction8_label", "START"},
        {"end_file", "end_file_button", "No END file selected", "instruction9_label", "END"},
    };
    // The same command is offered on the path display and on the button beside it, so each slot
    // gets a row for either target.
    for (const auto& [display, button, placeholder, line, slot] : file_slots) {
        QTest::addRow("%s display", slot) << display << button << display << placeholder << line << slot;
        QTest::addRow("%s button", slot) << display << button << button << placeholder << line << slot;
    }
}

// "Clear" empties the slot for the next run; there is nothing to clear after that.
void CommandsTest::clear_file()
{
    QFETCH(QString, display);
    QFETCH(QString, button);
    QFETCH(QString, target);
    QFETCH(QString, placeholder);
    QFETCH(QString, line);
    QFETCH(QString, slot);
    QVERIFY(pick_file(click(button), make_file("jobs/sign.ngc")).opened);

    QVERIFY(pick_context_entry(child<QWidget>(*window_, target), "Clear"));

    QCOMPARE(child<QLabel>(*window_, display)->text(), placeholder);
    // The label could be reset while a run still got the old path, so the snapshot is checked as
    // well.
    QCOMPARE(slot_of(window_->snapshot(), display), std::nullopt);
    // Clearing doesn't turn the line black again: it stays gray, as choosing the file left it.
    QCOMPARE(text_colour(*window_, line), gray);
    // Only the last entry is compared, because choosing the file was logged before it.
    QCOMPARE(entries(*window_).last(), "The " + slot + " file was cleared\n");
    QCOMPARE(child<QLabel>(*window_, display)->accessibleName(), slot + " file: none");
    QCOMPARE(child<QWidget>(*window_, button)->accessibleDescription(), slot + " file: none");

    const qsizetype logged = entries(*window_).size();
    // With the slot empty, "Clear" must be missing or disabled, and the attempt must not add an
    // entry.
    QVERIFY(!pick_context_entry(child<QWidget>(*window_, target), "Clear"));
    QCOMPARE(entries(*window_).size(), logged);
}

void CommandsTest::user_input_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu_entry");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("stored_line");

    const QString ext_entry = QStringLiteral("The EXTENSION was updated\n");
    const QString char_entry = QStringLiteral("The CHARACTER used for comments was updated\n");
    const QString tool_entry = QStringLiteral("The TOOL CHANGE gcode line was updated\n");
    QTest::newRow("extension by button") << "extension" << "gyro" << "instruction4_label" << ext_entry
                                         << "extension_button" << QString() << "nc" << QByteArray("extension = nc\n");
    // An empty value is accepted and stored as "extension = ", with the space after the sign kept.
    QTest::newRow("empty extension by menu") << "extension" << "gyro" << "instruction4_label" << ext_entry
                                             << QString() << "File extension..." << "" << QByteArray("extension = \n");
    QTest::newRow("commentchar by button") << "commentchar" << "pizza" << "instruction5_label" << char_entry
                                           << "commentchar_button" << QString() << "#"
                                           << QByteArray("commentchar = #\n");
    // A percent sign has a meaning of its own in the settings file, so "%" is written as "%%" and
    // must be shown as "%" again.
    QTest::newRow("percent commentchar by menu") << "commentchar" << "pizza" << "instruction5_label" << char_entry
                                                 << QString() << "Comment Character..." << "%"
                                                 << QByteArray("commentchar = %%\n");
    // Tags in the value must come through as they were typed, both in the display and in the file.
    QTest::newRow("toolchange by button") << "toolchange" << "cod" << "instruction6_label" << tool_entry
                                          << "toolchange_button" << QString() << "M6 T2 (<b>end mill</b>)"
                                          << QByteArray("toolchange = M6 T2 (<b>end mill</b>)\n");
    QTest::newRow("toolchange by menu") << "toolchange" << "cod" << "instruction6_label" << tool_entry << QString()
                                        << "Tool Change Code..." << "M0" << QByteArray("toolchange = M0\n");
}

void CommandsTest::user_input()
{
    QFETCH(QString, key);
    QFETCH(QString, display);
    QFETCH(QString, line);
    QFETCH(QString, entry);
    QFETCH(QString, button);
    QFETCH(QString, menu_entry);
    QFETCH(QString, value);
    QFETCH(QByteArray, stored_line);
    const auto open = button.isEmpty() ? menu("Input", menu_entry) : click(button);

    const TextDialogSeen seen = enter_text(open, value);

    QVERIFY(seen.opened);
    QCOMPARE(seen.title, "Changing " + key);
    QCOMPARE(seen.prompt, "Enter the value for " + key + ":");
    // The dialog opens blank, not with the present value.
    QCOMPARE(seen.first_text, QString());
    QCOMPARE(child<QLabel>(*window_, display)->text(), value);
    QCOMPARE(text_colour(*window_, line), gray);
    QCOMPARE(entries(*window_), QStringList{entry});
    const QByteArray file = read_bytes("Ketrun.ini");
    const qsizetype user = file.indexOf("[User]");
    // The search starts at [User], so the same line under [Default] wouldn't do. If the section is
    // missing, `user` is -1 and nothing is found past the file's last byte, which fails the check
    // too.
    QVERIFY2(file.indexOf(native(stored_line), user) > user, file.constData());
    QCOMPARE(read_user(key.toLatin1().constData()), value);
    // Even the rows that change the tool change line must leave the start-up default as it was.
    QCOMPARE(QString::fromLocal8Bit(ketrun::read_startup_defaults().values.toolchange),
             QStringLiteral("M0 ==== TOOL CHANGE ===="));
}

void CommandsTest::cancelled_text_dialog_changes_nothing()
{
    // The whole file is compared, so even rewriting it with the same values in another layout
    // would show.
    const QByteArray before = read_bytes("Ketrun.ini");

    QVERIFY(enter_text(click("commentchar_button"), std::nullopt).opened);

    QCOMPARE(child<QLabel>(*window_, "pizza")->text(), QStringLiteral(";"));
    QCOMPARE(read_bytes("Ketrun.ini"), before);
    QCOMPARE(entries(*window_), QStringList());
    QCOMPARE(text_colour(*window_, "instruction5_label"), QColor(Qt::black));
}

void CommandsTest::setting_rows_tell_screen_readers_their_values_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("name");  // of the button
    QTest::addColumn<QString>("said");  // before the value
    QTest::addColumn<QString>("value");

    QTest::newRow("extension") << "extension_button" << "gyro" << "Change file extension" << "File extension" << "nc";
    // The empty value has a spoken form of its own, since a name ending in a bare colon would tell
    // the listener nothing.
    QTest::newRow("empty comment character") << "commentchar_button" << "pizza" << "Change comment character"
                                             << "Comment character" << "";
    QTest::newRow("tool change") << "toolchange_button" << "cod" << "Change tool change code" << "Tool change code"
                                 << "M6 T2";
}

// Entered or loaded, the value is in the display's name and the button's description.
void CommandsTest::setting_rows_tell_screen_readers_their_values()
{
    QFETCH(QString, button);
    QFETCH(QString, display);
    QFETCH(QString, name);
    QFETCH(QString, said);
    QFETCH(QString, value);
    // For the extension row this is "File extension: nc", for the empty comment character "Comment
    // character: none".
    const QString spoken = said + ": " + (value.isEmpty() ? QStringLiteral("none") : value);

    QVERIFY(enter_text(click(button), value).opened);

    QCOMPARE(child<QWidget>(*window_, button)->accessibleName(), name);
    QCOMPARE(child<QWidget>(*window_, button)->accessibleDescription(), spoken);
    QCOMPARE(child<QLabel>(*window_, display)->accessibleName(), spoken);

    // The second way in: loading has to refresh the spoken texts as typing does. The values differ
    // from those of all three rows.
    QVERIFY(write_bytes("Ketrun.ini", "[User]\nextension = tap\ncommentchar = #\ntoolchange = M0\nconcatenate = No\n"));
    // menu() only returns the function; the last pair of parentheses calls it.
    menu("File", "Load User Settings")();
    const QString loaded = child<QLabel>(*window_, display)->text();
    QCOMPARE(child<QLabel>(*window_, display)->accessibleName(), said + ": " + loaded);
    // Guards the comparison above: had the load changed nothing, the old name would still match
    // the old value.
    QVERIFY(loaded != value);
}

void CommandsTest::concatenation_flag_data()
{
    QTest::addColumn<bool>("by_menu");
    QTest::addColumn<int>("switches");

    QTest::newRow("click on the box") << false << 1;
    QTest::newRow("two clicks") << false << 2;
    QTest::newRow("Input menu entry") << true << 1;
    QTest::newRow("Input menu entry twice") << true << 2;
}

void CommandsTest::concatenation_flag()
{
    QFETCH(bool, by_menu);
    QFETCH(int, switches);
    auto* box = child<QCheckBox>(*window_, "checkb");
    // A check box is a QAbstractButton as well, so click() can press it.
    const auto switch_flag = by_menu ? menu("Input", "Concatonate files...") : click("checkb");

    for (int time = 0; time < switches; ++time)
        switch_flag();

    // The box starts out checked and every switch inverts it: one switch leaves it off, two leave
    // it on again.
    const bool on = switches % 2 == 0;
    QCOMPARE(box->isChecked(), on);
    QCOMPARE(ketrun::config_read_flag("concatenate", ketrun::user_section), on);
    // The second line break is part of the check: a blank line must follow, so the entry closes
    // its section.
    QVERIFY(read_bytes("Ketrun.ini").contains(native(on ? "concatenate = Yes\n\n" : "concatenate = No\n\n")));
    // Switching writes to the User section alone; the default stays on.
    QCOMPARE(ketrun::config_read_flag("concatenate", ketrun::default_section), true);
    // Each switch logs one entry, even when the second brings back the first state.
    QCOMPARE(entries(*window_),
             QStringList(switches, QStringLiteral("The CONCATENATION check box was updated\n")));
    QCOMPARE(text_colour(*window_, "instruction7_label"), gray);
}

void CommandsTest::load_user_settings()
{
    // The User values need decoding: "%%" stands for "%", and "%(extension)s" is replaced by the
    // extension of the same section, giving "M6 Ttap" and not the default's "gcode". "off" is read
    // like "No".
    const QByteArray file = "[Default]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\nconcatenate = Yes\n\n"
                            "[User]\nextension = tap\ncommentchar = %%\ntoolchange = M6 T%(extension)s\n"
                            "concatenate = off\n";
    QVERIFY(write_bytes("Ketrun.ini", file));

    menu("File", "Load User Settings")();

    QCOMPARE(child<QLabel>(*window_, "gyro")->text(), QStringLiteral("tap"));
    QCOMPARE(child<QLabel>(*window_, "pizza")->text(), QStringLiteral("%"));
    QCOMPARE(child<QLabel>(*window_, "cod")->text(), QStringLiteral("M6 Ttap"));
    QVERIFY(!child<QCheckBox>(*window_, "checkb")->isChecked());
    // Loading is silent: it logs nothing, rewrites nothing and turns none of the ten instruction
    // lines gray.
    QCOMPARE(entries(*window_), QStringList());
    QCOMPARE(read_bytes("Ketrun.ini"), file);
    for (int line = 1; line <= 10; ++line)
        QCOMPARE(text_colour(*window_, QString("instruction%1_label").arg(line)), QColor(Qt::black));
}

void CommandsTest::save_default_settings()
{
    // Three of the four settings are changed and the tool change line is left, so the save has to
    // carry both new and untouched values.
    QVERIFY(enter_text(click("extension_button"), QStringLiteral("nc")).opened);
    QVERIFY(enter_text(click("commentchar_button"), QStringLiteral("#")).opened);
    child<QCheckBox>(*window_, "checkb")->click();
    const ketrun::Settings user_before = ketrun::read_settings(ketrun::user_section);

    menu("File", "Save Default Settings")();

    // The three changes above logged one entry each, and mid(3) skips them. Saving then logs all
    // four settings, changed or not, and a closing entry.
    QCOMPARE(entries(*window_).mid(3),
             (QStringList{"The EXTENSION was updated\n", "The CHARACTER used for comments was updated\n",
                          "The TOOL CHANGE gcode line was updated\n", "The CONCATENATION check box was updated\n",
                          "The DEFAULT settings were updated\n"}));
    // Saving the defaults must leave the User section alone.
    const ketrun::Settings user_after = ketrun::read_settings(ketrun::user_section);
    QCOMPARE(user_after.toolchange, user_before.toolchange);
    QCOMPARE(user_after.extension, user_before.extension);

    // A new start shows what was really stored. The old window is destroyed first, so the two
    // never exist side by side.
    window_.reset();
    window_ = ketrun::start_up();
    QCOMPARE(child<QLabel>(*window_, "gyro")->text(), QStringLiteral("nc"));
    QCOMPARE(child<QLabel>(*window_, "pizza")->text(), QStringLiteral("#"));
    QCOMPARE(child<QLabel>(*window_, "cod")->text(), QStringLiteral("M0 ==== TOOL CHANGE ===="));
    QVERIFY(!child<QCheckBox>(*window_, "checkb")->isChecked());
}

// A settings file that doesn't parse: each command ends where the file is
// read, shows why in the error window and changes neither the file nor the list.
void CommandsTest::settings_failure_is_shown_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("extension_shown");  // the display takes a new value before it is stored

    // Only this row shows a new value: the display keeps "nc" although storing it failed.
    QTest::newRow("Change... extension") << "extension" << "nc";
    QTest::newRow("check box") << "checkb" << "gcode";
    QTest::newRow("Load User Settings") << "load" << "gcode";
    QTest::newRow("Save Default Settings") << "save" << "gcode";
}

void CommandsTest::settings_failure_is_shown()
{
    QFETCH(QString, command);
    QFETCH(QString, extension_shown);
    // The bad line is the fourth, counting both section headings, which is the number the message
    // must give. The file is broken only now, after init() has started the window with readable
    // settings.
    const QByteArray broken = "[Default]\nextension = gcode\n[User]\nthis line is no setting\n";
    QVERIFY(write_bytes("Ketrun.ini", broken));

    if (command == u"extension")
        QVERIFY(enter_text(click("extension_button"), QStringLiteral("nc")).opened);
    else if (command == u"checkb")
        click("checkb")();
    else
        menu("File", command == u"load" ? "Load User Settings" : "Save Default Settings")();

    // The error window doesn't hold up the command, so the test gets here with it still open and
    // finds it by its title.
    const QWidgetList errors = windows_titled("Error!");
    // A wrong count ends the test here, so errors[0] below is there to be used.
    QCOMPARE(errors.size(), 1);
    const QString message = errors[0]->findChild<QLabel*>()->text();
    QVERIFY2(message.contains("Ketrun.ini, line 4"), qPrintable(message));
    QCOMPARE(entries(*window_), QStringList());
    QCOMPARE(read_bytes("Ketrun.ini"), broken);
    // Lines turn gray only after a success, so those of both changeable settings must still be
    // black.
    QCOMPARE(text_colour(*window_, "instruction4_label"), QColor(Qt::black));
    QCOMPARE(text_colour(*window_, "instruction7_label"), QColor(Qt::black));
    QCOMPARE(child<QLabel>(*window_, "gyro")->text(), extension_shown);
    QCOMPARE(child<QLabel>(*window_, "pizza")->text(), QStringLiteral(";"));
    // Otherwise cleanup() would find it still open and fail the row.
    errors[0]->close();
}

// Creates the application object the widgets need and runs the slots; the moc output included
// below describes the class defined in this source file.
QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
