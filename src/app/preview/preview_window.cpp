// The window's parts: the tool bar, the legend over the pages of the drawing
// side (reading, a message, the drawing), the summary beside them, the notice
// of a changed file above, the pointer's place below.
#include "app/preview/preview_window.h"

#include "app/preview/figures.h"
#include "app/preview/legend.h"
#include "app/preview/preview_canvas.h"
#include "app/preview/summary_panel.h"
#include "app/preview/path_text.h"
#include "widgets/shown_paths.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ketrun::preview {
namespace {

// The size it opens at on a screen with room: the legend on one row beside
// the summary, and the drawing in the room left.
constexpr QSize opening_size(1380, 760);
// Storing and restoring must use the same key, or the window wouldn't find the place it was closed
// at.
constexpr std::string_view place_key = "preview";

// The button is made without a parent; the layout gives it the page it belongs to, which then
// deletes it.
QPushButton* add_button(QBoxLayout* layout, const QString& text)
{
    auto* button = new QPushButton(text);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

}  // namespace

// The tool bar is made before the canvas that its actions work on. That holds because their
// lambdas read canvas_ only when an action is triggered, not when they are connected.
PreviewWindow::PreviewWindow(QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("preview"));
    setWindowTitle(QStringLiteral("Ketrun Preview"));
    create_status_bar();
    create_tool_bar();
    setCentralWidget(create_central());
    connect_loader();
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PreviewWindow::file_changed);
    restore_place(*this, place_key, opening_size);
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // Stored before the event is passed on, while the window is still open at the place to keep.
    store_place(*this, place_key);
    QMainWindow::closeEvent(event);
}

void PreviewWindow::create_status_bar()
{
    pointer_position_ = new QLabel;
    pointer_position_->setObjectName(QStringLiteral("pointer_position"));
    statusBar()->addPermanentWidget(pointer_position_);
}

// The notice above the drawing with the summary beside it, which scrolls
// when the window is too short for it.
QWidget* PreviewWindow::create_central()
{
    splitter_ = new QSplitter;
    splitter_->addWidget(create_drawing_side());
    summary_ = new SummaryPanel;
    summary_scroll_ = new QScrollArea;
    summary_scroll_->setObjectName(QStringLiteral("summary_scroll"));
    summary_scroll_->setWidget(summary_);
    // Lets the panel follow the width of its column; otherwise it would keep its own size inside
    // the scroll area, and widening the column wouldn't unwrap its figures.
    summary_scroll_->setWidgetResizable(true);
    summary_scroll_->setFrameShape(QFrame::NoFrame);
    splitter_->addWidget(summary_scroll_);
    // Room gained by a wider window goes to the drawing, and the summary keeps its width.
    splitter_->setStretchFactor(0, 1);
    // The splitter emits this when its handle is moved, not for setSizes, so the widening in
    // fit_summary_column doesn't count as the user's choice.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { column_set_by_user_ = true; });
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(create_notice());
    layout->addWidget(splitter_, 1);
    return central;
}

void PreviewWindow::create_tool_bar()
{
    QToolBar* tools = addToolBar(QStringLiteral("Preview"));
    tools->setObjectName(QStringLiteral("tools"));
    tools->setMovable(false);
    job_selector_ = new QComboBox;
    job_selector_->setObjectName(QStringLiteral("job_selector"));
    job_selector_->setToolTip(QStringLiteral("The file of the job to show"));
    // A widget in a tool bar is shown and hidden through its action, so the action is kept as well
    // as the box.
    job_selector_action_ = tools->addWidget(job_selector_);
    // activated comes only when the user picks an entry, so filling the box or setting its index
    // from code starts no reading.
    connect(job_selector_, &QComboBox::activated, this, &PreviewWindow::read);
    auto* views = new QActionGroup(this);
    add_view_action(views, QStringLiteral("Top"), View::top, Qt::Key_1);
    add_view_action(views, QStringLiteral("Front"), View::front, Qt::Key_2);
    add_view_action(views, QStringLiteral("Side"), View::side, Qt::Key_3);
    add_view_action(views, QStringLiteral("Isometric"), View::iso, Qt::Key_4);
    add_view_action(views, QStringLiteral("Carved"), View::carved, Qt::Key_5);
    // setChecked emits toggled but not triggered, so set_view isn't called here, where canvas_
    // doesn't exist yet. The group is exclusive: checking another view clears this one.
    views->actions().front()->setChecked(true);
    tools->addSeparator();
    tools->addActions(views->actions());
    tools->addSeparator();
    QAction* fit = tools->addAction(QStringLiteral("Fit"));
    fit->setShortcut(Qt::Key_Home);
    fit->setToolTip(QStringLiteral("Show the whole job (Home)"));
    connect(fit, &QAction::triggered, this, [this] { canvas_->fit(); });
}

void PreviewWindow::add_view_action(QActionGroup* group, const QString& text, View view, const QKeySequence& shortcut)
{
    QAction* action = group->addAction(text);
    action->setCheckable(true);
    action->setShortcut(shortcut);
    action->setToolTip(QStringLiteral("%1 view (%2)").arg(text, shortcut.toString()));
    // Choosing the view that is already checked emits triggered as well, so it fits the job again.
    connect(action, &QAction::triggered, this, [this, view] { canvas_->set_view(view); });
}

QWidget* PreviewWindow::create_drawing_side()
{
    legend_ = new Legend;
    canvas_ = new PreviewCanvas;
    canvas_->setObjectName(QStringLiteral("canvas"));
    connect(legend_, &Legend::switches_changed, canvas_, &PreviewCanvas::set_switches);
    connect(legend_, &Legend::tool_clicked, this, &PreviewWindow::choose_tool);
    // Both the coarse and the sharp surface come through here, so the tools are shown as soon as
    // the first of them is carved.
    connect(canvas_, &PreviewCanvas::surface_ready, this,
            [this](const CarvedSurface& surface) { show_tools(surface.piece_tools); });
    connect(canvas_, &PreviewCanvas::pointer_moved, this, &PreviewWindow::show_pointer);
    connect(canvas_, &PreviewCanvas::pointer_left, this, [this] {
        // Cancelled before the text is cleared, so that a look still under way doesn't answer once
        // the pointer has gone.
        time_lookup_.cancel();
        pointer_position_->clear();
    });
    pages_ = new QStackedWidget;
    reading_page_ = create_reading_page();
    message_page_ = create_message_page();
    // A stacked widget starts on the first page added, here the reading page.
    pages_->addWidget(reading_page_);
    pages_->addWidget(message_page_);
    pages_->addWidget(canvas_);
    auto* side = new QWidget;
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(legend_);
    // The pages take all the height left over; the legend gets no more than it asks for.
    layout->addWidget(pages_, 1);
    return side;
}

QWidget* PreviewWindow::create_reading_page()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // This stretch and the one at the end share the spare height, which keeps the label, the bar
    // and the button in the middle.
    layout->addStretch();
    reading_label_ = new QLabel;
    reading_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(reading_label_);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, progress_steps);
    progress_->setMaximumWidth(420);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    QPushButton* cancel = add_button(layout, QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &PreviewWindow::cancel);
    layout->addStretch();
    return page;
}

QWidget* PreviewWindow::create_message_page()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // The message can hold file names, and a name with < or & in it must appear as it is written,
    // not be taken for markup.
    message_->setTextFormat(Qt::PlainText);
    layout->addWidget(message_);
    QPushButton* again = add_button(layout, QStringLiteral("Read again"));
    again->setObjectName(QStringLiteral("read_again"));
    connect(again, &QPushButton::clicked, this, &PreviewWindow::reload);
    layout->addStretch();
    return page;
}

// The offer to read the job again when one of its files changed on disk.
QWidget* PreviewWindow::create_notice()
{
    notice_ = new QWidget;
    notice_->setObjectName(QStringLiteral("changed_notice"));
    notice_->setAutoFillBackground(true);
    // The rule names the notice itself, so the label and the button inside keep their own look.
    notice_->setStyleSheet(QStringLiteral("#changed_notice { background: #fff3c4; }"));
    auto* layout = new QHBoxLayout(notice_);
    notice_text_ = new QLabel;
    notice_text_->setTextFormat(Qt::PlainText);
    notice_text_->setWordWrap(true);
    layout->addWidget(notice_text_, 1);
    auto* reload = new QPushButton(QStringLiteral("Reload"));
    reload->setObjectName(QStringLiteral("reload"));
    connect(reload, &QPushButton::clicked, this, &PreviewWindow::reload);
    layout->addWidget(reload);
    notice_->hide();
    return notice_;
}

// The summary as wide as its figures on one line, where that leaves the
// legend its one row and takes no more than two fifths of the window; else
// they wrap. A column the user sized stays.
void PreviewWindow::fit_summary_column()
{
    if (column_set_by_user_)
        return;
    // The handle's width belongs to neither side. With a splitter of 1386 and a handle of 6, the
    // two sides share 1380.
    const int room = splitter_->width() - splitter_->handleWidth();
    const int now = splitter_->sizes().value(1);
    // With room 1380 and a drawing side that asks for 900, the column may take min(480, 552) =
    // 480.
    const int most = std::min(room - splitter_->widget(0)->sizeHint().width(), room * 2 / 5);
    // From 300 with 250 missing, the column becomes min(550, 480) = 480, and some figures still
    // wrap. A column already at 500 has 500 as its limit instead of 480, so it stays.
    const int column = std::min(now + summary_->width_to_unwrap(), std::max(now, most));
    // The column only ever widens here: shorter figures don't draw it back, and the drawing keeps
    // its place.
    if (column > now)
        splitter_->setSizes({room - column, column});
}

void PreviewWindow::connect_loader()
{
    loader_.setObjectName(QStringLiteral("loader"));
    connect(&loader_, &JobLoader::progressed, this, &PreviewWindow::show_progress);
    connect(&loader_, &JobLoader::loaded, this, &PreviewWindow::show_loaded);
    // The reason names a file as it was given; the window shows it the system's way.
    connect(&loader_, &JobLoader::failed, this, [this](const QString& reason) {
        // Every piece's file is listed, since the reason is plain text and doesn't tell which of
        // them it names.
        QStringList files;
        // current_ is a signed index and must name an entry of jobs_ whenever a failure arrives.
        for (const gcode::Piece& piece : jobs_[static_cast<std::size_t>(current_)].pieces)
            files << path_text(piece.path);
        show_message(with_shown_folders(reason, files));
    });
}

}  // namespace ketrun::preview
