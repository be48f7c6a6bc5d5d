// "Start..." driven from the window: the run reads the window once, logs each
// step into the message list and shows a failure in the error window.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace test_support;

namespace {

#ifdef Q_OS_WIN
// Runs "Start..." from the window and compares what comes out: the error window, the entries added
// to the message list, and the bytes of the files. Each test chooses its job files through the
// window's buttons, notes the state before the run, starts it, and looks only at what was added.
// For failing runs, StderrCapture points descriptor 2 at a file until its text is read, using the
// small wrappers here so that it needs no platform branches of its own.
int duplicate(int fd) { return _dup(fd); }
int duplicate_to(int fd, int target) { return _dup2(fd, target); }
int close_fd(int fd) { return _close(fd); }
#else
int duplicate(int fd) { return dup(fd); }
int duplicate_to(int fd, int target) { return dup2(fd, target); }
int close_fd(int fd) { return close(fd); }
#endif

// Catches what is written on standard error while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString& file) : file_(file)
    {
        // Text still buffered from before belongs to the old target, so it is flushed before the
        // descriptor changes.
        std::fflush(stderr);
        // Keeps a second handle to the real standard error, the only way back once descriptor 2 is
        // replaced.
        saved_ = duplicate(2);
        if (std::FILE* target = std::fopen(qPrintable(file), "w")) {
            duplicate_to(fileno(target), 2);
            // Descriptor 2 is now a handle to the file in its own right, so closing the stream
            // doesn't end the capture.
            std::fclose(target);
        }
    }
    // Puts standard error back even when a failed QCOMPARE leaves the test before text() is
    // called.
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        // Ends the capture before reading, so buffered text has reached the file; anything written
        // later goes to the real standard error.
        restore();
        return read_bytes(file_);
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        // Must come before the switch back, or text still in the buffer would land on the real
        // standard error and be missing from the file.
        std::fflush(stderr);
        duplicate_to(saved_, 2);
        close_fd(saved_);
        // Marks the work as done, so the destructor does nothing after text() has already
        // restored.
        saved_ = -1;
    }
    QString file_;
    int saved_ = -1;
};

QString error_message()
{
    const QWidgetList errors = windows_titled("Error!");
    // Any count other than one comes back as text, such as "<0 error windows>", so a failed
    // comparison shows the count and a test can expect that no window opened.
    if (errors.size() != 1)
        return QStringLiteral("<%1 error windows>").arg(errors.size());
    return errors[0]->findChild<QLabel*>()->text();
}

void close_error_windows()
{
    for (QWidget* window : windows_titled("Error!"))
        window->close();
}

}  // namespace

class StartButtonTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void no_main_file_opens_only_the_error_window_data();
    void no_main_file_opens_only_the_error_window();
    void join_run_from_the_window();
    void failing_run_shows_the_error_and_keeps_entries_data();
    void failing_run_shows_the_error_and_keeps_entries();

private:
    QString choose(const QString& button, const QString& name, const QByteArray& content);

    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void StartButtonTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
}

void StartButtonTest::cleanup()
{
    // Expected error windows are closed first, so that the leftover check at the end reports only
    // others.
    close_error_windows();
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

QString StartButtonTest::choose(const QString& button, const QString& name, const QByteArray& content)
{
    return choose_job_file(*window_, *folder_, button, name, content);
}

void StartButtonTest::no_main_file_opens_only_the_error_window_data()
{
    QTest::addColumn<bool>("by_menu");
    QTest::newRow("Start... button") << false;
    QTest::newRow("Process Files... entry") << true;
}

void StartButtonTest::no_main_file_opens_only_the_error_window()
{
    QFETCH(bool, by_menu);
    // With a V-CLEAN file chosen, the message list and the jobs folder each hold one thing, so the
    // checks below can tell "unchanged" from "empty".
    choose("vclean_button", "v.ngc", "(v)\n");
    const QStringList files_before = QDir(folder_->path()).entryList(QDir::Files);

    if (by_menu)
        menu_entry(*window_, "Start", "Process Files...")->trigger();
    else
        child<QAbstractButton>(*window_, "startb")->click();

    QCOMPARE(error_message(), QStringLiteral("No MAIN file selected."));
    QCOMPARE(entries(*window_), QStringList{"The VCLEAN file was selected\n"});
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), files_before);
    // Only the chosen file is there, so the refused run wrote no output next to it.
    QCOMPARE(QDir(folder_->file("jobs")).entryList(QDir::Files), QStringList{"v.ngc"});
}

void StartButtonTest::join_run_from_the_window()
{
    const QString main = choose("first_file_button", "sign.ngc", "(Engrave text)\nG1 X1 (feed)\n");
    const QString vclean = choose("vclean_button", "sign_v.ngc", "(V-carve)\nG1 Z-1\n");
    // Mixes a Windows line end, nested brackets and a missing final line break; the expected
    // output has plain line ends, a marker before each bracket and a closing line break.
    const QString clean = choose("clean_button", "sign_c.ngc", "(Clean (pass))\r\nG1 Z-2");
    const QString start = choose("begin_file_button", "start.ngc", "(start)\nG21\n");
    const QString end = choose("end_file_button", "end.nc", "M5\n(end)\n");
    QVERIFY(enter_text([this] { child<QAbstractButton>(*window_, "commentchar_button")->click(); }, "//").opened);
    // Choosing files adds entries too, so mid(before_run) below leaves just those of the run.
    const qsizetype before_run = entries(*window_).size();

    child<QAbstractButton>(*window_, "startb")->click();

    // The output sits beside MAIN and takes its base name: sign.ngc gives sign.gcode.
    const QString output = folder_->file("jobs/sign.gcode");
    QCOMPARE(error_message(), QStringLiteral("<0 error windows>"));
    QCOMPARE(entries(*window_).mid(before_run),
             (QStringList{"File updates started....\n", "Processing the MAIN file....\n",
                          "Processing V-CLEAN file...", "Added the toolchange line to the file....\n",
                          "Processing CLEAN file...", "Processing START file...", "Processing END file...",
                          "File " + QDir::toNativeSeparators(output) + " written\n", ".... Files completed....\n"}));
#ifdef Q_OS_WIN
    QVERIFY(entries(*window_).join("").contains(u'\\'));  // "File C:\...\jobs\sign.gcode written"
#endif
    // START comes first in the file although the log above names it after CLEAN. In lines that
    // begin with a bracket, each opening bracket gets the marker, so "(Clean (pass))" becomes
    // "//(Clean //(pass))", while "G1 X1 (feed)" stays as it is.
    const QByteArray joined =
        "//(start)\nG21\n"                                                          // START
        "\n// Prepended file above here\n"                                          // its marker
        "//(Engrave text)\nG1 X1 (feed)\n"                                          // MAIN
        "// Concatonated file " + vclean.toLocal8Bit() + " below here\n"  // as chosen: the file keeps its slashes
        "//(V-carve)\nG1 Z-1\n\n"                                                   // V-CLEAN
        "// #####Tool change line added below here\nM400\nG0 Z40 F300\nG0 X0 Y0 F500\nM400\n"
        "M0 ==== TOOL CHANGE ====\n"                                                // tool change
        "// Concatonated file " + clean.toLocal8Bit() + " below here\n"
        "//(Clean //(pass))\nG1 Z-2\n"                                              // CLEAN
        "\n"                                                                       // after START
        "// Concatonated file " + end.toLocal8Bit() + " below here\n"
        "M5\n//(end)\n\n";                                                          // END
    QCOMPARE(read_bytes(output), native(joined));
    // The markers belong in the output only; the chosen files must keep their bytes.
    QCOMPARE(read_bytes(main), QByteArray("(Engrave text)\nG1 X1 (feed)\n"));
    QCOMPARE(read_bytes(start), QByteArray("(start)\nG21\n"));
}

void StartButtonTest::failing_run_shows_the_error_and_keeps_entries_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");  // %1: the folder of the job's files
    QTest::addColumn<QStringList>("logged");

    // The run gets past MAIN before it needs the V-CLEAN file, so two entries are already logged
    // and must remain.
    QTest::newRow("V-CLEAN file gone") << "vclean gone" << "Could not read %1/v.ngc: No such file or directory"
                                       << QStringList{"File updates started....\n", "Processing the MAIN file....\n"};
    // With the extension ngc, the output for m.ngc would be m.ngc itself. This is refused before
    // the first entry, hence the empty list.
    QTest::newRow("output would overwrite the MAIN file")
        << "extension ngc" << "The output file %1/m.ngc is also an input file; choose another extension."
        << QStringList();
}

void StartButtonTest::failing_run_shows_the_error_and_keeps_entries()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QStringList, logged);
    choose("first_file_button", "m.ngc", "(main)\n");
    const QString vclean = choose("vclean_button", "v.ngc", "(v)\n");
    // The file is removed only after it was chosen, so the window still holds its path when the
    // run starts.
    if (fault == u"vclean gone")
        QVERIFY(QFile::remove(vclean));
    else
        QVERIFY(enter_text([this] { child<QAbstractButton>(*window_, "extension_button")->click(); }, "ngc").opened);
    // Counted after the fault is set up, so nothing logged during the setup is taken for part of
    // the run.
    const qsizetype before_run = entries(*window_).size();
    // Fills %1 with the jobs folder, which is known only once the working folder exists.
    const QString expected = message.arg(folder_->file("jobs"));

    // Starts just before the click, so that output from the setup stays out. Its file lies outside
    // the jobs folder.
    StderrCapture errors(folder_->file("stderr.txt"));
    child<QAbstractButton>(*window_, "startb")->click();

    QCOMPARE(errors.text(), native(expected.toLocal8Bit() + '\n'));  // stderr is a text stream
    // The window shows the path the system's way (C:\ on Windows).
    QCOMPARE(error_message(), QDir::toNativeSeparators(expected));
    QCOMPARE(entries(*window_).mid(before_run), logged);
    // Neither failure may leave an output file behind, not even the one that comes after MAIN was
    // processed.
    QVERIFY(!QFile::exists(folder_->file("jobs/m.gcode")));
    // Matters most for the second row, where the output path is that of MAIN.
    QCOMPARE(read_bytes(folder_->file("jobs/m.ngc")), QByteArray("(main)\n"));
}

QTEST_MAIN(StartButtonTest)
#include "tst_start_button.moc"
