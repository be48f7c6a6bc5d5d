// Start-up: the settings file it makes or reads, the values the window opens
// with, and the tooltips it attaches.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"
#include "widgets/ToolTip.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

using namespace test_support;

namespace {

// Kept with plain line feeds, so comparisons with what the program writes go through native(). The
// [User] toolchange is shorter than the [Default] one, which lets a test tell which section the
// window took its text from. The blank lines count: the file is compared byte for byte, and one
// data row below searches for the gap before [User].
const QByteArray factory_file =
    "[Default]\n"
    "extension = gcode\n"
    "commentchar = ;\n"
    "toolchange = M0 ==== TOOL CHANGE ====\n"
    "concatenate = Yes\n"
    "\n"
    "[User]\n"
    "extension = gcode\n"
    "commentchar = ;\n"
    "toolchange = M0\n"
    "concatenate = Yes\n"
    "\n";

// Pairs of a label's object name and the text it shows while its slot is empty.
const char* const placeholders[][2] = {
    {"first_file", "No MAIN file selected"},    {"vclean_file", "No V-CLEAN file selected"},
    {"clean_file", "No CLEAN file selected"},   {"begin_file", "No START file selected"},
    {"end_file", "No END file selected"},
};

}  // namespace

// Qt Test runs init() and cleanup() around every data row, not just every function, so each row
// gets its own folder and window. A slot ending in _data supplies the rows for the slot of the
// same name.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_creates_settings_file();
    void opens_with_default_values_data();
    void opens_with_default_values();
    void unreadable_default_opens_with_factory_values_data();
    void unreadable_default_opens_with_factory_values();
    void attaches_tooltips_data();
    void attaches_tooltips();
    void opens_files_given_data();
    void opens_files_given();

private:
    // A failed QCOMPARE in here returns from this helper only. The test is marked as failed, but
    // its caller carries on with the next line.
    void compare_settings_shown(const QString& extension, const QString& commentchar, const QString& toolchange,
                                bool concatenate);

    // Declared before window_, so it is destroyed after it and the working directory outlives the
    // window.
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

// The new folder becomes the working directory, which is why the tests can name Ketrun.ini without
// a path and why none exists until a test or start_up() writes one. If the check fails, Qt Test
// skips the test function.
void StartupTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
}

void StartupTest::cleanup()
{
    // The window goes first, while its folder still exists and is still the working directory. It
    // must also be gone before the leftover check, which would otherwise report it as left open.
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void StartupTest::compare_settings_shown(const QString& extension, const QString& commentchar,
                                         const QString& toolchange, bool concatenate)
{
    // The object names don't tell what the labels hold: gyro is the extension, pizza the comment
    // character and cod the tool change code.
    QCOMPARE(child<QLabel>(*window_, "gyro")->text(), extension);
    QCOMPARE(child<QLabel>(*window_, "pizza")->text(), commentchar);
    QCOMPARE(child<QLabel>(*window_, "cod")->text(), toolchange);
    QCOMPARE(child<QCheckBox>(*window_, "checkb")->isChecked(), concatenate);
}

void StartupTest::first_start_creates_settings_file()
{
    window_ = ketrun::start_up();

    QCOMPARE(read_bytes("Ketrun.ini"), native(factory_file));
    QVERIFY(window_->isVisible());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Ketrun"));
    QCOMPARE(window_->size(), opening_size(*window_));
    // The size check above can't catch rows that grew too tall, because opening_size() grows with
    // the minimum: at a minimum height of 600 it would expect 600 and pass. This line holds the
    // limit itself.
    QVERIFY(window_->minimumSizeHint().height() <= 540);
    compare_settings_shown("gcode", ";", "M0 ==== TOOL CHANGE ====", true);
    for (const auto& [display, placeholder] : placeholders)
        QCOMPARE(child<QLabel>(*window_, display)->text(), QString::fromLatin1(placeholder));
    QCOMPARE(entries(*window_), QStringList());

    // Reset first, because a plain assignment would run start_up() while the old window is still
    // alive. The second start finds the file and must leave it as it is.
    window_.reset();
    window_ = ketrun::start_up();
    QCOMPARE(read_bytes("Ketrun.ini"), native(factory_file));
}

void StartupTest::opens_with_default_values_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("commentchar");
    QTest::addColumn<QString>("toolchange");
    QTest::addColumn<bool>("concatenate");

    // The search text runs on to [User] so that only the Default flag changes; "concatenate = Yes"
    // alone would match in both sections.
    QTest::newRow("concatenate No starts the box off")
        << QByteArray(factory_file).replace("concatenate = Yes\n\n[User]", "concatenate = No\n\n[User]")
        << "gcode" << ";" << "M0 ==== TOOL CHANGE ====" << false;
    // All four values differ between the sections, so a single one taken from [User] fails the
    // row.
    QTest::newRow("User differs from Default")
        << QByteArray("[Default]\nextension = nc\ncommentchar = #\ntoolchange = M6\nconcatenate = yes\n\n"
                      "[User]\nextension = tap\ncommentchar = //\ntoolchange = M0\nconcatenate = no\n")
        << "nc" << "#" << "M6" << true;
    // A doubled percent sign in the file stands for one: %% shows as % and 100%% as 100%. The flag
    // is in capitals here and must still read as true.
    QTest::newRow("doubled percent shows as entered")
        << QByteArray("[Default]\nextension = gcode\ncommentchar = %%\ntoolchange = M0 (100%%)\n"
                      "concatenate = TRUE\n\n[User]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\n"
                      "concatenate = Yes\n")
        << "gcode" << "%" << "M0 (100%)" << true;
}

void StartupTest::opens_with_default_values()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, extension);
    QFETCH(QString, commentchar);
    QFETCH(QString, toolchange);
    QFETCH(bool, concatenate);
    QVERIFY(write_bytes("Ketrun.ini", file));

    window_ = ketrun::start_up();

    compare_settings_shown(extension, commentchar, toolchange, concatenate);
    QCOMPARE(entries(*window_), QStringList());
    // Compared without native(), since the test wrote these bytes itself and start-up must not
    // rewrite them, line ends included.
    QCOMPARE(read_bytes("Ketrun.ini"), file);
}

void StartupTest::unreadable_default_opens_with_factory_values_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("concatenate");
    QTest::addColumn<QString>("named_in_entry");

    // The [User] values must not step in for the missing section: nc and No are in the file, yet
    // gcode and a ticked box are expected.
    QTest::newRow("no Default section")
        << QByteArray("[User]\nextension = nc\ncommentchar = #\ntoolchange = M0\nconcatenate = No\n") << "gcode"
        << true << "Default";
    // Only the bad value falls back. The extension stays nc, while "maybe" gives way to the
    // factory's Yes.
    QTest::newRow("flag that is no yes/no word")
        << QByteArray("[Default]\nextension = nc\ncommentchar = ;\ntoolchange = M0 ==== TOOL CHANGE ====\n"
                      "concatenate = maybe\n")
        << "nc" << true << "maybe";
    QTest::newRow("a line that does not parse")
        << QByteArray("[Default]\nextension = nc\nthis is no setting\n") << "gcode" << true << "line 3";
}

void StartupTest::unreadable_default_opens_with_factory_values()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, extension);
    QFETCH(bool, concatenate);
    QFETCH(QString, named_in_entry);
    QVERIFY(write_bytes("Ketrun.ini", file));

    window_ = ketrun::start_up();

    compare_settings_shown(extension, ";", "M0 ==== TOOL CHANGE ====", concatenate);
    const QStringList logged = entries(*window_);
    // Must come before logged[0] is used: on an empty list this check fails and returns.
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged[0].startsWith("Could not read the Default settings: ") && logged[0].contains("Ketrun.ini") &&
                 logged[0].contains(named_in_entry) &&
                 logged[0].endsWith(" The factory values are shown instead.\n"),
             qPrintable(logged[0]));
    QCOMPARE(read_bytes("Ketrun.ini"), file);
}

void StartupTest::attaches_tooltips_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");

    const char* const tooltips[][2] = {
        {"checkb", "If this is checked we will concetenate all the files together"},
        {"output", "The system messages will appear here"},
        {"cod", "This is the tool change gcode"},
        {"pizza", "This is the character that will be used for comments"},
        {"gyro", "This is the extension that will be used for all written files"},
        {"exit_button", "Click here to exit the application"},
        {"startb", "Click here to start processing the files"},
        {"toolchange_button", "Click here to change the tool change gcode"},
        {"commentchar_button", "Click here to change the comment character"},
        {"extension_button", "Click here to change the extension used for all written files"},
        {"first_file_button", "Click here to select the MAIN gcode file"},
        {"vclean_button", "Click here to select the VCLEAN gcode file"},
        {"clean_button", "Click here to select the CLEAN gcode file"},
        {"begin_file_button", "Click here to select the START gcode file"},
        {"end_file_button", "Click here to select the END gcode file"},
    };
    for (const auto& [control, text] : tooltips)
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromLatin1(text);
}

void StartupTest::attaches_tooltips()
{
    QFETCH(QString, control);
    QFETCH(QString, text);

    window_ = ketrun::start_up();

    // Looked up as a plain QWidget because the controls are of different types. The tooltip must
    // be a descendant of its control, and exactly one, so attaching it twice fails too.
    const QList<ToolTip*> tips = child<QWidget>(*window_, control)->findChildren<ToolTip*>();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips[0]->text(), text);
    QCOMPARE(tips[0]->time(), 2000);
}

// The files of "ketrun FILE...", as a file manager's "Open with" gives them.
void StartupTest::opens_files_given_data()
{
    QTest::addColumn<QStringList>("files");  // as given, relative to the working folder
    QTest::addColumn<QStringList>("shown");  // MAIN, V-CLEAN, CLEAN, START afterwards; %1: the working folder
    QTest::addColumn<QStringList>("logged");

    const QString main = QStringLiteral("The MAIN Gcode file was selected\n");
    const QString clean = QStringLiteral("The CLEAN file was selected\n");
    const QString no_vclean = QStringLiteral("No V-CLEAN file selected");
    const QString no_clean = QStringLiteral("No CLEAN file selected");
    const QString no_start = QStringLiteral("No START file selected");
    const QString offer = QStringLiteral("Press Ctrl+F to take sign_v_clean.ngc and sign_clean.ngc\n");
    // The two clean-up files exist on disk beside this one, but they are only offered in the log,
    // and their slots stay empty.
    QTest::newRow("one file") << QStringList{"jobs/sign.ngc"}
                              << QStringList{"%1/jobs/sign.ngc", no_vclean, no_clean, no_start}
                              << QStringList{main, offer};
    // CLEAN is given before V-CLEAN, yet the log expects V-CLEAN first, so entries follow the
    // slots and not the arguments.
    QTest::newRow("a job") << QStringList{"jobs/sign.ngc", "jobs/sign_clean.ngc", "jobs/sign_v_clean.ngc"}
                           << QStringList{"%1/jobs/sign.ngc", "%1/jobs/sign_v_clean.ngc", "%1/jobs/sign_clean.ngc",
                                          no_start}
                           << QStringList{main, "The VCLEAN file was selected\n", clean};
    // The first file takes MAIN despite its _clean ending. x_clean.ngc goes to CLEAN by its ending
    // although its stem differs from MAIN's, and sign.ngc, which has neither ending, finds MAIN
    // taken.
    QTest::newRow("the first is MAIN whatever its name")
        << QStringList{"jobs/sign_clean.ngc", "jobs/sign.ngc", "jobs/x_clean.ngc"}
        << QStringList{"%1/jobs/sign_clean.ngc", no_vclean, "%1/jobs/x_clean.ngc", no_start}
        << QStringList{main, clean, "One file per slot, left out: %1/jobs/sign.ngc\n"};
    // Arguments that are no files don't use up the MAIN slot: the third one still gets it. They
    // are logged as they were given, not as full paths.
    QTest::newRow("no file, a folder, then a file")
        << QStringList{"gone.ngc", "jobs", "jobs/sign.ngc"}
        << QStringList{"%1/jobs/sign.ngc", no_vclean, no_clean, no_start}
        << QStringList{"Not a file, left out: gone.ngc\n", "Not a file, left out: jobs\n", main, offer};
}

void StartupTest::opens_files_given()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, logged);
    // Made for every row, whether or not the row names them; gone.ngc is left out on purpose so
    // that it stays missing.
    for (const QString name : {"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc", "x_clean.ngc"})
        folder_->make_file("jobs/" + name);

    window_ = ketrun::start_up(files);

    QCOMPARE(read_bytes("Ketrun.ini"), native(factory_file));
    // Paths are shown the system's way (C:\ on Windows).
    const QString here = QDir::toNativeSeparators(QDir::currentPath());
    QStringList displayed;
    for (const char* display : {"first_file", "vclean_file", "clean_file", "begin_file"})
        displayed << child<QLabel>(*window_, display)->text().replace(here, "%1");
    // Joining with | converts the separators of all entries in one call, which works as long as no
    // expected text contains a |. On Windows %1/jobs/sign.ngc becomes %1\jobs\sign.ngc, matching
    // the label once its folder is replaced by %1.
    QCOMPARE(displayed, QDir::toNativeSeparators(shown.join(u'|')).split(u'|'));
    QCOMPARE(entries(*window_).replaceInStrings(here, "%1"), QDir::toNativeSeparators(logged.join(u'|')).split(u'|'));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
