// The "Ketrun Preview" window as a user meets it: one window that reads the
// job again when asked again, the job selector in separate mode, reading on a
// thread with a Cancel that leaves the window usable, the core's message for
// a file that can't be read, Reload when a file changes, the summary, the
// pointer's place, zoom, pan, Fit and the views, the legend's switches.
#include "preview_test_support.h"

#include "app/preview/job_loader.h"
#include "app/preview/palette.h"
#include "app/preview/preview_canvas.h"
#include "app/preview/preview_window.h"
#include "app/preview/show_preview.h"
#include "files/errors.h"
#include "gcode/job_reader.h"
#include "processing/run_jobs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace ketrun::preview;
using namespace preview_test;

namespace {

const QString preview_title = QStringLiteral("Ketrun Preview");

// Each copy is appended as it stands, so `line` must bring its own newline; a count of 0 gives an
// empty text.
QByteArray lines(int count, const QByteArray& line)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// About `megabytes` of short cutting moves back and forth.
QByteArray big_job(int megabytes)
{
    // One repeat is two moves in 35 bytes, so dividing by 36 lands a little under the size asked:
    // 25 MB gives 694444 repeats. The Cancel test works out its line count from the same 36 and
    // the three lines at the head, so change them together.
    return "G21 G90\nG0 X0 Y0\nG1 Z-1 F600\n" + lines(megabytes * 1'000'000 / 36, "G1 X10.000 Y0.000\nG1 X0.000 Y5.000\n");
}

// Looks through the whole tree below `parent` and ends the program when nothing matches, so
// callers use the result without a null check. Renaming a widget in the window therefore stops the
// run here.
template <class Widget>
Widget* child(const QWidget* parent, const QString& name)
{
    auto* found = parent->findChild<Widget*>(name);
    if (!found)
        qFatal("No child named %s", qPrintable(name));
    return found;
}

QString text_of(const QWidget* window, const QString& label) { return child<QLabel>(window, label)->text(); }

// Finds a tool by the exact text it shows. No return follows the loop because qFatal doesn't come
// back.
QAction* tool(const QWidget* window, const QString& text)
{
    for (QAction* action : child<QToolBar>(window, QStringLiteral("tools"))->actions())
        if (action->text() == text)
            return action;
    qFatal("No tool %s", qPrintable(text));
}

// `buttons` is what is held once the event has happened, so a release passes none. A move has no
// button of its own, hence NoButton there. sendEvent delivers before it returns, so a test can
// check the outcome on its next line.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// Qt Test calls init() and cleanup() around each test, and around each row of a test with data, so
// every run starts with a new folder, new job files and a new main window. The tests find the
// preview as a child of that main window.
class PreviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void one_window_that_reads_again_when_asked_again();
    void refuses_without_main();
    void every_line_of_the_figures_in_sight();
    void separate_mode_offers_each_job();
    void a_file_that_cannot_be_read_shows_the_reason_data();
    void a_file_that_cannot_be_read_shows_the_reason();
    void cancel_stops_the_reading_and_leaves_the_window_usable();
    void closing_while_reading_ends_the_reading();
    void a_changed_file_offers_reload();
    void summary_in_the_jobs_units_data();
    void summary_in_the_jobs_units();
    void program_end_before_the_last_piece_is_shown_in_red_data();
    void program_end_before_the_last_piece_is_shown_in_red();
    void warnings_are_listed_up_to_the_readers_limit();
    void pointer_place_in_the_status_bar();
    void zoom_pan_fit_and_views();
    void legend_switches_the_drawing();
    void a_big_job_is_drawn_on_a_thread_and_follows_the_camera();

private:
    // Names a file in the temporary folder without creating it; valid only between init() and
    // cleanup().
    QString file(const QString& name) const { return folder_->filePath(name); }
    std::filesystem::path path(const QString& name) const { return file(name).toStdString(); }
    // Opens the preview for MAIN `main` (and more in `snapshot`) and waits until it has read the job.
    PreviewWindow* open(ketrun::RunSnapshot snapshot = {});
    // Returns without waiting for the job, for tests that act during the reading or expect it to
    // fail.
    PreviewWindow* open_reading(ketrun::RunSnapshot snapshot);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QWidget> main_window_;
};

void PreviewWindowTest::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // The default MAIN, used when a test names none; tests that need other G-code write over it
    // before opening. The CLEAN file beside it takes part only when a test puts it in the
    // snapshot.
    QVERIFY(write_file(file("sign.ngc"), QByteArray::fromStdString(main_square)));
    QVERIFY(write_file(file("sign_c.ngc"), QByteArray::fromStdString(clean_square)));
    main_window_ = std::make_unique<QWidget>();
    main_window_->setWindowTitle(QStringLiteral("Ketrun"));
    main_window_->show();
}

void PreviewWindowTest::cleanup()
{
    // The preview goes with its parent here, before the search for windows left open and before
    // the folder with its job files is removed.
    main_window_.reset();
    const QStringList left = close_left_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
    folder_.reset();
}

PreviewWindow* PreviewWindowTest::open_reading(ketrun::RunSnapshot snapshot)
{
    // Only an unset MAIN is filled in, so a test can pass a path of its own, even one that doesn't
    // exist.
    if (!snapshot.main)
        snapshot.main = path("sign.ngc");
    ketrun::show_preview(main_window_.get(), snapshot);
    return main_window_->findChild<PreviewWindow*>();
}

PreviewWindow* PreviewWindowTest::open(ketrun::RunSnapshot snapshot)
{
    PreviewWindow* window = open_reading(std::move(snapshot));
    // A timeout only warns, and the window is returned all the same, so the caller's own checks
    // have to fail. On a window that already shows a job, the wait means something only if
    // loaded() goes back to null when the new reading starts.
    if (window && !QTest::qWaitFor([window] { return window->loaded() != nullptr; }, 20000))
        qWarning("The job wasn't read in time");
    return window;
}

void PreviewWindowTest::one_window_that_reads_again_when_asked_again()
{
    // QPointer turns null if the window is destroyed, so the comparison after the second open also
    // shows that the first window was kept and not replaced.
    QPointer<PreviewWindow> first = open();
    QVERIFY(first && first->loaded());
    QCOMPARE(first->windowTitle(), preview_title);
    QVERIFY(first->isVisible() && first->isWindow() && !first->isModal());
    QVERIFY(main_window_->isEnabled());
    QCOMPARE(text_of(first, "lines"), QStringLiteral("MAIN: 10"));

    // One line more than the 10 read before, so a count of 11 below can come only from reading the
    // file again. The 6 TOOLCHANGE lines belong to no file of the test: they appear once CLEAN
    // joins the job.
    QVERIFY(write_file(file("sign.ngc"), QByteArray::fromStdString(main_square) + "G0 X0 Y0\n"));
    ketrun::RunSnapshot with_clean;
    with_clean.clean = path("sign_c.ngc");
    PreviewWindow* second = open(with_clean);
    QCOMPARE(second, first.data());
    QCOMPARE(main_window_->findChildren<PreviewWindow*>().size(), 1);
    QCOMPARE(text_of(second, "lines"), QStringLiteral("MAIN: 11\nTOOLCHANGE: 6\nCLEAN: 6"));
}

// The real job's shape: MAIN ends the program (a warning over the figures),
// four pieces, and a "New tool" sentence that wraps: no figure may lose the
// room of its last lines to the others.
void PreviewWindowTest::every_line_of_the_figures_in_sight()
{
    // QStringLiteral needs a string literal, so the macro must expand to one: the path of the
    // sample's folder, without a slash at its end.
    const QString sample = QStringLiteral(KETRUN_VCARVE_SAMPLE);
    ketrun::RunSnapshot snapshot;
    snapshot.main = (sample + QStringLiteral("/text.ngc")).toStdString();
    snapshot.vclean = (sample + QStringLiteral("/text_v_clean.ngc")).toStdString();
    snapshot.clean = (sample + QStringLiteral("/text_clean.ngc")).toStdString();
    PreviewWindow* window = open_reading(snapshot);
    QVERIFY(window);
    // Size and view are set right after open_reading(), without waiting for the job, so the
    // figures have to find their room when the text arrives in a window already laid out.
    window->resize(1380, 760);
    tool(window, "Carved")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window->loaded(), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(text_of(window, "lines"), QStringLiteral("MAIN: 278\nV-CLEAN: 230\nTOOLCHANGE: 6\nCLEAN: 515"));
    for (const QString name : {QStringLiteral("stop_warning"), QStringLiteral("new_tool"), QStringLiteral("lines")}) {
        const QLabel* figure = child<QLabel>(window, name);
        // heightForWidth() is the height the wrapped text needs at the label's present width;
        // anything less hides its last lines. The check is repeated because the layout settles
        // only as events are handled.
        QTRY_VERIFY2(figure->height() >= figure->heightForWidth(figure->width()),
                     qPrintable(QStringLiteral("%1: %2 px for %3").arg(name).arg(figure->height())
                                    .arg(figure->heightForWidth(figure->width()))));
    }
}

void PreviewWindowTest::refuses_without_main()
{
    // The refusal is an exception thrown to the caller, not a message in the preview. The check
    // after the block makes sure no window was left behind by the failed call.
    try {
        ketrun::show_preview(main_window_.get(), ketrun::RunSnapshot{});
        QFAIL("No refusal");
    } catch (const ketrun::RunRefused& refusal) {
        QCOMPARE(QString::fromUtf8(refusal.what()), QStringLiteral("No MAIN file selected."));
    }
    QVERIFY(!main_window_->findChild<PreviewWindow*>());
}

void PreviewWindowTest::separate_mode_offers_each_job()
{
    // Three lines, to tell this job's count from MAIN's 10 when the selector moves on.
    QVERIFY(write_file(file("sign_v.ngc"), "G21 G0 X1 Y1\nG1 Z-0.5 F200\nG1 X2\n"));
    ketrun::RunSnapshot snapshot;
    snapshot.vclean = path("sign_v.ngc");
    snapshot.clean = path("sign_c.ngc");
    // Without joining, each piece file is a job with an output named after it, and no tool change
    // is offered, so three files give three entries. The extension set below replaces the one in
    // the file's own name.
    snapshot.concatenate = false;
    snapshot.extension = "nc";
    PreviewWindow* window = open(snapshot);
    auto* selector = child<QComboBox>(window, "job_selector");
    QVERIFY(selector->isVisible());
    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->itemText(0), QStringLiteral("MAIN: sign.nc"));
    QCOMPARE(selector->itemText(1), QStringLiteral("V-CLEAN: sign_v.nc"));
    QCOMPARE(selector->itemText(2), QStringLiteral("CLEAN: sign_c.nc"));
    QCOMPARE(text_of(window, "lines"), QStringLiteral("MAIN: 10"));

    // One step down from the first entry picks V-CLEAN. Its count is waited for, as choosing a job
    // starts a new reading.
    QTest::keyClick(selector, Qt::Key_Down);
    QTRY_COMPARE(text_of(window, "lines"), QStringLiteral("V-CLEAN: 3"));
    QCOMPARE(text_of(window, "output"), QStringLiteral("sign_v.nc"));

    // Join mode has one job, and no choice to make.
    snapshot.concatenate = true;
    // The same window is used again, so `selector` still points to a live widget, now hidden.
    open(snapshot);
    QVERIFY(!selector->isVisible());
}

void PreviewWindowTest::a_file_that_cannot_be_read_shows_the_reason_data()
{
    QTest::addColumn<QString>("main");
    QTest::newRow("missing") << QStringLiteral("missing.ngc");
    QTest::newRow("a folder") << QStringLiteral("folder.ngc");
}

void PreviewWindowTest::a_file_that_cannot_be_read_shows_the_reason()
{
    QFETCH(QString, main);
    // Made for both rows, though only the second opens it; a folder exists under that name but
    // can't be read as a file.
    QVERIFY(QDir(folder_->path()).mkdir("folder.ngc"));
    ketrun::RunSnapshot snapshot;
    snapshot.main = path(main);
    // What the core says about this job.
    QString reason;
    // The same job is read here without the window, into a sink that drops every move, so the
    // expected message comes from the core itself and not from a copy of its wording.
    try {
        struct : ketrun::gcode::MoveSink {
            void move(const ketrun::gcode::Move&) override {}
        } nothing;
        ketrun::gcode::read_job(ketrun::run_jobs(snapshot).front(), nothing);
    } catch (const ketrun::FileError& failure) {
        reason = QString::fromLocal8Bit(failure.what());
    }
    // Also catches a reading that didn't fail: `reason` would then be empty and couldn't contain
    // the file's name.
    QVERIFY(reason.contains(main));

    PreviewWindow* window = open_reading(snapshot);
    QTRY_VERIFY(child<QLabel>(window, "message")->isVisible());
    QCOMPARE(text_of(window, "message"), QDir::toNativeSeparators(reason));  // the file named the system's way
    QVERIFY(!window->loaded());
}

void PreviewWindowTest::cancel_stops_the_reading_and_leaves_the_window_usable()
{
    // Large enough that the reading should still be going on when the test presses Cancel.
    QVERIFY(write_file(file("sign.ngc"), big_job(25)));
    PreviewWindow* window = open_reading({});
    auto* progress = child<QProgressBar>(window, "progress");
    auto* loader = window->findChild<JobLoader*>();
    QVERIFY(progress->isVisible() && loader);
    QTRY_VERIFY(progress->value() > 0);
    const int read_at_cancel = progress->value();
    // A job read to its end would leave nothing to cancel, and the checks below would prove
    // nothing, so the test fails here with its own message.
    QVERIFY2(read_at_cancel < progress->maximum(), "Read the whole job before Cancel");

    QTest::mouseClick(child<QPushButton>(window, "cancel"), Qt::LeftButton);
    // The message must be there straight after the click, while the thread may still be on its way
    // out; only then does the test wait for the loader to stop.
    QVERIFY(child<QLabel>(window, "message")->isVisible());
    QCOMPARE(text_of(window, "message"), QStringLiteral("Reading cancelled."));
    QTRY_VERIFY(!loader->working());
    // Handles what the thread may have queued before it stopped. A late result or progress step
    // would arrive here and break one of the two checks that follow.
    QCoreApplication::processEvents();
    QVERIFY(!window->loaded());
    QCOMPARE(progress->value(), read_at_cancel);

    QTest::mouseClick(child<QPushButton>(window, "read_again"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->loaded(), 60000);
    QVERIFY(child<PreviewCanvas>(window, "canvas")->isVisible());
    // Three lines at the head and two for each repeat: 3 + 2 × 694444 = 1388891, so the second
    // reading began at the file's start and missed nothing.
    QCOMPARE(window->loaded()->summary.piece_lines.front(), 3u + 2u * (25'000'000 / 36));
}

void PreviewWindowTest::closing_while_reading_ends_the_reading()
{
    QVERIFY(write_file(file("sign.ngc"), big_job(25)));
    // Held by QPointer because closing deletes the window; a plain pointer couldn't show that.
    QPointer<PreviewWindow> window = open_reading({});
    QTRY_VERIFY(child<QProgressBar>(window, "progress")->value() > 0);
    window->close();
    QTRY_VERIFY(window.isNull());  // its thread ended with it
}

void PreviewWindowTest::a_changed_file_offers_reload()
{
    PreviewWindow* window = open();
    auto* notice = child<QWidget>(window, "changed_notice");
    QVERIFY(!notice->isVisible());

    // Two lines more than before. The notice is waited for, since word of the change comes through
    // the event loop.
    QVERIFY(write_file(file("sign.ngc"), QByteArray::fromStdString(main_square) + "G0 X0 Y0\nG0 X1\n"));
    QTRY_VERIFY(notice->isVisible());
    QVERIFY(notice->findChild<QLabel*>()->text().contains(QStringLiteral("sign.ngc changed on disk")));
    // The figures stay those of the job already read until Reload is pressed; a change on disk
    // alone must not replace them.
    QCOMPARE(text_of(window, "lines"), QStringLiteral("MAIN: 10"));

    QTest::mouseClick(child<QPushButton>(window, "reload"), Qt::LeftButton);
    QTRY_COMPARE(text_of(window, "lines"), QStringLiteral("MAIN: 12"));
    QVERIFY(!notice->isVisible());
}

void PreviewWindowTest::summary_in_the_jobs_units_data()
{
    QTest::addColumn<QByteArray>("gcode");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("depth");
    QTest::newRow("mm") << QByteArray::fromStdString(main_square) << "10.000 mm × 10.000 mm" << "1.000 mm";
    QTest::newRow("inch") << QByteArray("G20 G90 G0 X0 Y0\nG1 Z-0.05 F20\nG1 X0.5\nG1 Y0.25\n") << "0.5000 in × 0.2500 in"
                          << "0.0500 in";
    // Moves in both: shown in mm.
    QTest::newRow("mixed") << QByteArray("G20 G90 G0 X0 Y0\nG1 Z-0.05 F20\nG1 X0.5\nG21\nG1 Y10\n")
                           << "12.700 mm × 10.000 mm" << "1.270 mm";
}

void PreviewWindowTest::summary_in_the_jobs_units()
{
    QFETCH(QByteArray, gcode);
    QFETCH(QString, size);
    QFETCH(QString, depth);
    QVERIFY(write_file(file("sign.ngc"), gcode));
    PreviewWindow* window = open();
    QCOMPARE(text_of(window, "size"), size);
    QCOMPARE(text_of(window, "depth"), depth);
    // The output takes MAIN's name, here with the extension used when the snapshot sets none.
    QCOMPARE(text_of(window, "output"), QStringLiteral("sign.gcode"));
    // Only the form is checked: hours of any length, two digits each for minutes and seconds, then
    // the start of the note on how the time was worked out.
    QVERIFY(text_of(window, "time").contains(QRegularExpression("^\\d+:\\d\\d:\\d\\d \\(length at the feed")));
}

void PreviewWindowTest::program_end_before_the_last_piece_is_shown_in_red_data()
{
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArray>("clean");
    QTest::addColumn<QString>("warning");
    const QByteArray square = QByteArray::fromStdString(main_square);
    QTest::newRow("M2 at MAIN's end") << square + "M5\nM2\n" << QByteArray::fromStdString(clean_square)
                                      << "The machine stops here: MAIN line 12 ends the program (M2/M30), so CLEAN never runs.";
    // An end in the last piece keeps nothing from running, so no warning is due.
    QTest::newRow("M30 only at the job's end") << square << QByteArray::fromStdString(clean_square) + "M30\n" << QString();
    QTest::newRow("no end at all") << square << QByteArray::fromStdString(clean_square) << QString();
}

void PreviewWindowTest::program_end_before_the_last_piece_is_shown_in_red()
{
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, clean);
    QFETCH(QString, warning);
    QVERIFY(write_file(file("sign.ngc"), main));
    QVERIFY(write_file(file("sign_c.ngc"), clean));
    ketrun::RunSnapshot snapshot;
    snapshot.clean = path("sign_c.ngc");
    PreviewWindow* window = open(snapshot);
    auto* label = child<QLabel>(window, "stop_warning");
    // With nothing to warn of, the label must be hidden as well as empty, so that it takes no room
    // above the figures.
    QCOMPARE(label->isVisible(), !warning.isEmpty());
    QCOMPARE(label->text(), warning);
    // The colour belongs to the label whatever its text, so it is checked in every row, loosely
    // and by the red channel alone.
    QCOMPARE(label->palette().color(QPalette::WindowText).red() > 150, true);
}

void PreviewWindowTest::warnings_are_listed_up_to_the_readers_limit()
{
    QVERIFY(write_file(file("sign.ngc"), "G21\n" + lines(1003, "G999\n")));
    PreviewWindow* window = open();
    auto* list = child<QTreeWidget>(window, "warnings");
    QCOMPARE(list->topLevelItemCount(), 1000);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("MAIN"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("unknown code G999; line skipped"));
    QVERIFY(child<QLabel>(window, "more_warnings")->isVisible());
    QCOMPARE(text_of(window, "more_warnings"), QStringLiteral("and 3 more"));
}

void PreviewWindowTest::pointer_place_in_the_status_bar()
{
    PreviewWindow* window = open();
    auto* canvas = child<PreviewCanvas>(window, "canvas");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The canvas's own camera turns the job point into pixels, and the window must turn them back
    // into the same point, whatever size the canvas has. The comparison is exact, so any text
    // added after the place would fail it.
    send_mouse(canvas, QEvent::MouseMove, canvas->camera().to_screen({5, 2.5, 0}), Qt::NoButton);
    QCOMPARE(text_of(window, "pointer_position"), QStringLiteral("X 5.000  Y 2.500 mm"));
}

void PreviewWindowTest::zoom_pan_fit_and_views()
{
    PreviewWindow* window = open();
    auto* canvas = child<PreviewCanvas>(window, "canvas");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Worked out with the same function the views use, from the scene and canvas at hand, so this
    // checks that the window opens on a fitted top view, not what fitting gives.
    const Camera fitted_top = fitted(View::top, canvas->scene()->extents, canvas->size());
    QCOMPARE(canvas->camera(), fitted_top);

    // The wheel zooms around the pointer: the job point under it stays there.
    const QPointF pointer(canvas->width() / 3.0, canvas->height() / 4.0);
    const QPointF held = canvas->camera().plane_at(pointer);
    // An angle of 120 is one notch of a common mouse wheel.
    QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(canvas->camera().scale > fitted_top.scale * 1.1);
    QVERIFY((canvas->camera().plane_at(pointer) - held).manhattanLength() < 1e-9);

    // Dragging takes the job along.
    const QPointF job_at_pointer = canvas->camera().to_screen({10, 10, 0});
    // From (100, 100) to (130, 80) is 30 px right and 20 px up, so a job point must move by (30,
    // -20) on the screen. The move has to carry the held left button to count as dragging.
    send_mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    send_mouse(canvas, QEvent::MouseMove, {130, 80}, Qt::LeftButton);
    send_mouse(canvas, QEvent::MouseButtonRelease, {130, 80}, Qt::NoButton);
    QVERIFY((canvas->camera().to_screen({10, 10, 0}) - (job_at_pointer + QPointF(30, -20))).manhattanLength() < 1e-9);

    // Home does what Fit does, undoing both the zoom and the drag above. The key goes to the
    // window, so it must work without a click on the canvas first.
    QTest::keyClick(window, Qt::Key_Home);
    QCOMPARE(canvas->camera(), fitted_top);

    tool(window, "Front")->trigger();
    QCOMPARE(canvas->camera(), fitted(View::front, canvas->scene()->extents, canvas->size()));
    tool(window, "Isometric")->trigger();
    QCOMPARE(canvas->camera().view, View::iso);
}

void PreviewWindowTest::legend_switches_the_drawing()
{
    ketrun::RunSnapshot snapshot;
    snapshot.clean = path("sign_c.ngc");
    PreviewWindow* window = open(snapshot);
    auto* canvas = child<PreviewCanvas>(window, "canvas");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Draws the canvas into an image and stops at the first pixel of exactly this colour; a blend
    // at a line's edge doesn't count. Setting the top byte makes the colour opaque, as pixels of
    // an RGB32 image are read.
    const auto shows = [canvas](QRgb colour) {
        const QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == (colour | 0xff000000u))
                    return true;
        return false;
    };
    const QRgb main = cut_colour(Slot::main, 0), clean = cut_colour(Slot::clean, 1);
    QVERIFY(shows(main) && shows(clean));
    // The legend's boxes are found by their piece's name. The first click must hide MAIN and leave
    // CLEAN alone, the second bring MAIN back.
    child<QCheckBox>(window, "MAIN")->click();
    QVERIFY(!shows(main) && shows(clean));
    child<QCheckBox>(window, "MAIN")->click();
    QVERIFY(shows(main));
}

void PreviewWindowTest::a_big_job_is_drawn_on_a_thread_and_follows_the_camera()
{
    // More points than a frame draws itself.
    const int megabytes = static_cast<int>(PreviewCanvas::drawn_in_frame_limit * 36 / 2 / 1'000'000) + 2;
    QVERIFY(write_file(file("sign.ngc"), big_job(megabytes)));
    PreviewWindow* window = open();
    auto* canvas = child<PreviewCanvas>(window, "canvas");
    QVERIFY(canvas->scene()->moves.size() > PreviewCanvas::drawn_in_frame_limit);
    // The picture begun on opening must be done first, or its signal could be taken for the one
    // the new camera asks for.
    QTRY_VERIFY(canvas->picture_is_current());

    // Set up before the camera moves, so that the signal can't be missed. The old picture must
    // count as out of date at once, before any event is handled.
    QSignalSpy ready(canvas, &PreviewCanvas::picture_ready);
    canvas->set_camera(panned(canvas->camera(), {40, 25}));
    QVERIFY(!canvas->picture_is_current());
    QVERIFY(ready.wait(20000));
    QVERIFY(canvas->picture_is_current());
}

// The class is declared in this source file, so the moc output has to be included after it for the
// meta-object to be built.
QTEST_MAIN(PreviewWindowTest)
#include "tst_preview_window.moc"
