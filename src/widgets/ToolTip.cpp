#include "widgets/ToolTip.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <iostream>
#include <stdexcept>

namespace {

QColor to_colour(const QString& name, const char* option)
{
    const QColor colour = QColor::fromString(name);
    if (!colour.isValid())
        throw std::invalid_argument("unknown colour name \"" + name.toStdString() + "\" for " + option);
    return colour;
}

// The size is in points, or in pixels when negative (0 keeps the default);
// the style is any of the words normal, roman, bold, italic, underline, overstrike.
QFont to_qfont(const ToolTip::Font& wanted)
{
    bool is_number = false;
    const int size = wanted.size.trimmed().toInt(&is_number);
    if (!is_number)
        throw std::invalid_argument("font size \"" + wanted.size.toStdString() + "\" is not a number");
    QFont font(wanted.family);
    if (size > 0)
        font.setPointSize(size);
    else if (size < 0)
        font.setPixelSize(-size);
    for (const QString& word : wanted.style.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"bold")
            font.setBold(true);
        else if (word == u"italic")
            font.setItalic(true);
        else if (word == u"underline")
            font.setUnderline(true);
        else if (word == u"overstrike")
            font.setStrikeOut(true);
        else if (word != u"normal" && word != u"roman")
            throw std::invalid_argument("unknown font style \"" + word.toStdString() + "\"");
    }
    return font;
}

}  // namespace

QPoint tooltip_position(const QRect& control, const QSize& tooltip, const QSize& screen)
{
    const int wx = control.x(), wy = control.y(), ww = control.width(), wh = control.height();
    const int tw = tooltip.width(), th = tooltip.height();
    const int y = th + wy + 50 > screen.height() ? wy - th : wy + wh;
    const int x = tw + wx + ww + 5 > screen.width() ? wx - tw - 5 : wx + ww + 5;
    return {x, y};
}

ToolTip::ToolTip(QWidget* widget, QString text, int time, Font font, QString fg, QString bg)
    : QObject(widget), widget_(widget), text_(std::move(text)), time_(time), font_(std::move(font)),
      fg_(std::move(fg)), bg_(std::move(bg))
{
    Q_ASSERT(widget);
    widget_->installEventFilter(this);
}

void ToolTip::config(const Options& options)
{
    if (options.text)
        text_ = *options.text;
    if (options.time)
        time_ = *options.time;
    if (options.font)
        font_ = *options.font;
    if (options.fg)
        fg_ = *options.fg;
    if (options.bg)
        bg_ = *options.bg;
}

QString ToolTip::version_info()
{
    return QStringLiteral("1.1.0");
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_)
        return false;
    // A window opened over the control or another application taking over sends
    // the control no Leave, only a deactivation (forwarded from its window); and a
    // hover in a window behind the active one shows nothing.
    if (event->type() == QEvent::Enter && widget_->isActiveWindow())
        Show();
    else if (event->type() == QEvent::Leave || event->type() == QEvent::WindowDeactivate)
        Hide();
    return false;  // the control still gets the event, so it keeps its own hover look
}

void ToolTip::Show()
{
    // Borderless and not managed by the window manager.
    auto* window = new QWidget(widget_, Qt::ToolTip | Qt::FramelessWindowHint);
    current_window_ = window;
    try {
        add_label(window);
    } catch (const std::invalid_argument& failure) {
        // A tooltip that can't be drawn must not disturb the control: report and give up.
        std::cout << "ToolTip::Show: the tooltip can't be drawn\n  " << failure.what() << std::endl;
        delete window;
        return;
    }
    window->adjustSize();
    if (const QScreen* screen = widget_->screen()) {
        const QRect control(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
        window->move(tooltip_position(control, window->size(), screen->size()));
    }
    window->show();
    if (time_ > 0)
        QTimer::singleShot(time_, this, &ToolTip::Hide);
}

void ToolTip::Hide()
{
    delete current_window_.data();  // nothing to do when there is no window or it is gone
}

void ToolTip::add_label(QWidget* window) const
{
    const QColor fg = to_colour(fg_, "fg");
    const QColor bg = to_colour(bg_, "bg");
    const QFont font = to_qfont(font_);
    auto* label = new QLabel(text_, window);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setIndent(0);  // the padding alone keeps the text off the border
    // Qt draws a 1-pixel "ridge" in one flat colour, so shade the edges ourselves:
    // light at the top and left, dark at the bottom and right, as a ridge's outer half.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; padding: 0px 5px;"
                                        " border: 1px solid; border-color: %3 %4 %4 %3; }")
                             .arg(fg.name(QColor::HexArgb), bg.name(QColor::HexArgb),
                                  bg.lighter(150).name(QColor::HexArgb), bg.darker(200).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
}
