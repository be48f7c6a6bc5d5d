/*
 * Wraps items into rows by walking them in order with a single routine, arrange. Asked for a
 * height, it only measures; given a geometry, it also places, so the height promised for a width
 * is the height then used. Empty items, such as hidden widgets, take no room in either case.
 */
#include "app/preview/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace ketrun::preview {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

FlowLayout::~FlowLayout()
{
    // The layout owns its items but not the widgets in them; takeAt returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width ? spacing_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    QSize widest;
    // The hint counts as well as the minimum, because arrange gives each item its full hint and
    // never shrinks it.
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            widest = widest.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
    return widest.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Each row's items are centred on the row's height, as a row of a box layout.
int FlowLayout::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> row;
    int row_width = 0;
    int row_height = 0;
    int y = area.y();
    // A row is placed only when it is complete, since centring needs its final height: in a row 20
    // high, an item 12 high goes 4 down.
    const auto end_row = [&] {
        int x = area.x();
        for (QLayoutItem* item : row) {
            const QSize hint = item->sizeHint();
            if (place)
                item->setGeometry(QRect(QPoint(x, y + (row_height - hint.height()) / 2), hint));
            x += hint.width() + spacing_;
        }
        y += row_height;
        row.clear();
        row_width = 0;
        row_height = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // With width 100 and spacing 6, items of 40 and 50 take 96; a third of 30 would need 132
        // and wraps. An item wider than the area still gets a row, as an empty row is never ended
        // here.
        if (!row.isEmpty() && row_width + spacing_ + hint.width() > area.width()) {
            end_row();
            y += spacing_;
        }
        row_width += (row.isEmpty() ? 0 : spacing_) + hint.width();
        row_height = std::max(row_height, hint.height());
        row << item;
    }
    end_row();
    return y - rect.y() + contentsMargins().bottom();
}

}  // namespace ketrun::preview
