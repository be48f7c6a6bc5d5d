// The main window as built: where each control sits, its looks, the menu bar,
// and the message list with its scroll bar.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace test_support;

// Builds the real window with ketrun::start_up in a fresh working folder for each test, and again
// for each data row, then compares it with the expected layout, looks, menus and message list.
// Widgets are reached in two ways, by grid cell through widget_at and by object name through
// child, and comparing the two pointers proves that the named control sits in that cell. A
// function ending in _data fills the table for the function named without that ending, which reads
// one row at a time through QFETCH. The tests share only the folder and the window, which init
// creates and cleanup destroys.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rows_of_the_grid_data();
    void rows_of_the_grid();
    void looks();
    void menus_data();
    void menus();
    void message_list_shows_each_entry_as_one_row();
    void message_list_follows_newest_entry_and_scroller();

private:
    QGridLayout* grid() const;
    QWidget* widget_at(int row, int column) const;

    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void MainWindowTest::init()
{
    // The folder must exist before start_up runs, and it outlives the window, which cleanup
    // destroys first.
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
    // Several tests read geometry (label positions, button widths, list rows), and that is settled
    // only once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void MainWindowTest::cleanup()
{
    window_.reset();
    folder_.reset();
    // This check comes last because QVERIFY2 returns on failure; by then both members are already
    // reset, so a failure here leaves nothing over for the next row.
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

QGridLayout* MainWindowTest::grid() const
{
    // Looked up on each call, so the grid always belongs to the window that init built for the
    // current row. The cast gives null for any other kind of layout.
    return qobject_cast<QGridLayout*>(window_->centralWidget()->layout());
}

QWidget* MainWindowTest::widget_at(int row, int column) const
{
    QLayoutItem* item = grid()->itemAtPosition(row, column);
    // An empty cell has no item, and a cell holding a spacer or nested layout has an item without
    // a widget. Both come out as null, which lets a test state "nothing here" by comparing with
    // nullptr.
    return item ? item->widget() : nullptr;
}

// Each row of the grid: the caption in column 0, then the control in column 1
// (by name and text) and the one in column 2 (by name).
void MainWindowTest::rows_of_the_grid_data()
{
    // The order of the columns is the order of the << values in each row below, and the types must
    // match those given to QFETCH.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QString>("middle_text");
    QTest::addColumn<QString>("right");

    const QString select = QStringLiteral("Select...");
    const QString change = QStringLiteral("Change...");
    QTest::newRow("MAIN") << 1 << "Click the button to select the MAIN gcode file:" << "first_file_button" << select
                          << "first_file";
    QTest::newRow("V-CLEAN") << 2 << "Click the button to select the V-CLEAN gcode file:" << "vclean_button"
                             << select << "vclean_file";
    QTest::newRow("CLEAN") << 3 << "Click the button to select the CLEAN gcode file:" << "clean_button" << select
                           << "clean_file";
    QTest::newRow("START") << 4 << "Click the button to select the START gcode file:" << "begin_file_button"
                           << select << "begin_file";
    QTest::newRow("END") << 5 << "Click the button to select the END gcode file:" << "end_file_button" << select
                         << "end_file";
    QTest::newRow("extension") << 6 << "The desired Gcode file extension is:" << "extension_button" << change
                               << "gyro";
    QTest::newRow("comment character") << 7 << "The desired comment character is:" << "commentchar_button"
                                       << change << "pizza";
    QTest::newRow("tool change") << 8 << "The tool change Gcode is:" << "toolchange_button" << change << "cod";
    // The empty last value means that column 2 of this row must hold no widget.
    QTest::newRow("check box") << 9 << "MESSAGES:" << "checkb" << "Concatonate Files" << QString();
    // No caption is given for rows 10 and 11 because their column 0 holds the message list and the
    // exit button, which looks() checks. The scroll bar has no text, so its empty middle text is
    // never compared.
    QTest::newRow("messages") << 10 << QString() << "scroller" << QString() << "instruction_frame";
    QTest::newRow("buttons") << 11 << QString() << "startb" << "Start..." << QString();
}

void MainWindowTest::rows_of_the_grid()
{
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(QString, middle);
    QFETCH(QString, middle_text);
    QFETCH(QString, right);

    if (!caption.isEmpty()) {
        auto* label = qobject_cast<QLabel*>(widget_at(row, 0));
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->font().pointSize(), 10);
        QVERIFY(label->geometry().left() <= 10);  // at the left edge of its cell
    }
    // Compares pointers, not names: the widget found by name must be the very one in this cell.
    QCOMPARE(widget_at(row, 1), child<QWidget>(*window_, middle));
    // QAbstractButton covers push buttons and the check box alike; for the scroll bar in row 10
    // the cast gives null and the text check is skipped.
    if (auto* button = qobject_cast<QAbstractButton*>(widget_at(row, 1)))
        QCOMPARE(button->text(), middle_text);
    QCOMPARE(widget_at(row, 2), right.isEmpty() ? nullptr : child<QWidget>(*window_, right));
}

void MainWindowTest::looks()
{
    // The colour name "lightgray" is #d3d3d3, while the constant Qt::lightGray is the darker
    // #c0c0c0, so the two can't be swapped.
    const QColor light_gray(u"lightgray");
    QCOMPARE(window_->palette().color(QPalette::Window), light_gray);
    QCOMPARE(child<QLabel>(*window_, "gyro")->palette().color(QPalette::Window), light_gray);
    QCOMPARE(child<QLabel>(*window_, "gyro")->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Item views paint their background with the Base role, so the list is checked there and not
    // under Window.
    QCOMPARE(child<QWidget>(*window_, "output")->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(widget_at(10, 0), child<QWidget>(*window_, "output"));
    QCOMPARE(widget_at(11, 0), child<QWidget>(*window_, "exit_button"));
    QVERIFY(!grid()->itemAtPosition(0, 1) && !grid()->itemAtPosition(0, 2));
    // Equal stretch on all twelve rows and three columns makes them share extra space evenly when
    // the window grows.
    for (int row = 0; row <= 11; ++row)
        QCOMPARE(grid()->rowStretch(row), 1);
    for (int column = 0; column <= 2; ++column)
        QCOMPARE(grid()->columnStretch(column), 1);

    const QFontMetrics metrics(child<QPushButton>(*window_, "first_file_button")->font());
    // Widths are measured in digits of the button's own font, so the limits hold for any font or
    // screen scale: with a digit 7 pixels wide, 9 digits ask for at least 63 pixels.
    const int digit = metrics.horizontalAdvance(u'0');
    QVERIFY(child<QPushButton>(*window_, "first_file_button")->width() >= 9 * digit);
    QVERIFY(child<QPushButton>(*window_, "exit_button")->width() >= 6 * digit);
    QVERIFY(child<QPushButton>(*window_, "startb")->width() >= 7 * digit);

    auto* frame = child<QFrame>(*window_, "instruction_frame");
    QCOMPARE(frame->frameWidth(), 5);
    QCOMPARE(frame->frameShadow(), QFrame::Sunken);
    QCOMPARE(child<QLabel>(*window_, "instruction1_label")->text(), QStringLiteral("1. Select the MAIN gcode file"));
    const QFont note = child<QLabel>(*window_, "instruction10_label")->font();
    QVERIFY(note.italic());
    QCOMPARE(note.pointSize(), 10);
    for (int line = 1; line <= 10; ++line) {
        auto* label = child<QLabel>(*window_, QString("instruction%1_label").arg(line));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
}

void MainWindowTest::menus_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");  // "-" is a separator

    QTest::newRow("File") << "File"
                          << QStringList{"Load User Settings", "Save Default Settings", "-", "Open MAIN...",
                                         "Open V-CLEAN...", "Open CLEAN...", "Open START...", "Open END...",
                                         "Find Clean-up Files", "-", "Exit"};
    QTest::newRow("Input") << "Input"
                           << QStringList{"File extension...", "Comment Character...", "Tool Change Code...",
                                          "Concatonate files...", "-", "Machine Profile..."};
    QTest::newRow("Start") << "Start" << QStringList{"Process Files...", "-", "Preview Job..."};
    QTest::newRow("Help") << "Help" << QStringList{"Directions...", "About..."};
}

void MainWindowTest::menus()
{
    QFETCH(QString, title);
    QFETCH(QStringList, entries);

    QStringList titles;
    QMenu* menu = nullptr;
    // Gathers all the titles while picking out the wanted menu, so every data row also checks the
    // whole menu bar and its order.
    for (QAction* action : window_->menuBar()->actions()) {
        titles << action->text();
        if (action->text() == title)
            menu = action->menu();
    }
    // The extra parentheses are needed: braces don't shield commas from the preprocessor, which
    // would otherwise split the list into several macro arguments.
    QCOMPARE(titles, (QStringList{"File", "Input", "Start", "Help"}));
    // Null if no title matched or the entry has no menu, so this must come before the first use of
    // menu.
    QVERIFY(menu);
    QVERIFY(menu->isTearOffEnabled());
    QStringList shown;
    for (QAction* action : menu->actions())
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(shown, entries);
}

void MainWindowTest::message_list_shows_each_entry_as_one_row()
{
    auto* list = child<ketrun::MessageList>(*window_, "output");
    window_->log("File updates started....\n");
    window_->log("No V-CLEAN file to process...");

    // One entry ends in a line break and the other doesn't. The entries keep it as logged, while
    // the item's text below has it removed.
    QCOMPARE(entries(*window_), (QStringList{"File updates started....\n", "No V-CLEAN file to process..."}));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("File updates started...."));
    // A line break left in the shown text could make the first row taller than the second.
    QCOMPARE(list->visualItemRect(list->item(0)).height(), list->visualItemRect(list->item(1)).height());
}

void MainWindowTest::message_list_follows_newest_entry_and_scroller()
{
    auto* list = child<ketrun::MessageList>(*window_, "output");
    auto* scroller = child<QScrollBar>(*window_, "scroller");
    // The list's own bar stays hidden; the separate "scroller" in the grid takes its place and
    // must mirror it.
    QVERIFY(!list->verticalScrollBar()->isVisible());
    QCOMPARE(scroller->maximum(), 0);  // nothing to scroll yet

    for (int entry = 1; entry <= 60; ++entry) {
        window_->log(QStringLiteral("entry %1\n").arg(entry).toStdString());
        // Checked after each entry, so one missed scroll can't be hidden by a later one.
        // QTRY_VERIFY keeps processing events while it waits, as the list may lay out the new row
        // only then.
        QTRY_VERIFY(list->visualItemRect(list->item(list->count() - 1)).bottom() <= list->viewport()->height());
    }
    // Proves that 60 entries overflow the list; otherwise value and maximum would both be 0 and
    // the next check would pass without any scrolling.
    QVERIFY(scroller->maximum() > 0);
    QCOMPARE(scroller->value(), scroller->maximum());

    // The link is tested in both directions: first the scroller moves the list, then the list's
    // bar moves the scroller.
    scroller->setValue(0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QVERIFY(list->visualItemRect(list->item(0)).top() >= 0);

    // setValue clamps to the bar's range, so reading back 5 also needs a maximum of at least 5.
    list->verticalScrollBar()->setValue(5);
    QCOMPARE(scroller->value(), 5);
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
