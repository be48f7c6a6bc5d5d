/*
 * Checks the two help windows, Directions and About, without a main window. One data-driven test
 * compares title, text, size and layout of each window; the other opens two at once and dismisses
 * them in turn. Both get their windows from open_window(), which picks the function to call by the
 * name in the data row, and find the button through dismiss_of(). The windows have no parent and
 * must be destroyed once closed, so cleanup() waits after each case until no top-level widget is
 * left; a window that outlives its test fails there.
 */
#include "app/main_window/help_windows.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// Every name but "About" opens the Directions window, so a misspelt name in a data row does not
// fail here.
QWidget* open_window(const QString& name)
{
    return name == u"About" ? ketrun::About() : ketrun::Directions();
}

// Returns the first push button found, which is enough as long as the window has just one.
QPushButton* dismiss_of(QWidget* window)
{
    return window->findChild<QPushButton*>();
}

}  // namespace

class tst_HelpWindows : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void showsTitleAndText_data();
    void showsTitleAndText();
    void dismissClosesOnlyItsOwnWindow_data();
    void dismissClosesOnlyItsOwnWindow();
};

void tst_HelpWindows::cleanup()
{
    // topLevelWidgets() also lists hidden windows, so closing is not enough: the window has to be
    // deleted. That may happen only when events are processed, hence the wait.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_HelpWindows::showsTitleAndText_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("Directions")
        << "Directions" << "Directions for Ketrun"
        << "First select a MAIN gcode file, this will be the file that you created using F-Engrave\n"
           "Then select a VCLEAN file, if you didn't create one in F-Engrave, don't select one\n"
           "Then select the CLEAN file, if you didn't create one don't select one\n"
           "Choose your file extension, your comment character, and your tool change gcode line.\n"
           " Check the box if you want to concatenate the files (one big file)\n"
           "Now select start and the files will be created very quickly\n"
           "\n"
           "Your changes will be saved in the ini file however, the defaults will remain the same unless you "
           "choose to overwrite them from the menu\n"
           "You can also load your last setting from the menu.";
    QTest::newRow("About")
        << "About" << "ABOUT Ketrun"
        << "This application will work with the output files from F-Engrave\n"
           "It will modify the Gcode file to change the comment character\n"
           "and change the file extension.\n"
           "It does not overwrite or delete files however, if you create a new file with the same\n"
           "name as an existing file it will destroy the existing one without warning.\n"
           "\n"
           "Version 2.1.1\n";
}

void tst_HelpWindows::showsTitleAndText()
{
    QFETCH(QString, window);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QWidget* shown = open_window(window);
    QVERIFY(shown->isVisible());
    QVERIFY(shown->isWindow());
    QVERIFY(!shown->parentWidget());
    QVERIFY(!shown->isModal());
    QCOMPARE(shown->windowTitle(), title);
    const auto* label = shown->findChild<QLabel*>();
    // Sized to its content; where the screen is narrower (this test's is 800
    // pixels wide), as wide as the screen with its lines wrapped.
    const QSize frame = shown->frameGeometry().size() - shown->size();
    // The frame is taken off because width() excludes it: the window and its frame together must
    // fit the screen.
    const int room = shown->screen()->availableGeometry().width() - frame.width();
    // size() gives the width of the longest line unwrapped, and 20 is the margin of 10 on both
    // sides. With a room of 800, a longest line of 790 needs 810 and must wrap, while one of 780
    // just fits.
    const bool wraps = label->fontMetrics().size(0, text).width() + 20 > room;
    QCOMPARE(label->wordWrap(), wraps);
    if (wraps)
        QVERIFY(shown->width() <= room && shown->width() > room - 20);  // the frame is guessed before it shows
    else
        QCOMPARE(shown->size(), shown->sizeHint());

    QCOMPARE(label->text(), text);
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    // The height of a wrapped label depends on the width it was given, so it is asked for at that
    // width; without wrapping, the size hint already has it.
    const int text_height = wraps ? label->heightForWidth(label->width()) : label->sizeHint().height();
    QCOMPARE(label->geometry(), QRect(10, 10, shown->width() - 20, text_height));

    const QPushButton* dismiss = dismiss_of(shown);
    QCOMPARE(dismiss->text(), QStringLiteral("Dismiss"));
    QCOMPARE(dismiss->size(), dismiss->sizeHint());
    // bottom() is the label's last pixel row, so the button starts 10 pixels below the label.
    QCOMPARE(dismiss->y(), label->geometry().bottom() + 1 + 10);
    shown->close();
}

void tst_HelpWindows::dismissClosesOnlyItsOwnWindow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Opening the same kind twice must give two separate windows, not bring the first one back.
    QTest::newRow("two About windows") << "About" << "About";
    QTest::newRow("Directions and About") << "Directions" << "About";
}

void tst_HelpWindows::dismissClosesOnlyItsOwnWindow()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QPointer<QWidget> one = open_window(first);
    const QPointer<QWidget> two = open_window(second);
    QVERIFY(one != two);
    QVERIFY(one->isVisible() && two->isVisible());

    QTest::mouseClick(dismiss_of(one), Qt::LeftButton);
    // Null means destroyed, not merely hidden. The second window is checked only after this, when
    // any effect on it would have shown.
    QTRY_VERIFY(one.isNull());
    QVERIFY(two->isVisible());

    QTest::mouseClick(dismiss_of(two), Qt::LeftButton);
    QTRY_VERIFY(two.isNull());
}

QTEST_MAIN(tst_HelpWindows)
#include "tst_help_windows.moc"
