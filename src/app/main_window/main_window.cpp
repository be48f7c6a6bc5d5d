/*
 * Builds the widgets of the main window from three tables and connects them to the commands. The
 * constructor makes the grid first and passes it to one function per part; each creates its
 * widgets, stores them in members and places them in fixed rows: files in 1 to 5, settings in 6 to
 * 8, the check box in 9, messages and checklist in 10, the bottom buttons in 11. The tables hold
 * pointers to those members, so the same loops fill them here and the commands later find a row's
 * widgets by its key. Widgets placed in the grid belong to the central widget, so nothing here
 * deletes them.
 */
#include "app/main_window/main_window.h"

#include "app/machine/machine_profile_dialog.h"

#include "app/main_window/main_window_rows.h"
#include "app/main_window/message_list.h"
#include "app/main_window/widget_looks.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStatusBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace ketrun {

// The order matters: a slot's index is also its place in files_ and clear_actions_, its grid row
// less first_file_row, and the number by which snapshot() picks MAIN, V-CLEAN, CLEAN, START and
// END. The placeholder is compared as well as shown: a slot counts as unset while its display
// holds exactly this text.
const MainWindow::FileSlot MainWindow::file_slots[5] = {
    {"first_file", "MAIN", "Click the button to select the MAIN gcode file:", "first_file_button",
     "No MAIN file selected", "Open MAIN...", "Ctrl+O", "The MAIN Gcode file was selected\n",
     &MainWindow::first_file, &MainWindow::first_file_button, &MainWindow::instruction1_label},
    {"vclean_file", "V-CLEAN", "Click the button to select the V-CLEAN gcode file:", "vclean_button",
     "No V-CLEAN file selected", "Open V-CLEAN...", nullptr, "The VCLEAN file was selected\n",
     &MainWindow::vclean_file, &MainWindow::vclean_button, &MainWindow::instruction2_label},
    {"clean_file", "CLEAN", "Click the button to select the CLEAN gcode file:", "clean_button",
     "No CLEAN file selected", "Open CLEAN...", nullptr, "The CLEAN file was selected\n", &MainWindow::clean_file,
     &MainWindow::clean_button, &MainWindow::instruction3_label},
    {"begin_file", "START", "Click the button to select the START gcode file:", "begin_file_button",
     "No START file selected", "Open START...", nullptr, "The START file was selected\n", &MainWindow::begin_file,
     &MainWindow::begin_file_button, &MainWindow::instruction8_label},
    {"end_file", "END", "Click the button to select the END gcode file:", "end_file_button", "No END file selected",
     "Open END...", nullptr, "The END file was selected\n", &MainWindow::end_file, &MainWindow::end_file_button,
     &MainWindow::instruction9_label},
};

// The order must match the lists of values that are paired with these rows by index: extension,
// comment character, tool change. The key is also the name under which the value is saved.
const MainWindow::SettingRow MainWindow::setting_rows[3] = {
    {"extension", "file extension", "The desired Gcode file extension is:", "extension_button", "gyro",
     "File extension...", &MainWindow::gyro, &MainWindow::extension_button, &MainWindow::instruction4_label},
    {"commentchar", "comment character", "The desired comment character is:", "commentchar_button", "pizza",
     "Comment Character...", &MainWindow::pizza, &MainWindow::commentchar_button, &MainWindow::instruction5_label},
    {"toolchange", "tool change code", "The tool change Gcode is:", "toolchange_button", "cod",
     "Tool Change Code...", &MainWindow::cod, &MainWindow::toolchange_button, &MainWindow::instruction6_label},
};

// The position gives each label its object name, so the first entry becomes instruction1_label.
// The tenth is a note, not a step.
const MainWindow::ChecklistLine MainWindow::checklist_lines[10] = {
    {&MainWindow::instruction1_label, "1. Select the MAIN gcode file"},
    {&MainWindow::instruction2_label, "2. Select the VCLEAN gcode file"},
    {&MainWindow::instruction3_label, "3. Select the CLEAN gcode file"},
    {&MainWindow::instruction4_label, "4. Set the gcode file extension"},
    {&MainWindow::instruction5_label, "5. Set the comments character"},
    {&MainWindow::instruction6_label, "6. Set the gcode for the tool change"},
    {&MainWindow::instruction7_label, "7. Choose the concatenation option"},
    {&MainWindow::instruction8_label, "8. Choose the optional start file"},
    {&MainWindow::instruction9_label, "9. Choose the optional end file"},
    {&MainWindow::instruction10_label,
     "The items will go gray as you choose them this is just a reminder of what is selected."},
};

namespace {

QLabel* caption(const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    set_point_size(label, 10, bold);
    return label;
}

// A display shows a path or a value centred in its cell; a long path does not
// widen the window.
QLabel* display(const QString& name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    set_point_size(label, 10);
    return label;
}

// Keeps `bar` in step with the list's own scroll bar `view`, both ways.
void follow(QScrollBar* bar, QScrollBar* view)
{
    // The range is set before the value because a scroll bar clamps its value to its range: a bar
    // still at 0 to 0 would turn a value of 40 into 0.
    const auto take_range = [bar, view] {
        bar->setPageStep(view->pageStep());
        bar->setSingleStep(view->singleStep());
        bar->setRange(view->minimum(), view->maximum());
        bar->setValue(view->value());
    };
    // The signals report later changes only, so the present state is copied once by hand.
    take_range();
    QObject::connect(view, &QScrollBar::rangeChanged, bar, take_range);
    QObject::connect(view, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    // The two connections do not chase each other: setValue emits valueChanged only when the value
    // really changes, so the echo stops after one round.
    QObject::connect(bar, &QScrollBar::valueChanged, view, &QScrollBar::setValue);
}

}  // namespace

// The values of `defaults` are copied into the widgets and not referred to afterwards.
MainWindow::MainWindow(const Settings& defaults, QWidget* parent) : QMainWindow(parent)
{
    set_looks();
    QGridLayout* grid = create_grid();
    create_file_rows(grid);
    create_setting_rows(grid, defaults);
    create_check_box(grid, defaults.concatenate);
    create_message_list(grid);
    create_checklist(grid);
    create_bottom_buttons(grid);
    create_menus();
    setAcceptDrops(true);
}

// Made when a profile is first chosen: without one the window is as it always was.
void MainWindow::create_status_bar()
{
    // The status bar takes ownership of the label. set_machine() calls this only while
    // machine_label_ is null, so there is one label at most.
    machine_label_ = new QLabel;
    machine_label_->setObjectName(QStringLiteral("machine_label"));
    statusBar()->addPermanentWidget(machine_label_);
}

void MainWindow::set_looks()
{
    setObjectName(QStringLiteral("window"));
    setWindowTitle(QStringLiteral("Ketrun"));
    fit_to_screen(*this, QSize(1250, 540));  // smaller only on a screen without room for it
    // Child widgets without colours of their own inherit this palette.
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(u"lightgray"));
    look.setColor(QPalette::WindowText, Qt::black);
    setPalette(look);
}

// Columns 0 to 2 and rows 0 to 11 share extra space equally; row 0 stays empty.
QGridLayout* MainWindow::create_grid()
{
    auto* central = new QWidget;
    setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(10);
    for (int row = 0; row <= 11; ++row)
        grid->setRowStretch(row, 1);
    for (int column = 0; column <= 2; ++column)
        grid->setColumnStretch(column, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    return grid;
}

// The button fills its cell, growing with the row and column. It comes back unconnected; the
// caller stores it and connects its click.
QPushButton* MainWindow::add_button(QGridLayout* grid, int row, int column, const QString& name,
                                    const QString& text, int characters)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    set_width_in_characters(button, characters);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(button, row, column);
    return button;
}

// Each row: its caption (which names the button for screen readers), the
// "Select..." button and the display, whose context menu can clear the slot.
void MainWindow::create_file_rows(QGridLayout* grid)
{
    int row = first_file_row;
    for (const FileSlot& slot : file_slots) {
        const QString key = QString::fromLatin1(slot.key);
        QLabel* label = caption(QString::fromLatin1(slot.caption));
        grid->addWidget(label, row, 0, Qt::AlignLeft);
        this->*slot.button = add_button(grid, row, 1, QString::fromLatin1(slot.button_name),
                                       QStringLiteral("Select..."), 9);
        // The key is captured by value because the local is gone by the time of a click;
        // select_file() then looks the slot up again by that key.
        connect(this->*slot.button, &QPushButton::clicked, this, [this, key] { select_file(key); });
        label->setBuddy(this->*slot.button);
        this->*slot.display = display(key, QString::fromLatin1(slot.placeholder));
        grid->addWidget(this->*slot.display, row, 2);
        add_clear_action(slot);
        // The empty name marks the slot as unset. This comes once the row's button, display and
        // Clear action exist.
        show_file(slot, QString());
        ++row;
    }
}

// "Clear" in the context menu of the display, and of the button, where the
// keyboard reaches it (the menu key).
void MainWindow::add_clear_action(const FileSlot& slot)
{
    // One action serves both widgets and belongs to the window.
    auto* clear = new QAction(QStringLiteral("Clear"), this);
    connect(clear, &QAction::triggered, this, [this, key = QString::fromLatin1(slot.key)] { clear_file(key); });
    for (QWidget* widget : {static_cast<QWidget*>(this->*slot.display), static_cast<QWidget*>(this->*slot.button)}) {
        widget->addAction(clear);
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    // The index is the distance from the start of the table, 2 for CLEAN, so `slot` has to be a
    // reference into file_slots; a copy would give a meaningless index.
    clear_actions_[&slot - file_slots] = clear;
}

void MainWindow::create_setting_rows(QGridLayout* grid, const Settings& defaults)
{
    const std::string* values[] = {&defaults.extension, &defaults.commentchar, &defaults.toolchange};
    // Follows the file rows: first_file_row is 1 and five slots end in row 5. Another slot would
    // need this number, the 6 in the index below and the later row numbers moved.
    int row = 6;
    for (const SettingRow& setting : setting_rows) {
        const QString key = QString::fromLatin1(setting.key);
        QLabel* label = caption(QString::fromLatin1(setting.caption));
        grid->addWidget(label, row, 0, Qt::AlignLeft);
        this->*setting.button = add_button(grid, row, 1, QString::fromLatin1(setting.button_name),
                                          QStringLiteral("Change..."), 9);
        connect(this->*setting.button, &QPushButton::clicked, this, [this, key] { user_input(key); });
        label->setBuddy(this->*setting.button);
        this->*setting.display = display(QString::fromLatin1(setting.display_name), QString());
        grid->addWidget(this->*setting.display, row, 2);
        // Row 8, the tool change, reads values[2]. show_setting() only displays the value;
        // change_setting() would also save it and gray a checklist label, and those labels are not
        // made yet.
        show_setting(setting, QString::fromLocal8Bit(*values[row - 6]));
        ++row;
    }
}

// Row 9: the "MESSAGES:" caption above the message list, and the check box.
void MainWindow::create_check_box(QGridLayout* grid, bool concatenate)
{
    grid->addWidget(caption(QStringLiteral("MESSAGES:"), true), 9, 0, Qt::AlignLeft | Qt::AlignBottom);
    checkb = new QCheckBox(QStringLiteral("Concatonate Files"));
    checkb->setObjectName(QStringLiteral("checkb"));
    checkb->setChecked(concatenate);
    checkb->setAccessibleDescription(QStringLiteral("Join the files into one file"));
    checkb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // clicked, unlike toggled, is not emitted by setChecked(). Loading the user settings therefore
    // does not save the flag again, and toggle_check() has to call check_box() itself.
    connect(checkb, &QCheckBox::clicked, this, &MainWindow::check_box);
    grid->addWidget(checkb, 9, 1);
}

void MainWindow::create_message_list(QGridLayout* grid)
{
    output = new MessageList;
    output->setObjectName(QStringLiteral("output"));
    // The list's own bar is hidden but still holds the range and position; the separate bar in the
    // next column mirrors it.
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    output->setMinimumWidth(output->sizeHint().width());
    output->setAccessibleName(QStringLiteral("Messages"));
    grid->addWidget(output, 10, 0);
    scroller = new QScrollBar(Qt::Vertical);
    scroller->setObjectName(QStringLiteral("scroller"));
    scroller->setAccessibleName(QStringLiteral("Scroll the messages"));
    follow(scroller, output->verticalScrollBar());
    grid->addWidget(scroller, 10, 1);
}

void MainWindow::create_checklist(QGridLayout* grid)
{
    instruction_frame = new QFrame;
    instruction_frame->setObjectName(QStringLiteral("instruction_frame"));
    instruction_frame->setAccessibleName(QStringLiteral("Checklist"));
    instruction_frame->setFrameStyle(QFrame::Box | QFrame::Sunken);  // a groove 5 pixels wide
    // The box frame is two lines with a middle line between them: 2 + 1 + 2 = 5 pixels.
    instruction_frame->setLineWidth(2);
    instruction_frame->setMidLineWidth(1);
    auto* column = new QVBoxLayout(instruction_frame);
    column->setSpacing(2);
    column->setContentsMargins(8, 6, 8, 6);
    int number = 1;
    for (const ChecklistLine& line : checklist_lines) {
        // Creates the label and stores it in the member the entry points to; until this loop has
        // run, these members are null and cannot be grayed.
        this->*line.label = new QLabel(QString::fromLatin1(line.text));
        (this->*line.label)->setObjectName(QStringLiteral("instruction%1_label").arg(number++));
        column->addWidget(this->*line.label, 0, Qt::AlignLeft);
    }
    // Has to follow the loop, which creates this label.
    set_point_size(instruction10_label, 10, false, true);
    grid->addWidget(instruction_frame, 10, 2);
}

void MainWindow::create_bottom_buttons(QGridLayout* grid)
{
    exit_button = add_button(grid, 11, 0, QStringLiteral("exit_button"), QStringLiteral("Exit"), 6);
    // exit_program() also closes the other open windows, which closing this one alone would leave
    // up.
    connect(exit_button, &QPushButton::clicked, this, &MainWindow::exit_program);
    exit_button->setAccessibleDescription(QStringLiteral("Exit the application"));
    startb = add_button(grid, 11, 1, QStringLiteral("startb"), QStringLiteral("Start..."), 7);
    // The click reads the displays and the check box at that moment, so no choice has to be passed
    // along here.
    connect(startb, &QPushButton::clicked, this, &MainWindow::start_button);
    startb->setAccessibleDescription(QStringLiteral("Start processing the files"));
}

}  // namespace ketrun
