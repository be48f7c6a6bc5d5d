/*
 * Builds widgets with their names and behaviour already set; the parent passed in owns them.
 */
#include "app/machine/field_widgets.h"

#include <QLabel>
#include <QPushButton>

namespace ketrun {

QPushButton* field_button(const QString& name, const QString& text, const QString& said, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    made->setAccessibleName(said);
    made->setAutoDefault(false);
    return made;
}

QLabel* plain_label(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Text with tags in it, such as a pasted line, shows as it was typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace ketrun
