// Every window on a laptop's screen. Run by itself, the test's screen is a
// 1920 x 1080 one at 150 % (1280 x 720 logical pixels, as a 15-inch laptop
// comes set up); given "--screen 1366x768@1", a cheaper laptop's at 100 %.
// With the real V-carve job joined, the main window, the preview, the
// Machine Profile dialog, the tool dialog, the Help windows and the error
// window each fit the screen, and no text the preview shows is cut, also
// when the preview is made smaller. The preview and the dialog open where
// they were left, brought back onto the screen when that place is off it.
#include "window_test_support.h"

#include "app/machine/machine_profile_dialog.h"
#include "app/main_window/error_window.h"
#include "app/main_window/help_windows.h"
#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"
#include "app/preview/preview_window.h"
#include "app/preview/tool_dialog.h"
#include "settings/window_place_setting.h"
#include "widgets/shown_paths.h"
#include "widgets/window_place.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace test_support;

// The Windows build runs here only under Wine, whose stand-in fonts are far
// wider than Windows' own: what depends on the widths of texts is held on Linux.
#ifdef Q_OS_WIN
#define SKIP_TEXT_WIDTHS_UNDER_WINE() QSKIP("Wine's stand-in fonts are wider than Windows' own")
#else
#define SKIP_TEXT_WIDTHS_UNDER_WINE() static_cast<void>(0)
#endif

namespace {

const QString preview_title = QStringLiteral("Ketrun Preview");

QString sample(const QString& name)
{
    return QStringLiteral(KETRUN_VCARVE_SAMPLE "/") + name;
}

QRect free_area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Why `window`'s frame is not on the screen's free area; empty when it is.
QString off_screen(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    if (free_area().contains(frame))
        return {};
    QString said;
    QDebug(&said) << window.windowTitle() << "frame" << frame << "outside" << free_area();
    return said;
}

// Why a label shows less than its whole text; empty when it shows it all.
QString cut_text(const QLabel& label)
{
    const bool cut = label.wordWrap() ? label.height() < label.heightForWidth(label.width())
                                      : label.width() < label.minimumSizeHint().width();
    if (!cut)
        return {};
    QString said;
    QDebug(&said) << "label" << label.objectName() << label.text() << "is" << label.size();
    return said;
}

// Why a widget of `window` lies partly outside the part of the window that
// shows it (the summary's viewport for the summary, else the window) in
// width; empty when none does. Scrolling down is allowed, across is not.
QString outside(const QWidget& widget, const QWidget& shown_in)
{
    const QRect at(widget.mapTo(shown_in.window(), QPoint()), widget.size());
    const QRect room(shown_in.mapTo(shown_in.window(), QPoint()), shown_in.size());
    if (at.left() >= room.left() && at.right() <= room.right())
        return {};
    QString said;
    QDebug(&said) << widget.metaObject()->className() << widget.objectName() << at << "outside" << room;
    return said;
}

struct Place {
    QRect frame;
    QList<QRect> areas;
    QRect fallback;
};

}  // namespace

Q_DECLARE_METATYPE(Place)

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void main_window_keeps_its_size_and_fits();
    void preview_of_the_joined_job_fits_and_shows_every_text();
    void smaller_preview_wraps_and_scrolls_instead_of_cutting();
    void dialogs_and_small_windows_fit();
    void preview_opens_where_it_was_left();
    void place_off_the_screens_comes_back_data();
    void place_off_the_screens_comes_back();

private:
    ketrun::preview::PreviewWindow* open_preview();
    void check_preview_texts(const ketrun::preview::PreviewWindow& preview);

    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void WindowFitTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    for (const QString name : {"text.ngc", "text_v_clean.ngc", "text_clean.ngc"})
        QVERIFY2(write_bytes(folder_->file(name), read_bytes(sample(name))), qPrintable(sample(name)));
    window_ = ketrun::start_up({folder_->file("text.ngc")});
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    menu_entry(*window_, "File", "Find Clean-up Files")->trigger();
    QCOMPARE(child<QLabel>(*window_, "clean_file")->text(), ketrun::shown_path(folder_->file("text_clean.ngc")));
}

void WindowFitTest::cleanup()
{
    for (QWidget* window : windows_titled(preview_title))
        window->close();
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

// The joined job's preview, read.
ketrun::preview::PreviewWindow* WindowFitTest::open_preview()
{
    menu_entry(*window_, "Start", "Preview Job...")->trigger();
    auto* preview = window_->findChild<ketrun::preview::PreviewWindow*>();
    if (!preview || !QTest::qWaitForWindowExposed(preview))
        return nullptr;
    if (!QTest::qWaitFor([preview] { return preview->loaded() != nullptr; }, 20000))
        return nullptr;
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);  // the wrapped figures take their heights
    return preview;
}

void WindowFitTest::check_preview_texts(const ketrun::preview::PreviewWindow& preview)
{
    QVERIFY2(off_screen(preview).isEmpty(), qPrintable(off_screen(preview)));
    const auto* summary = child<QScrollArea>(preview, "summary_scroll");
    QVERIFY(summary->horizontalScrollBar()->maximum() == 0 || !summary->horizontalScrollBar()->isVisible());
    for (const QLabel* label : summary->widget()->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        QVERIFY2(outside(*label, *summary->viewport()).isEmpty(), qPrintable(outside(*label, *summary->viewport())));
        QVERIFY2(cut_text(*label).isEmpty(), qPrintable(cut_text(*label)));
    }
    const auto* legend = child<QWidget>(preview, "legend");
    QVERIFY(legend->isVisible());
    for (const QAbstractButton* entry : legend->findChildren<QAbstractButton*>()) {
        QVERIFY2(outside(*entry, *legend).isEmpty(), qPrintable(outside(*entry, *legend)));
        QVERIFY2(entry->width() >= entry->sizeHint().width(), qPrintable(entry->text()));
        const QRect in_legend(entry->mapTo(legend, QPoint()), entry->size());
        QVERIFY2(legend->rect().contains(in_legend), qPrintable(entry->text()));
    }
    const QWidget* canvas = child<QWidget>(preview, "canvas");
    QVERIFY2(canvas->width() >= 200 && canvas->height() >= 150, "the drawing keeps room");
}

void WindowFitTest::main_window_keeps_its_size_and_fits()
{
    SKIP_TEXT_WIDTHS_UNDER_WINE();
    QCOMPARE(window_->size(), QSize(1250, 540));
    QVERIFY2(off_screen(*window_).isEmpty(), qPrintable(off_screen(*window_)));
    // At its smallest, every row is still there without scrolling.
    QVERIFY(window_->minimumSizeHint().width() <= free_area().width());
    QVERIFY(window_->minimumSizeHint().height() <= free_area().height());
}

void WindowFitTest::preview_of_the_joined_job_fits_and_shows_every_text()
{
    SKIP_TEXT_WIDTHS_UNDER_WINE();
    ketrun::preview::PreviewWindow* preview = open_preview();
    QVERIFY(preview);
    QVERIFY(child<QLabel>(*preview, "stop_warning")->isVisible());  // the job's M2 before V-CLEAN: the longest text
    check_preview_texts(*preview);
    // The legend keeps its one row (the summary's figures wrap first).
    const auto* legend = child<QWidget>(*preview, "legend");
    QCOMPARE(legend->height(), legend->sizeHint().height());
    QVERIFY(preview->minimumSizeHint().width() < free_area().width() / 2);
    QVERIFY(preview->minimumSizeHint().height() < free_area().height() / 2);
}

void WindowFitTest::smaller_preview_wraps_and_scrolls_instead_of_cutting()
{
    SKIP_TEXT_WIDTHS_UNDER_WINE();
    ketrun::preview::PreviewWindow* preview = open_preview();
    QVERIFY(preview);
    const QWidget* legend = child<QWidget>(*preview, "legend");
    const int one_row = legend->height();
    preview->resize(720, 440);
    QTRY_COMPARE(preview->size(), QSize(720, 440));
    QTest::qWait(50);
    QVERIFY2(legend->height() > one_row, "the legend wraps onto more rows");
    QVERIFY(child<QScrollArea>(*preview, "summary_scroll")->verticalScrollBar()->maximum() > 0);
    check_preview_texts(*preview);
}

void WindowFitTest::dialogs_and_small_windows_fit()
{
    SKIP_TEXT_WIDTHS_UNDER_WINE();
    ketrun::MachineProfileDialog profile(nullptr, {}, window_.get());
    profile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&profile));
    QVERIFY2(off_screen(profile).isEmpty(), qPrintable(off_screen(profile)));
    profile.reject();

    ketrun::preview::ToolDialog tool(QStringLiteral("V-CLEAN"), {}, window_.get());
    tool.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    QVERIFY2(off_screen(tool).isEmpty(), qPrintable(off_screen(tool)));
    tool.reject();

    // An error naming a long path wraps between words instead of running off the screen.
    const QString path = QString("/") + QStringList(QList<QString>(12, "F-Engrave jobs")).join('/') + "/text.gcode";
    QWidget* error = ketrun::popup("Could not write " + path + ": Permission denied with some more words to wrap");
    for (QWidget* window : {error, ketrun::Directions(), ketrun::About()}) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(off_screen(*window).isEmpty(), qPrintable(off_screen(*window)));
        const auto* text = window->findChild<QLabel*>();
        QVERIFY2(cut_text(*text).isEmpty(), qPrintable(cut_text(*text)));
        QVERIFY(window->rect().contains(QRect(text->pos(), text->size())));
        window->close();
    }
}

// Closed, it keeps its place in Ketrun.ini's Window section alone; opened
// again, it comes back there; a place off the screen comes back onto it.
void WindowFitTest::preview_opens_where_it_was_left()
{
    SKIP_TEXT_WIDTHS_UNDER_WINE();  // there the preview's texts make it wider than the test's screen
    const QByteArray ini_before = read_bytes("Ketrun.ini");
    ketrun::preview::PreviewWindow* preview = open_preview();
    QVERIFY(preview);
    const QRect left_at(free_area().topLeft() + QPoint(40, 30), QSize(700, 480));
    preview->setGeometry(left_at);
    QTRY_COMPARE(preview->geometry(), left_at);
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::optional<ketrun::WindowPlace> kept = ketrun::read_window_place("preview");
    QVERIFY(kept);
    QCOMPARE(QSize(kept->width, kept->height), left_at.size());
    const QByteArray ini_after = read_bytes("Ketrun.ini");
    QVERIFY2(ini_after.startsWith(ini_before), "the other sections stay byte for byte");
    QVERIFY(ini_after.mid(ini_before.size()).startsWith(native("[Window]\n")));

    preview = open_preview();
    QVERIFY(preview);
    QCOMPARE(preview->size(), left_at.size());
    // The place within the frame's width: a window not yet shown is placed
    // by its frame, which the platform may lay around it once it shows.
    const QPoint moved = preview->geometry().topLeft() - left_at.topLeft();
    const QMargins frame = ketrun::frame_margins(*preview);
    QVERIFY2(std::abs(moved.x()) <= frame.left() && std::abs(moved.y()) <= frame.top(),
             qPrintable(QStringLiteral("moved by %1, %2").arg(moved.x()).arg(moved.y())));
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Left on a monitor to the right that is gone.
    QVERIFY(ketrun::store_window_place("preview", {free_area().right() + 400, 200, 900, 600}));
    preview = open_preview();
    QVERIFY(preview);
    QVERIFY2(off_screen(*preview).isEmpty(), qPrintable(off_screen(*preview)));
    QCOMPARE(preview->size(), QSize(900, 600));
}

void WindowFitTest::place_off_the_screens_comes_back_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QRect>("expected");
    const QRect laptop(0, 0, 1280, 680);        // 1280 x 720 less a task bar
    const QRect monitor(1280, -200, 1920, 1040);  // beside it, higher up
    QTest::newRow("on the screen: stays") << Place{{100, 50, 800, 600}, {laptop}, laptop} << QRect(100, 50, 800, 600);
    QTest::newRow("past the right edge: moved in")
        << Place{{900, 50, 800, 600}, {laptop}, laptop} << QRect(480, 50, 800, 600);
    QTest::newRow("above the top: moved down") << Place{{100, -40, 800, 600}, {laptop}, laptop} << QRect(100, 0, 800, 600);
    QTest::newRow("larger than the screen: shrunk")
        << Place{{-10, -10, 1600, 900}, {laptop}, laptop} << QRect(0, 0, 1280, 680);
    QTest::newRow("on a monitor that is gone: centred on the fallback")
        << Place{{2000, 100, 800, 600}, {laptop}, laptop} << QRect(240, 40, 800, 600);
    QTest::newRow("across two screens: onto the one with most of it")
        << Place{{1000, 0, 800, 600}, {laptop, monitor}, laptop} << QRect(1280, 0, 800, 600);
    QTest::newRow("on the second screen: stays")
        << Place{{1500, -150, 800, 600}, {laptop, monitor}, laptop} << QRect(1500, -150, 800, 600);
}

void WindowFitTest::place_off_the_screens_comes_back()
{
    QFETCH(Place, place);
    QFETCH(QRect, expected);
    QCOMPARE(ketrun::placed_on_screens(place.frame, place.areas, place.fallback), expected);
}

// The screen the test runs on, before the application starts: "--screen
// WIDTHxHEIGHT@SCALE" picks it (1920x1080@1.5 without it). The offscreen
// platform takes it from a file, the scale from QT_SCALE_FACTOR.
int main(int argc, char** argv)
{
    QString screen = QStringLiteral("1920x1080@1.5");
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc)
            screen = QString::fromLatin1(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    const QStringList parts = screen.split(QRegularExpression("[x@]"));
    if (parts.size() != 3)
        qFatal("--screen takes WIDTHxHEIGHT@SCALE, not %s", qPrintable(screen));
    // In the working folder by a name without a drive's colon, which the
    // platform's arguments can't hold; read once as the application starts.
    const QString config = QStringLiteral("tst_window_fit_screen_%1.json").arg(QCoreApplication::applicationPid());
    write_bytes(config, QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                            .arg(parts[0], parts[1])
                            .toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLatin1());
    qputenv("QT_SCALE_FACTOR", parts[2].toLatin1());
    int count = static_cast<int>(args.size());
    QApplication app(count, args.data());
    QFile::remove(config);
    std::printf("Screen %s: %d x %d logical pixels\n", qPrintable(screen), free_area().width(), free_area().height());
    WindowFitTest test;
    return QTest::qExec(&test, count, args.data());
}

#include "tst_window_fit.moc"
