// Files dropped on the window: on a slot's row they choose that slot as its
// "Select..." button does, elsewhere MAIN; several at once are sorted by name.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QGridLayout>
#include <QLabel>
#include <QtTest>

using namespace test_support;

namespace {

// Top to bottom as in the window. slots_shown() returns its names in this order, and the expected
// lists in the tables rely on it.
const char* const slot_displays[] = {"first_file", "vclean_file", "clean_file", "begin_file", "end_file"};

}  // namespace

class FileDropsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void one_file_chooses_the_row_it_lands_on_data();
    void one_file_chooses_the_row_it_lands_on();
    void several_files_are_sorted_by_name_data();
    void several_files_are_sorted_by_name();
    void what_is_no_local_file_is_ignored_data();
    void what_is_no_local_file_is_ignored();

private:
    QWidget* target(const QString& name) const;
    QStringList slots_shown() const;

    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

// Widgets are laid out and on screen before a test drops anything on them. A failed check in here
// makes Qt Test skip the test function.
void FileDropsTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// The main window goes first, so that the check at the end concerns only other windows that a drop
// may have opened.
void FileDropsTest::cleanup()
{
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

// A control by name; "caption N" is the caption of grid row N.
QWidget* FileDropsTest::target(const QString& name) const
{
    // Names without the "caption " prefix are looked up as object names. The prefix is eight
    // characters long, so for "caption 3" mid(8) yields "3" and the widget comes from row 3,
    // column 0. This needs a QGridLayout on the central widget with a widget in that cell.
    if (!name.startsWith(u"caption "))
        return child<QWidget>(*window_, name);
    const auto* grid = qobject_cast<QGridLayout*>(window_->centralWidget()->layout());
    return grid->itemAtPosition(name.mid(8).toInt(), 0)->widget();
}

// The five slot displays, top to bottom; "-" for an unset slot.
QStringList FileDropsTest::slots_shown() const
{
    QStringList shown;
    for (const char* display : slot_displays) {
        const QString text = child<QLabel>(*window_, display)->text();
        // A text that starts with "No " counts as unset. Otherwise the display holds a whole path,
        // of which only the last part is kept: ".../jobs/sign.ngc" becomes "sign.ngc", so the
        // expected lists need no folder.
        shown << (text.startsWith(u"No ") ? QStringLiteral("-") : QFileInfo(text).fileName());
    }
    return shown;
}

void FileDropsTest::one_file_chooses_the_row_it_lands_on_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("spoken");  // the display's accessible name

    // Columns: grid row of the caption, button, display, checklist label, message list entry, and
    // the slot's name as it is spoken. Each row gives three cases, for a drop on the caption, the
    // button and the display, so the five slots make 15.
    const char* const rows[][6] = {
        {"1", "first_file_button", "first_file", "instruction1_label", "The MAIN Gcode file was selected\n", "MAIN"},
        {"2", "vclean_button", "vclean_file", "instruction2_label", "The VCLEAN file was selected\n", "V-CLEAN"},
        {"3", "clean_button", "clean_file", "instruction3_label", "The CLEAN file was selected\n", "CLEAN"},
        {"4", "begin_file_button", "begin_file", "instruction8_label", "The START file was selected\n", "START"},
        {"5", "end_file_button", "end_file", "instruction9_label", "The END file was selected\n", "END"},
    };
    for (const auto& [row, button, display, line, entry, slot] : rows) {
        // The file name here has to match the one that one_file_chooses_the_row_it_lands_on()
        // creates.
        const QString spoken = QString::fromLatin1(slot) + " file: sign_clean.ngc";
        QTest::addRow("%s caption", slot) << "caption " + QString(row) << display << line << entry << spoken;
        QTest::addRow("%s button", slot) << button << display << line << entry << spoken;
        QTest::addRow("%s display", slot) << display << display << line << entry << spoken;
    }
    const QString main_entry = QStringLiteral("The MAIN Gcode file was selected\n");
    const QString main_spoken = QStringLiteral("MAIN file: sign_clean.ngc");
    // These three targets belong to no slot's row, so the file must go to MAIN although its name
    // ends in "_clean".
    QTest::newRow("message list") << "output" << "first_file" << "instruction1_label" << main_entry << main_spoken;
    QTest::newRow("checklist") << "instruction_frame" << "first_file" << "instruction1_label" << main_entry
                               << main_spoken;
    QTest::newRow("Start button") << "startb" << "first_file" << "instruction1_label" << main_entry << main_spoken;
}

// The file's name would sort it into CLEAN; dropped alone, the row decides.
void FileDropsTest::one_file_chooses_the_row_it_lands_on()
{
    QFETCH(QString, target);
    QFETCH(QString, display);
    QFETCH(QString, line);
    QFETCH(QString, entry);
    QFETCH(QString, spoken);
    const QString file = folder_->make_file("jobs/sign_clean.ngc");
    // A scroll area's content is covered by its viewport, the widget that gets the drop events
    // there, so the drop is aimed at that. The local variable hides the method of the same name,
    // hence this->target().
    QWidget* widget = target == u"output" ? child<QAbstractScrollArea>(*window_, target)->viewport()
                                          : this->target(target);

    QVERIFY(drop_files(widget, {file}));

    QCOMPARE(child<QLabel>(*window_, display)->text(), QDir::toNativeSeparators(file));
    QCOMPARE(child<QLabel>(*window_, display)->accessibleName(), spoken);
    // The gray text is how the checklist shows that this step is done.
    QCOMPARE(child<QLabel>(*window_, line)->palette().color(QPalette::WindowText), QColor(u"gray"));
    // Comparing the whole list also proves that the drop logged one entry and no second slot was
    // chosen.
    QCOMPARE(entries(*window_), QStringList{entry});
}

void FileDropsTest::several_files_are_sorted_by_name_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("shown");  // slots_shown() afterwards
    QTest::addColumn<QStringList>("logged");

    const QString main = QStringLiteral("The MAIN Gcode file was selected\n");
    const QString vclean = QStringLiteral("The VCLEAN file was selected\n");
    const QString clean = QStringLiteral("The CLEAN file was selected\n");
    // The files are dropped as CLEAN, V-CLEAN, MAIN, but the entries are expected in slot order.
    // The row under the drop plays no part. "sign_v_clean.ngc" also ends in "_clean.ngc" and must
    // still go to V-CLEAN rather than CLEAN.
    QTest::newRow("a job, on the CLEAN row")
        << "clean_button" << QStringList{"sign_clean.ngc", "sign_v_clean.ngc", "sign.ngc"}
        << QStringList{"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc", "-", "-"}
        << QStringList{main, vclean, clean};
    QTest::newRow("MAIN and CLEAN, on the message list")
        << "output" << QStringList{"plate.ngc", "plate_clean.ngc"}
        << QStringList{"plate.ngc", "-", "plate_clean.ngc", "-", "-"} << QStringList{main, clean};
    // With no candidate for MAIN among the files, that slot stays unset; neither clean-up file is
    // moved into it.
    QTest::newRow("clean-up files only") << "startb" << QStringList{"a_v_clean.ngc", "a_clean.ngc"}
                                         << QStringList{"-", "a_v_clean.ngc", "a_clean.ngc", "-", "-"}
                                         << QStringList{vclean, clean};
    // Both names sort into MAIN. The first one dropped keeps the slot, and the second is reported
    // by its path; %1 stands for the jobs folder, whose path is known only when the test runs.
    QTest::newRow("two for MAIN: the second is left out")
        << "first_file" << QStringList{"one.ngc", "two.ngc"} << QStringList{"one.ngc", "-", "-", "-", "-"}
        << QStringList{main, "One file per slot, left out: %1/two.ngc\n"};
}

void FileDropsTest::several_files_are_sorted_by_name()
{
    QFETCH(QString, target);
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, logged);
    QStringList paths;
    for (const QString& file : files)
        paths << folder_->make_file("jobs/" + file);
    // As in the test for one file, the message list takes its drops on the viewport.
    QWidget* widget = target == u"output" ? child<QAbstractScrollArea>(*window_, target)->viewport()
                                          : this->target(target);

    QVERIFY(drop_files(widget, paths));

    QCOMPARE(slots_shown(), shown);
    QStringList expected;
    // Only entries with a %1 carry a path. The others are compared as they are, because arg() on a
    // text without a place marker prints a warning, and the separators matter only in a path.
    for (const QString& entry : logged)
        expected << (entry.contains(u"%1") ? QDir::toNativeSeparators(entry.arg(folder_->file("jobs"))) : entry);
    QCOMPARE(entries(*window_), expected);
}

void FileDropsTest::what_is_no_local_file_is_ignored_data()
{
    QTest::addColumn<QStringList>("urls");  // %1: the working folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("main");  // MAIN's file name afterwards, "-" when unset

    QTest::newRow("web address") << QStringList{"https://example.org/sign.ngc"} << false << "-";
    QTest::newRow("folder") << QStringList{"file://%1/jobs"} << false << "-";
    QTest::newRow("missing file") << QStringList{"file://%1/jobs/gone.ngc"} << false << "-";
    // The drop lands on the V-CLEAN row, yet the file is expected in MAIN: two URLs were dropped,
    // so the name decides even though only one of them is a usable file. The web address must not
    // fill V-CLEAN despite its "_v_clean" name.
    QTest::newRow("web address beside a file")
        << QStringList{"https://example.org/x_v_clean.ngc", "file://%1/jobs/sign.ngc"} << true << "sign.ngc";
}

void FileDropsTest::what_is_no_local_file_is_ignored()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, accepted);
    QFETCH(QString, main);
    // Creating this file also creates the jobs folder, so the "folder" case names a folder that
    // exists, and "missing file" lacks only the file itself.
    folder_->make_file("jobs/sign.ngc");
    QList<QUrl> dropped;
    const QString in_folder = QStringLiteral("file://%1");  // in the table: the URL of a file in the working folder
    for (const QString& url : urls)
        dropped << (url.startsWith(in_folder) ? QUrl::fromLocalFile(folder_->path() + url.mid(in_folder.size()))
                                              : QUrl(url));

    QCOMPARE(drop_urls(child<QWidget>(*window_, "vclean_file"), dropped), accepted);

    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE(slots_shown(), (QStringList{"-", main, "-", "-", "-"}));
    // A refused drop must leave no trace in the message list; an accepted one logs the single file
    // chosen.
    QCOMPARE(entries(*window_).size(), accepted ? 1 : 0);
}

QTEST_MAIN(FileDropsTest)
#include "tst_file_drops.moc"
