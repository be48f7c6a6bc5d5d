/*
 * Drives a ToolTip through hovers, timers, option changes and lost activation, and checks the
 * window it shows through current_window(). Tests that need a live window build a Host, wait for
 * it to become active and hang the tooltip on its button. Most then send Enter and Leave straight
 * to the button, so the result can be checked on the next line, while one test moves the mouse and
 * has to poll. A QPointer on the tooltip's window tells a destroyed window from one that is merely
 * hidden. Stack objects rely on their order: the tooltip is declared after its control, so it is
 * destroyed first.
 */
#include "widgets/ToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
// These macros come after the Qt headers on purpose: defined earlier, `close` would also rename
// members such as QWidget::close in them.
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

// Lets the _data functions store these types in table columns and QFETCH take them out again. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ToolTip::Font)
Q_DECLARE_METATYPE(ToolTip::Options)

namespace {

// A push button that counts the hover events it gets itself.
class HoverButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Tests compare these with exactly 1, so an event that is swallowed on its way to the button,
    // or delivered twice, shows up.
    int enters = 0;
    int leaves = 0;

protected:
    void enterEvent(QEnterEvent* event) override
    {
        ++enters;
        // Passing the event on keeps the button's normal hover handling; the counting is an
        // addition to it.
        QPushButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        ++leaves;
        QPushButton::leaveEvent(event);
    }
};

// A shown top-level window with the control the tooltip belongs to.
struct Host {
    // Must stay above `control`, whose initialiser takes its address as parent. As the parent, the
    // window also deletes the button.
    QWidget window;
    HoverButton* control = new HoverButton(QStringLiteral("Control"), &window);
    bool active = false;  // a hover shows a tooltip only in the active window

    explicit Host(QPoint at = {100, 100})
    {
        window.setGeometry(QRect(at, QSize(200, 100)));
        control->setGeometry(20, 30, 120, 40);
        window.show();
        window.activateWindow();
        // Activation arrives through the event loop, so it is waited for. The outcome is stored
        // because a QVERIFY here would leave just the constructor and let the test run on; tests
        // that depend on it check `active` themselves.
        active = QTest::qWaitForWindowActive(&window);
    }
};

// What Qt does when the application loses or regains the activation (null:
// another application took over); the offscreen platform never does it itself.
bool set_application_active(QWidget* window)
{
    // Newer Qt 6 releases mark setActiveWindow as deprecated. The warning is silenced for this one
    // call and comes back at the pop.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
    return QApplication::activeWindow() == window;
}

// Takes the activation away from the windows shown so far: `other`, another
// top-level window of the program, opens and becomes the active one (as the
// preview does), or with no window the application itself loses it.
bool activate_elsewhere(QWidget* other)
{
    if (!other)
        return set_application_active(nullptr);
    other->setGeometry(400, 100, 200, 100);  // away from the control and the pointer: no Leave comes
    other->show();
    other->activateWindow();
    return QTest::qWaitForWindowActive(other);
}

// Rows shared by the two activation tests, whose _data slots both forward here.
void activation_data()
{
    QTest::addColumn<bool>("anotherWindow");
    QTest::newRow("another window of the program activates") << true;
    QTest::newRow("the application loses activation") << false;
}

// Delivers the Enter synchronously and without moving the pointer: when this returns, the
// control's handlers have run and a test may look at the tooltip at once.
void enter(QWidget* control)
{
    const QPointF inside(5, 5);
    QEnterEvent event(inside, inside, control->mapToGlobal(inside));
    QApplication::sendEvent(control, &event);
}

// Counterpart of enter(), equally synchronous.
void leave(QWidget* control)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(control, &event);
}

// Null when no tooltip window is up, so callers check the result before using the label.
QLabel* label_of(const ToolTip& tip)
{
    return tip.current_window() ? tip.current_window()->findChild<QLabel*>() : nullptr;
}

// Sends whatever is written to standard output into a temporary file while it lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        file_.open();
        // Text still in the stdio buffer would otherwise be flushed later, into the file, and
        // count as captured.
        std::fflush(stdout);
        saved_ = dup(1);
        dup2(file_.handle(), 1);
    }
    ~StdoutCapture() { restore(); }
    // Ends the capture before reading, so stdout is back for the test's own messages. The rewind
    // is needed because the duplicated descriptor shares its file position with file_, which
    // therefore stands behind the last byte written. A second call returns the same text.
    QString text()
    {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        // Flushing has to come before dup2, while descriptor 1 still leads to the file; the other
        // way round the buffered text would reach the real output.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        // Marks the capture as ended, which makes the destructor's call after text() do nothing.
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, or once if there
// is none, with init() before and cleanup() after every run.
class tst_ToolTip : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void placement_data();
    void placement();
    void showsOnEnterAndHidesOnLeave();
    void placesTooltipBesideControl_data();
    void placesTooltipBesideControl();
    void labelFont_data();
    void labelFont();
    void labelColoursAndPadding();
    void hidesAfterTime();
    void staysUntilLeaveWithoutTime_data();
    void staysUntilLeaveWithoutTime();
    void earlierTimerHidesLaterTooltip();
    void unusableLookDestroysWindow_data();
    void unusableLookDestroysWindow();
    void configChangesOnlyGivenOptions_data();
    void configChangesOnlyGivenOptions();
    void diesWithControl();
    void hidesWhenWindowDeactivates_data() { activation_data(); }
    void hidesWhenWindowDeactivates();
    void inactiveWindowShowsNoTooltip_data() { activation_data(); }
    void inactiveWindowShowsNoTooltip();
};

void tst_ToolTip::init()
{
    // Windows shown under the pointer get hover events of their own: keep it away.
    QCursor::setPos(0, 0);
}

void tst_ToolTip::cleanup()
{
    // No top-level window may outlive its test, tooltips included. Polling runs the event loop, so
    // windows whose deletion is still queued get the time to go.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ToolTip::placement_data()
{
    // The normal place is 5 pixels right of the control and directly below it: x = 100 + 80 + 5 =
    // 185, y = 100 + 30 = 130.
    QTest::addColumn<QRect>("control");
    QTest::addColumn<QSize>("tooltip");
    QTest::addColumn<QPoint>("expected");

    // On a 1400 x 800 screen, with a 120 x 20 tooltip and 80 x 30 controls.
    QTest::newRow("room everywhere") << QRect(100, 100, 80, 30) << QSize(120, 20) << QPoint(185, 130);
    // Here the tooltip ends at 760 + 20 = 780, the last value that fits: the limit lies 20 pixels
    // above the screen's 800. One pixel lower gives 781, and the next row expects the place above
    // the control, 731 - 20 = 711.
    QTest::newRow("just room below") << QRect(100, 730, 80, 30) << QSize(120, 20) << QPoint(185, 760);
    QTest::newRow("near bottom edge") << QRect(100, 731, 80, 30) << QSize(120, 20) << QPoint(185, 711);
    // To the right the full width counts: 1195 + 80 + 5 + 120 = 1400 still fits. With 1196 it
    // would be 1401, so the next row expects the left side, 1196 - 5 - 120 = 1071.
    QTest::newRow("just room right") << QRect(1195, 100, 80, 30) << QSize(120, 20) << QPoint(1280, 130);
    QTest::newRow("near right edge") << QRect(1196, 100, 80, 30) << QSize(120, 20) << QPoint(1071, 130);
    // Both directions flip independently: x = 1250 - 5 - 120 = 1125 and y = 740 - 20 = 720.
    QTest::newRow("near both edges") << QRect(1250, 740, 80, 30) << QSize(120, 20) << QPoint(1125, 720);
}

void tst_ToolTip::placement()
{
    QFETCH(QRect, control);
    QFETCH(QSize, tooltip);
    QFETCH(QPoint, expected);
    // The position is computed from plain sizes, so the edge cases need neither a window nor a
    // screen of that size.
    QCOMPARE(tooltip_position(control, tooltip, QSize(1400, 800)), expected);
}

void tst_ToolTip::showsOnEnterAndHidesOnLeave()
{
    Host host;
    ToolTip tip(host.control, QStringLiteral("Hello"), 0);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QVERIFY(host.active);

    // A real pointer move, handled through the event loop, hence the polling checks after it. With
    // no position given it goes to the centre of the control.
    QTest::mouseMove(host.control);
    QTRY_VERIFY(tip.current_window());
    QWidget* window = tip.current_window();
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    // The control is the parent although the tooltip is a window of its own; its ownership follows
    // from that.
    QCOMPARE(window->parentWidget(), host.control);
    QCOMPARE(window->windowType(), Qt::ToolTip);
    QCOMPARE(label_of(tip)->text(), QStringLiteral("Hello"));

    // This point is still inside the 200 x 100 window but outside the control, which covers x 20
    // to 139 and y 30 to 69.
    QTest::mouseMove(&host.window, QPoint(190, 90));
    QTRY_VERIFY(!tip.current_window());
    // The control still sees both events, so it keeps its own hover look.
    QCOMPARE(host.control->enters, 1);
    QCOMPARE(host.control->leaves, 1);
}

void tst_ToolTip::placesTooltipBesideControl_data()
{
    QTest::addColumn<bool>("nearBottomRight");
    QTest::newRow("room on the screen") << false;
    QTest::newRow("near the bottom right corner") << true;
}

void tst_ToolTip::placesTooltipBesideControl()
{
    QFETCH(bool, nearBottomRight);
    // In the corner case the control ends 10 pixels short of the right and bottom screen edges:
    // 150 - 20 - 120 = 10 and 80 - 30 - 40 = 10. No tooltip with this text fits there, so both
    // directions must flip.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The control sits at (20, 30) in its window and is 120 x 40.
    Host host(nearBottomRight ? QPoint(screen.width() - 150, screen.height() - 80) : QPoint(100, 100));
    QVERIFY(host.active);
    ToolTip tip(host.control, QStringLiteral("Where am I?"), 0);

    enter(host.control);
    QVERIFY(tip.current_window());
    const QRect placed = tip.current_window()->geometry();
    const QRect control(host.control->mapToGlobal(QPoint(0, 0)), host.control->size());
    if (nearBottomRight) {
        // QRect's right() and bottom() name the last pixel inside. So the tooltip touches the
        // control's top edge without a gap, and 6 to the left leaves 5 free pixels between them.
        QCOMPARE(placed.bottom(), control.top() - 1);
        QCOMPARE(placed.right(), control.left() - 6);
    } else {
        // With the control at (120, 130) and 120 x 40 in size, bottomRight() is (239, 169), so the
        // tooltip starts at (245, 170): the same 5-pixel gap as in placement().
        QCOMPARE(placed.topLeft(), control.bottomRight() + QPoint(6, 1));
    }
}

void tst_ToolTip::labelFont_data()
{
    QTest::addColumn<ToolTip::Font>("font");
    QTest::addColumn<QFont>("expected");

    QFont arial8(QStringLiteral("arial"));
    arial8.setPointSize(8);
    QTest::newRow("default") << ToolTip::Font{} << arial8;

    QFont boldItalic(QStringLiteral("courier"));
    boldItalic.setPointSize(12);
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    QTest::newRow("bold italic") << ToolTip::Font{"courier", "12", "bold italic"} << boldItalic;

    QFont lined(QStringLiteral("arial"));
    lined.setPointSize(10);
    lined.setUnderline(true);
    lined.setStrikeOut(true);
    QTest::newRow("underline overstrike") << ToolTip::Font{"arial", "10", "roman underline overstrike"} << lined;

    // A negative size counts pixels, a positive one points.
    QFont pixels(QStringLiteral("arial"));
    pixels.setPixelSize(14);
    QTest::newRow("negative size in pixels") << ToolTip::Font{"arial", "-14", "normal"} << pixels;
}

void tst_ToolTip::labelFont()
{
    QFETCH(ToolTip::Font, font);
    QFETCH(QFont, expected);
    Host host;
    ToolTip tip(host.control, QStringLiteral("Text"), 0, font);

    // Called directly, without a hover, so the test doesn't check host.active first.
    tip.Show();
    QVERIFY(label_of(tip));
    // The key is a text form of the requested font, so the comparison doesn't need these families
    // to be installed.
    QCOMPARE(label_of(tip)->font().key(), expected.key());
}

void tst_ToolTip::labelColoursAndPadding()
{
    Host host;
    const QColor fg(Qt::red);
    const QColor bg(0xFF, 0xFF, 0xE0);  // the default, lightyellow
    ToolTip tip(host.control, QStringLiteral("WWW"), 0, {"arial", "20", "bold"}, QStringLiteral("red"));

    tip.Show();
    QVERIFY(tip.current_window());
    const QImage image = tip.current_window()->grab().toImage();
    const int middle = image.height() / 2;
    QCOMPARE(image.pixelColor(3, middle), bg);  // inside the padding, past the 1-pixel border
    QVERIFY(image.pixelColor(0, middle) != bg);

    // Starting values that no column can have: if nothing matches, `last` stays at -1 and the
    // first check below reports it.
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // Exact matches leave out the blended pixels at the letters' edges; the large bold
            // text has enough solid ones.
            if (image.pixelColor(x, y) == fg) {
                first = std::min(first, x);
                last = x;
            }
        }
    }
    QVERIFY2(last >= 0, "no pixel in the text colour");
    // Column 0 is the border and 1 to 5 are padding, so text may begin at column 6.
    QVERIFY2(first >= 1 + 5, qPrintable(QStringLiteral("text starts at x = %1").arg(first)));
    // The same on the right: in an image 80 wide, column 79 is the border, 74 to 78 are padding
    // and 73 is the last one allowed.
    QVERIFY2(last <= image.width() - 1 - 1 - 5, qPrintable(QStringLiteral("text ends at x = %1").arg(last)));
}

void tst_ToolTip::hidesAfterTime()
{
    Host host;
    QVERIFY(host.active);
    ToolTip tip(host.control, QStringLiteral("Brief"), 50);

    enter(host.control);
    QVERIFY(tip.current_window());
    // No Leave is sent, so the 50 ms must close it.
    QTRY_VERIFY(!tip.current_window());
}

void tst_ToolTip::staysUntilLeaveWithoutTime_data()
{
    QTest::addColumn<int>("time");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
}

void tst_ToolTip::staysUntilLeaveWithoutTime()
{
    QFETCH(int, time);
    Host host;
    QVERIFY(host.active);
    ToolTip tip(host.control, QStringLiteral("Stays"), time);

    enter(host.control);
    QTest::qWait(200);
    QVERIFY(tip.current_window());
    leave(host.control);
    QVERIFY(!tip.current_window());
}

// Pins down that a Leave doesn't cancel a running timer: the one from the first showing goes on
// and closes the second, which has no time limit itself.
void tst_ToolTip::earlierTimerHidesLaterTooltip()
{
    Host host;
    QVERIFY(host.active);
    ToolTip tip(host.control, QStringLiteral("Again"), 200);

    enter(host.control);
    leave(host.control);
    tip.config({.time = 0});  // the second showing starts no timer of its own
    enter(host.control);
    const QPointer<QWidget> second = tip.current_window();
    QVERIFY(second);
    QTRY_VERIFY(second.isNull());
}

void tst_ToolTip::unusableLookDestroysWindow_data()
{
    QTest::addColumn<ToolTip::Options>("look");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown bg") << ToolTip::Options{.bg = "nosuchcolour"} << QStringLiteral("bg");
    QTest::newRow("unknown fg") << ToolTip::Options{.fg = "nosuchcolour"} << QStringLiteral("fg");
    QTest::newRow("font size not a number")
        << ToolTip::Options{.font = ToolTip::Font{"arial", "big", "normal"}} << QStringLiteral("big");
    QTest::newRow("unknown font style")
        << ToolTip::Options{.font = ToolTip::Font{"arial", "8", "heavy"}} << QStringLiteral("heavy");
}

void tst_ToolTip::unusableLookDestroysWindow()
{
    QFETCH(ToolTip::Options, look);
    QFETCH(QString, reason);
    Host host;
    QVERIFY(host.active);
    // The 50 ms matter further down: a timer started by the failed showing would fire within the
    // 150 ms wait.
    ToolTip tip(host.control, QStringLiteral("Oops"), 50);
    tip.config(look);

    StdoutCapture capture;
    enter(host.control);
    const QString trace = capture.text();
    QVERIFY(!tip.current_window());
    // The half-built window has to be gone at once, not just hidden under the control.
    QVERIFY(host.control->findChildren<QWidget*>().isEmpty());
    QVERIFY2(trace.contains(reason), qPrintable(trace));
    // One line break after trimming means a trace of at most two lines.
    QVERIFY2(trace.trimmed().count(u'\n') <= 1, qPrintable(trace));

    // No timer was started: a good tooltip shown now outlives the failed one's time.
    leave(host.control);
    tip.config({.time = 0, .font = ToolTip::Font{}, .fg = "black", .bg = "lightyellow"});
    enter(host.control);
    const QPointer<QWidget> good = tip.current_window();
    QTest::qWait(150);
    QVERIFY(good);

    // The control must still work after the failure, so a click has to reach it.
    const QSignalSpy clicked(host.control, &QPushButton::clicked);
    QTest::mouseClick(host.control, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_ToolTip::configChangesOnlyGivenOptions_data()
{
    QTest::addColumn<ToolTip::Options>("options");

    QTest::newRow("no option") << ToolTip::Options{};
    QTest::newRow("text") << ToolTip::Options{.text = "after"};
    // A given 0 has to replace the 700; it must not be taken for an option left out.
    QTest::newRow("time") << ToolTip::Options{.time = 0};
    QTest::newRow("font") << ToolTip::Options{.font = ToolTip::Font{"times", "14", "italic"}};
    QTest::newRow("fg") << ToolTip::Options{.fg = "green"};
    QTest::newRow("bg") << ToolTip::Options{.bg = "pink"};
    QTest::newRow("all") << ToolTip::Options{"after", 5, ToolTip::Font{"times", "14", "italic"}, "green", "pink"};
}

void tst_ToolTip::configChangesOnlyGivenOptions()
{
    QFETCH(ToolTip::Options, options);
    QWidget control;
    // None of these are the defaults, so an option reset to its default shows.
    const ToolTip::Font font{"courier", "10", "bold"};
    ToolTip tip(&control, QStringLiteral("before"), 700, font, QStringLiteral("blue"), QStringLiteral("white"));

    tip.config(options);
    // An option left out is an empty optional, so value_or yields the new value where one was
    // given and the constructor's value elsewhere.
    QCOMPARE(tip.text(), options.text.value_or(QStringLiteral("before")));
    QCOMPARE(tip.time(), options.time.value_or(700));
    QVERIFY(tip.font() == options.font.value_or(font));
    QCOMPARE(tip.fg(), options.fg.value_or(QStringLiteral("blue")));
    QCOMPARE(tip.bg(), options.bg.value_or(QStringLiteral("white")));
}

void tst_ToolTip::diesWithControl()
{
    Host host;
    // On the heap because the control deletes it; a tooltip on the stack would be destroyed twice
    // here.
    QPointer<ToolTip> tip = new ToolTip(host.control, QStringLiteral("Bye"), 0);
    tip->Show();
    const QPointer<QWidget> window = tip->current_window();
    QVERIFY(window);

    delete host.control;
    host.control = nullptr;
    // Checked with no event loop in between, so both deletions must happen directly within the
    // control's.
    QVERIFY(tip.isNull());
    QVERIFY(window.isNull());
}

// A window opened over the control sends it no Leave: the tooltip must go with
// the activation and stay away until the control is hovered again.
void tst_ToolTip::hidesWhenWindowDeactivates()
{
    QFETCH(bool, anotherWindow);
    Host host;
    QVERIFY(host.active);
    ToolTip tip(host.control, QStringLiteral("Click here"), 0);
    enter(host.control);
    const QPointer<QWidget> shown = tip.current_window();
    QVERIFY(shown);

    QWidget other;
    QVERIFY(activate_elsewhere(anotherWindow ? &other : nullptr));
    QVERIFY(shown.isNull());

    if (anotherWindow) {
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
    } else {
        QVERIFY(set_application_active(&host.window));
    }
    // Gives a tooltip that wrongly comes back with the activation time to appear.
    QTest::qWait(50);
    QVERIFY(!tip.current_window());
    leave(host.control);
    enter(host.control);
    QVERIFY(tip.current_window());
}

void tst_ToolTip::inactiveWindowShowsNoTooltip()
{
    QFETCH(bool, anotherWindow);
    Host host;
    QVERIFY(host.active);
    ToolTip tip(host.control, QStringLiteral("Click here"), 0);
    QWidget other;
    // Activation is lost before the hover here, so the Enter itself has to be ignored by the
    // tooltip.
    QVERIFY(activate_elsewhere(anotherWindow ? &other : nullptr));

    enter(host.control);
    QVERIFY(!tip.current_window());
    QVERIFY(host.control->findChildren<QWidget*>().isEmpty());
    QCOMPARE(host.control->enters, 1);  // the control still sees the hover
}

// Creates the QApplication that widgets need. The .moc include below belongs to it, as the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_ToolTip)
#include "tst_tooltip.moc"
