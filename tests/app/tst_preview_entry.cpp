// "Preview Job..." in the Start menu: the preview of what Start would write,
// refused without MAIN as Start refuses, and nothing of the main window,
// its files or Ketrun.ini changed by it.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

using namespace test_support;

namespace {

// The checklist's colours, to see that no line changed.
QStringList checklist_colours(const QWidget& window)
{
    // Holds ten colours as "#rrggbb" text, with checklist line n at index n - 1, so two snapshots
    // can be compared as plain lists.
    QStringList colours;
    for (int line = 1; line <= 10; ++line)
        colours << child<QLabel>(window, QString("instruction%1_label").arg(line))
                       ->palette()
                       .color(QPalette::WindowText)
                       .name();
    return colours;
}

}  // namespace

// Each test triggers the menu entry and then looks for windows by title. The settings folder is
// made once with the test object and lasts through all tests, whereas the working folder and the
// window are renewed for each one.
class PreviewEntryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entry_and_shortcut();
    void without_main_shows_the_error_as_start_does();
    void opens_one_preview_and_changes_nothing();

private:
    QString choose(const QString& button, const QString& name, const QByteArray& content);

    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void PreviewEntryTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
}

void PreviewEntryTest::cleanup()
{
    // Closes the windows that the tests open on purpose, so the check for leftovers below names
    // only unexpected ones. The sum is a list of its own, unaffected by windows closing during the
    // loop.
    for (QWidget* window : windows_titled("Error!") + windows_titled("Ketrun Preview"))
        window->close();
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

QString PreviewEntryTest::choose(const QString& button, const QString& name, const QByteArray& content)
{
    // Supplies this test's window and folder to the shared helper.
    return choose_job_file(*window_, *folder_, button, name, content);
}

void PreviewEntryTest::entry_and_shortcut()
{
    QAction* entry = menu_entry(*window_, "Start", "Preview Job...");
    // Must come before the shortcut is read, since a missing entry would leave nothing to read it
    // from.
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

void PreviewEntryTest::without_main_shows_the_error_as_start_does()
{
    menu_entry(*window_, "Start", "Preview Job...")->trigger();
    const QWidgetList errors = windows_titled("Error!");
    // QCOMPARE returns on a mismatch, so errors[0] is reached only when there is exactly one
    // window.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0]->findChild<QLabel*>()->text(), QStringLiteral("No MAIN file selected."));
    QVERIFY(windows_titled("Ketrun Preview").isEmpty());
    // The refusal shows in the error window alone and logs nothing.
    QVERIFY(entries(*window_).isEmpty());
}

void PreviewEntryTest::opens_one_preview_and_changes_nothing()
{
    choose("first_file_button", "sign.ngc", "G21\nG0 Z5\nG1 Z-1 F100\nG1 X10\nM2\n");
    choose("clean_button", "sign_clean.ngc", "G21\nG1 Z-2 F100\nG1 Y10\nM2\n");
    // The snapshots are taken after both files are chosen, because choosing a file logs an entry
    // itself and would otherwise look like a change made by the preview.
    const QStringList entries_before = entries(*window_);
    const QStringList colours_before = checklist_colours(*window_);
    const QByteArray ini_before = read_bytes(folder_->file("Ketrun.ini"));
    const QStringList jobs_before = QDir(folder_->file("jobs")).entryList(QDir::Files);

    menu_entry(*window_, "Start", "Preview Job...")->trigger();
    // Waits for the first preview to appear; the count after the second trigger is then compared
    // at once.
    QTRY_COMPARE(windows_titled("Ketrun Preview").size(), 1);
    menu_entry(*window_, "Start", "Preview Job...")->trigger();  // raised and read again, not a second one
    QCOMPARE(windows_titled("Ketrun Preview").size(), 1);
    QVERIFY(windows_titled("Error!").isEmpty());

    QCOMPARE(entries(*window_), entries_before);
    QCOMPARE(checklist_colours(*window_), colours_before);
    QCOMPARE(read_bytes(folder_->file("Ketrun.ini")), ini_before);
    // Compares file names, so an output file written next to the chosen ones would show up here.
    QCOMPARE(QDir(folder_->file("jobs")).entryList(QDir::Files), jobs_before);
}

QTEST_MAIN(PreviewEntryTest)
#include "tst_preview_entry.moc"
