/*
 * Makes, fills and reads number fields, with the bad mark kept on each field itself as a property,
 * a red background and a description, so callers store no state of their own.
 */
#include "app/machine/number_field.h"

#include "gcode/machine_body.h"

#include <QLineEdit>
#include <QPalette>

namespace ketrun {

namespace {

// The property, not the colour, decides whether a field is marked.
const char* const bad_property = "bad_value";

// The parse functions speak of millimetres; the rates and accelerations are
// other units, so a word that fits them all.
QString reason(const std::string& why)
{
    // Cuts off whatever follows "not a number", unit included; other reasons pass unchanged and
    // must read on after "is".
    return why.starts_with("not a number") ? QStringLiteral("not a number") : QString::fromStdString(why);
}

}  // namespace

QLineEdit* number_field(const QString& name, const QString& said, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(said);
    field->setMaxLength(32);
    // Only the user's edits emit textEdited, so code that sets the text has to unmark the field
    // itself, as show_number() does.
    QObject::connect(field, &QLineEdit::textEdited, field, [field] { unmark(*field); });
    return field;
}

void show_number(QLineEdit& field, double value)
{
    field.setText(QString::fromStdString(gcode::millimetre_text(value)));
    unmark(field);
}

std::optional<double> read_number(QLineEdit& field, ParseNumber parse, QString& problem)
{
    const QString text = field.text().trimmed();
    std::string why;
    const std::optional<double> value = text.isEmpty() ? std::nullopt : parse(text.toStdString(), why);
    if (value) {
        unmark(field);
        return value;
    }
    // "abc" in the X rate gives "X max rate (mm/min): 'abc' is not a number"; the description
    // omits the name.
    const QString said =
        text.isEmpty() ? QStringLiteral("no value") : u'\'' + text + QStringLiteral("' is ") + reason(why);
    problem = field.accessibleName() + QStringLiteral(": ") + said;
    mark_bad(field, said);
    return std::nullopt;
}

void mark_bad(QLineEdit& field, const QString& why)
{
    QPalette look = field.palette();
    look.setColor(QPalette::Base, QColor(255, 214, 214));
    field.setPalette(look);
    field.setProperty(bad_property, true);
    field.setAccessibleDescription(QStringLiteral("Bad value: ") + why);
}

void unmark(QLineEdit& field)
{
    // Leaves an unmarked field's description alone, since it may hold other text.
    if (!is_marked(field))
        return;
    // An empty palette returns the field to its inherited colours.
    field.setPalette(QPalette());
    field.setProperty(bad_property, false);
    field.setAccessibleDescription(QString());
}

bool is_marked(const QLineEdit& field)
{
    return field.property(bad_property).toBool();
}

}  // namespace ketrun
