// The "Error!" window: its looks, that it doesn't block the main window, and
// that "OK" closes it alone.
#include "window_test_support.h"

#include "app/main_window/error_window.h"
#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

using namespace test_support;

class ErrorWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shows_the_message_above_ok();
    void leaves_the_main_window_usable_and_ok_closes_it();
    void failing_command_is_reported_and_the_rest_runs();

private:
    std::unique_ptr<WorkingFolder> folder_;
};

void ErrorWindowTest::init()
{
    // Each test function gets a folder of its own, made before any window opens.
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
}

// The test functions close their own windows, so a name in the returned list means one of them
// left a window behind.
void ErrorWindowTest::cleanup()
{
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void ErrorWindowTest::shows_the_message_above_ok()
{
    QPointer<QWidget> window = ketrun::popup(QStringLiteral("No MAIN file selected."));
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QCOMPARE(window->windowTitle(), QStringLiteral("Error!"));
    QCOMPARE(window->size(), QSize(350, 100));
    auto* message = window->findChild<QLabel*>();
    QCOMPARE(message->text(), QStringLiteral("No MAIN file selected."));
    QCOMPARE(message->geometry().top(), 10);
    QCOMPARE(message->width(), window->width());
    auto* ok = window->findChild<QPushButton*>();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // bottom() is the last pixel row inside the label, so + 1 gives the first row below it and +
    // 10 the gap. A label with top 10 and height 20 has bottom 29, which puts the button at 40.
    QCOMPARE(ok->geometry().top(), message->geometry().bottom() + 1 + 10);
    // The button is at least nine zeros wide in its own font, yet under half the window, that is
    // below 175 of 350 pixels.
    QVERIFY(ok->width() >= 9 * ok->fontMetrics().horizontalAdvance(u'0'));
    QVERIFY(ok->width() < window->width() / 2);
    window->close();
}

void ErrorWindowTest::leaves_the_main_window_usable_and_ok_closes_it()
{
    const auto main_window = ketrun::start_up();
    QPointer<QWidget> first = ketrun::popup(QStringLiteral("first"));
    QPointer<QWidget> second = ketrun::popup(QStringLiteral("second"));

    QVERIFY(!first->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(main_window->isEnabled());

    first->findChild<QPushButton*>()->click();
    // A QPointer turns null only when its widget is destroyed, so hiding the window would not
    // pass. QTRY_VERIFY keeps processing events while it waits, which lets a deferred deletion
    // happen.
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->isVisible());
    QVERIFY(main_window->isVisible());
    second->close();
}

void ErrorWindowTest::failing_command_is_reported_and_the_rest_runs()
{
    bool went_on = false;
    // run_command() has to catch the exception itself: if it escaped, the next command would not
    // run and went_on would stay false. The text of what() must reach the error window unchanged.
    ketrun::run_command([] { throw std::runtime_error("Could not write /jobs/sign.gcode: No space left on device"); });
    ketrun::run_command([&] { went_on = true; });

    QVERIFY(went_on);
    const QWidgetList errors = windows_titled("Error!");
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0]->findChild<QLabel*>()->text(),
             QStringLiteral("Could not write /jobs/sign.gcode: No space left on device"));
    errors[0]->close();
}

QTEST_MAIN(ErrorWindowTest)
#include "tst_error_window.moc"
