// The window from the keyboard: the shortcuts of the menu entries, and Tab
// through every button in the order of the rows.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace test_support;

namespace {

// What a key press led to: the dialog or window it opened, else the last entry.
QString outcome(const QWidget& window, const std::function<void()>& press)
{
    // The answer to a file dialog is set up before the press, so that a dialog opened during
    // press() is rejected. Afterwards the results are tried in order: file dialog, another visible
    // window, last entry in the message list. A window therefore hides any entry logged by the
    // same key.
    QString seen;
    DialogAnswer<QFileDialog> dialog([&](QFileDialog* opened) {
        seen = QStringLiteral("file dialog");
        opened->reject();
    });
    press();
    if (!seen.isEmpty())
        return seen;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && shown != &window) {
            const auto* label = shown->findChild<QLabel*>();
            // Title and first line of the label, joined: "Error!" and "No MAIN file selected."
            // give "Error!: No MAIN file selected.", as the data rows expect.
            seen = shown->windowTitle() + (label ? ": " + label->text().section(u'\n', 0, 0) : QString());
            // Closed here so that cleanup() doesn't report it as left open.
            shown->close();
            return seen;
        }
    // With an empty list the index is -1, and value() then returns "nothing" instead of failing.
    return entries(window).value(entries(window).size() - 1, QStringLiteral("nothing"));
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shortcuts_data();
    void shortcuts();
    void ctrl_q_ends_the_program();
    void tab_reaches_every_button_in_row_order();

private:
    // Lives as long as the test object, whereas init() replaces the folder and the window below
    // for every case.
    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void KeyboardTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
    // Keyboard focus and shortcuts work only in the active window. Without the wait, focusWidget()
    // could still be null when a test presses a key.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void KeyboardTest::cleanup()
{
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void KeyboardTest::shortcuts_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // It differs from row to row, to show that a shortcut works wherever the focus is, be it a
    // button, the check box or the message list.
    QTest::addColumn<QString>("focus");  // the control that has the keyboard
    QTest::addColumn<QString>("outcome");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const QString no_main = QStringLiteral("Error!: No MAIN file selected.");
    QTest::newRow("Ctrl+O: Open MAIN...") << Qt::Key_O << ctrl << "first_file_button" << "file dialog";
    QTest::newRow("Ctrl+F: Find Clean-up Files")
        << Qt::Key_F << ctrl << "output"
        << "Choose the MAIN file first: its clean-up files are found beside it\n";
    QTest::newRow("Ctrl+Return: Process Files...") << Qt::Key_Return << ctrl << "checkb" << no_main;
    // The keypad's Enter is a key of its own in Qt, Key_Enter with KeypadModifier, so the shortcut
    // for Key_Return doesn't cover it.
    QTest::newRow("Ctrl+Enter on the keypad: Process Files...")
        << Qt::Key_Enter << (ctrl | Qt::KeypadModifier) << "startb" << no_main;
    QTest::newRow("F1: Directions...")
        << Qt::Key_F1 << Qt::KeyboardModifiers() << "end_file_button"
        << "Directions for Ketrun: First select a MAIN gcode file, this will be the file that you created using "
           "F-Engrave";
    // The counterpart to the other rows: a key without a menu entry opens no window and logs
    // nothing, which also requires the message list to be empty after start-up.
    QTest::newRow("Ctrl+S: nothing") << Qt::Key_S << ctrl << "first_file_button" << "nothing";
}

void KeyboardTest::shortcuts()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focus);
    QFETCH(QString, outcome);
    QWidget* control = child<QWidget>(*window_, focus);
    control->setFocus();

    // The column variable hides the function of the same name, hence the leading "::".
    const QString seen = ::outcome(*window_, [&] {
        QTest::keyClick(control, key, modifiers);
    });

    QCOMPARE(seen, outcome);
}

void KeyboardTest::ctrl_q_ends_the_program()
{
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // The key has to be pressed while exec() is running, since quitting earlier would have no
    // event loop to end. A zero timer fires as soon as the loop starts.
    QTimer::singleShot(0, window_.get(), [this] {
        QTest::keyClick(child<QWidget>(*window_, "startb"), Qt::Key_Q, Qt::ControlModifier);
        if (window_->isVisible())
            QCoreApplication::exit(1);  // still open: end the loop, the test fails below
    });

    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(quitting.count(), 1);
    QVERIFY(!window_->isVisible());
}

void KeyboardTest::tab_reaches_every_button_in_row_order()
{
    QWidget* first = child<QWidget>(*window_, "first_file_button");
    first->setFocus();
    QStringList reached{first->objectName()};
    // The limit only stops a Tab chain that never comes back to the first button; the expected
    // round takes twelve presses.
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tested before the name is added, so the button the round started from is listed once.
        if (QApplication::focusWidget() == first)
            break;
        reached << QApplication::focusWidget()->objectName();
    }

    // The message list is one of the stops, so Tab must also lead out of it, on to the Exit
    // button.
    QCOMPARE(reached, (QStringList{"first_file_button", "vclean_button", "clean_button", "begin_file_button",
                                   "end_file_button", "extension_button", "commentchar_button", "toolchange_button",
                                   "checkb", "output", "exit_button", "startb"}));
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
