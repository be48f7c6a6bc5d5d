// Ending the program: "Exit" ends it whatever else is open; closing the main
// window alone leaves the others, and the program ends with the last of them.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QtTest>

using namespace test_support;

namespace {

QWidgetList visible_windows()
{
    QWidgetList shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown << window;
    return shown;
}

}  // namespace

class ExitProgramTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exit_ends_the_program_data();
    void exit_ends_the_program();
    void closing_the_main_window_leaves_the_others_open();

private:
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void ExitProgramTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
}

void ExitProgramTest::cleanup()
{
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void ExitProgramTest::exit_ends_the_program_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("opens");  // the entry that opens another window first
    QTest::addColumn<QString>("title");  // of that window
    QTest::addColumn<bool>("by_menu");   // "Exit" in the File menu, or the button

    QTest::newRow("Directions open, Exit button") << "Help" << "Directions..." << "Directions for Ketrun" << false;
    QTest::newRow("About open, Exit entry") << "Help" << "About..." << "ABOUT Ketrun" << true;
    QTest::newRow("error window open, Exit button") << "Start" << "Process Files..." << "Error!" << false;
}

void ExitProgramTest::exit_ends_the_program()
{
    QFETCH(QString, menu);
    QFETCH(QString, opens);
    QFETCH(QString, title);
    QFETCH(bool, by_menu);
    menu_entry(*window_, menu, opens)->trigger();
    QCOMPARE(windows_titled(title).size(), 1);
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);

    QTimer::singleShot(0, window_.get(), [&] {
        if (by_menu)
            menu_entry(*window_, "File", "Exit")->trigger();
        else
            child<QAbstractButton>(*window_, "exit_button")->click();
        if (!visible_windows().isEmpty())
            QCoreApplication::exit(1);  // a window survived: end the loop, the test fails below
    });
    const int code = QApplication::exec();

    QCOMPARE(code, 0);
    QCOMPARE(quitting.count(), 1);
    QCOMPARE(visible_windows(), QWidgetList());
}

void ExitProgramTest::closing_the_main_window_leaves_the_others_open()
{
    menu_entry(*window_, "Help", "About...")->trigger();
    bool about_stayed = false;

    QTimer::singleShot(0, window_.get(), [&] {
        window_->close();
        const QWidgetList about = windows_titled("ABOUT Ketrun");
        about_stayed = about.size() == 1 && !window_->isVisible();
        for (QWidget* window : about)
            window->close();  // the last window: the program ends
    });
    const int code = QApplication::exec();

    QVERIFY(about_stayed);
    QCOMPARE(code, 0);
    QCOMPARE(visible_windows(), QWidgetList());
}

QTEST_MAIN(ExitProgramTest)
#include "tst_exit_program.moc"
