/*
 * Sizes, colours and fonts for widgets. The setters copy the widget's current palette or font,
 * change a few parts and set it back, so that the rest of its look stays.
 */
#include "app/main_window/widget_looks.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace ketrun {

void set_width_in_characters(QAbstractButton* button, int characters)
{
    // The width of a zero stands for one character.
    const int text = button->fontMetrics().horizontalAdvance(QString(characters, u'0'));
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    button->setMinimumWidth(text + 2 * margin);
}

void set_text_colour(QWidget* widget, const QColor& colour)
{
    QPalette look = widget->palette();
    look.setColor(QPalette::WindowText, colour);
    // Labels draw with WindowText, entry fields and lists with Text; setting both serves either
    // kind.
    look.setColor(QPalette::Text, colour);
    widget->setPalette(look);
}

void gray(QWidget* line)
{
    set_text_colour(line, QColor(u"gray"));
}

void set_background(QWidget* widget, const QColor& colour)
{
    QPalette look = widget->palette();
    look.setColor(QPalette::Window, colour);
    widget->setPalette(look);
    // Without this a plain child widget doesn't paint its Window colour.
    widget->setAutoFillBackground(true);
}

int one_line_width(const QLabel& label)
{
    const QMargins frame = label.contentsMargins();
    // Without a wrapping flag only line feeds break the text, so this is its widest line.
    return label.fontMetrics().size(0, label.text()).width() + 2 * label.margin() + frame.left() + frame.right();
}

void set_point_size(QWidget* widget, int points, bool bold, bool italic)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(bold);
    font.setItalic(italic);
    widget->setFont(font);
}

}  // namespace ketrun
