/*
 * Edits the tool-change height and the touch plate of a machine body. The constructor fills both
 * fields, set_profile() then opens or closes the plate's field, and read() writes the values back.
 * Whether the plate's field is enabled is the state the last two share: it decides if bad text
 * there is a problem for the user or is quietly replaced by the starting value.
 */
#include "app/machine/toolchange_fields.h"

#include "app/machine/number_field.h"
#include "settings/machine_body_setting.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace ketrun {

namespace {

const QString plate_help = QStringLiteral("The plate's thickness in mm; 0: no plate, the new tool is set to the "
                                          "old one's zero by hand");

QLabel* buddy_label(const QString& text, QLineEdit* field)
{
    // Made without a parent; adding the row to the form hands it to the group box. The buddy makes
    // the caption's & key move the focus to the field.
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

}  // namespace

QString touch_plate_unused(const gcode::MachineProfile* profile)
{
    if (!profile)
        return QStringLiteral("Without a profile the tool change is the fixed block");
    // An empty set_position is what counts as being unable to probe from a file.
    if (!profile->set_position.empty())
        return QString();
    // The length is passed along, so the name needs no closing null.
    return QString::fromUtf8(profile->name.data(), static_cast<qsizetype>(profile->name.size())) +
           QStringLiteral(" can't probe from a file: the tool change only pauses; set the new tool to the old "
                          "one's zero by hand");
}

ToolChangeFields::ToolChangeFields(const gcode::MachineBody& body, QWidget* parent)
    : QGroupBox(QStringLiteral("Tool change"), parent),
      height_(number_field(QString::fromLatin1(toolchange_height_key), QStringLiteral("Tool-change height (mm)"),
                           this)),
      plate_(number_field(QString::fromLatin1(touch_plate_key), QStringLiteral("Touch plate (mm)"), this)),
      plate_note_(new QLabel(this)),
      plate_at_start_(body.touch_plate)
{
    setObjectName(QStringLiteral("toolchange_part"));
    show_number(*height_, body.toolchange_height);
    show_number(*plate_, body.touch_plate);
    height_->setToolTip(QStringLiteral("Where the tool is changed: mm above the work's zero, more than 0"));
    auto* form = new QFormLayout(this);
    form->addRow(buddy_label(QStringLiteral("Tool-change &height (mm):"), height_), height_);
    form->addRow(buddy_label(QStringLiteral("Touch &plate (mm, 0 = none):"), plate_), plate_);
    plate_note_->setObjectName(QStringLiteral("touch_plate_note"));
    plate_note_->setWordWrap(true);
    plate_note_->setTextFormat(Qt::PlainText);
    plate_note_->hide();  // until set_profile() has a reason
    form->addRow(plate_note_);
}

void ToolChangeFields::set_profile(const gcode::MachineProfile* profile)
{
    const QString unused = touch_plate_unused(profile);
    // Must come before the description is set below, because removing a mark also empties the
    // description.
    if (!unused.isEmpty())
        unmark(*plate_);  // a mark the user can't act on
    plate_->setEnabled(unused.isEmpty());
    plate_->setToolTip(unused.isEmpty() ? plate_help : unused);
    plate_->setAccessibleDescription(unused);
    // The reason has no full stop of its own, as it also serves as tooltip and description.
    plate_note_->setText(unused + (unused.isEmpty() ? QString() : QStringLiteral(".")));
    plate_note_->setVisible(!unused.isEmpty());
}

void ToolChangeFields::read(gcode::MachineBody& body, QStringList& problems)
{
    QString problem;
    if (const std::optional<double> height = read_number(*height_, parse_toolchange_height, problem))
        body.toolchange_height = *height;
    else
        problems << problem;
    // A closed field is parsed directly, since read_number() would mark it. If the plate was 15 at
    // the start and the closed field holds "abc", the body gets 15; a good value typed before the
    // field was closed is kept.
    if (!plate_->isEnabled()) {
        std::string why;
        body.touch_plate = parse_touch_plate(plate_->text().toStdString(), why).value_or(plate_at_start_);
    } else if (const std::optional<double> plate = read_number(*plate_, parse_touch_plate, problem)) {
        body.touch_plate = *plate;
    } else {
        problems << problem;
    }
}

}  // namespace ketrun
