#include "app/main_window/message_list.h"

#include <QListWidgetItem>
#include <QPalette>

namespace ketrun {

namespace {

constexpr int width_in_characters = 60;
constexpr int height_in_lines = 16;

// The row shows the entry without its closing line feed; the line feed belongs
// to the entry, not to the look of the list.
QString row_text(const QString& entry)
{
    return entry.endsWith(u'\n') ? entry.chopped(1) : entry;
}

}  // namespace

MessageList::MessageList(QWidget* parent) : QListWidget(parent)
{
    QPalette look = palette();
    look.setColor(QPalette::Base, Qt::white);
    setPalette(look);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void MessageList::append(const QString& entry)
{
    auto* item = new QListWidgetItem(row_text(entry));
    item->setData(Qt::UserRole, entry);
    addItem(item);
    scrollToBottom();
}

QStringList MessageList::entries() const
{
    QStringList texts;
    for (int row = 0; row < count(); ++row)
        texts << item(row)->data(Qt::UserRole).toString();
    return texts;
}

QSize MessageList::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return {fontMetrics().horizontalAdvance(QString(width_in_characters, u'0')) + frame,
            fontMetrics().lineSpacing() * height_in_lines + frame};
}

}  // namespace ketrun
