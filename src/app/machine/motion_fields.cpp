#include "app/machine/motion_fields.h"

#include "app/machine/number_field.h"
#include "gcode/motion_report.h"
#include "settings/machine_body_setting.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ketrun {

namespace {

// The eight fields: max rate X, Y, Z, acceleration X, Y, Z, junction
// deviation, arc tolerance.
struct MotionField {
    std::string_view key;  // in Ketrun.ini, also the field's object name
    QString said;
    QString help;
    ParseNumber parse;
};

const MotionField& motion_field(std::size_t index)
{
    static const MotionField table[8] = {
        {max_rate_keys[0], QStringLiteral("X max rate (mm/min)"), QStringLiteral("Grbl's $110; also the rapid rate"),
         parse_positive},
        {max_rate_keys[1], QStringLiteral("Y max rate (mm/min)"), QStringLiteral("Grbl's $111; also the rapid rate"),
         parse_positive},
        {max_rate_keys[2], QStringLiteral("Z max rate (mm/min)"), QStringLiteral("Grbl's $112; also the rapid rate"),
         parse_positive},
        {acceleration_keys[0], QStringLiteral("X acceleration (mm/s²)"), QStringLiteral("Grbl's $120"), parse_positive},
        {acceleration_keys[1], QStringLiteral("Y acceleration (mm/s²)"), QStringLiteral("Grbl's $121"), parse_positive},
        {acceleration_keys[2], QStringLiteral("Z acceleration (mm/s²)"), QStringLiteral("Grbl's $122"), parse_positive},
        {junction_deviation_key, QStringLiteral("Junction deviation (mm)"),
         QStringLiteral("Grbl's $11: how fast corners are taken; 0 or more"), parse_touch_plate},
        {arc_tolerance_key, QStringLiteral("Arc tolerance (mm)"),
         QStringLiteral("Grbl's $12: how finely arcs are cut into lines"), parse_positive},
    };
    return table[index];
}

double& motion_setting(gcode::MotionSettings& motion, std::size_t index)
{
    if (index < 3)
        return motion.max_rate[index];
    if (index < 6)
        return motion.acceleration[index - 3];
    return index == 6 ? motion.junction_deviation : motion.arc_tolerance;
}

QPushButton* button(const QString& name, const QString& text, const QString& said, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    made->setAccessibleName(said);
    made->setAutoDefault(false);  // Enter in a field still means OK
    return made;
}

}  // namespace

MotionFields::MotionFields(const std::optional<gcode::MotionSettings>& motion, QWidget* parent)
    : QGroupBox(QStringLiteral("Motion settings"), parent)
{
    setObjectName(QStringLiteral("motion_part"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(create_fields(), 0, 0);
    grid->addWidget(create_report_box(), 0, 1);
    grid->setColumnStretch(1, 1);
    report_result_ = new QLabel(this);
    report_result_->setObjectName(QStringLiteral("report_result"));
    report_result_->setTextFormat(Qt::PlainText);
    report_result_->setWordWrap(true);
    report_result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addWidget(report_result_, 1, 0, 1, 2);  // the whole width: bad lines can be long
    show_motion(motion);
}

// The rates and accelerations in a table by axis, the two lengths and Clear
// under it.
QWidget* MotionFields::create_fields()
{
    auto* part = new QWidget(this);
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const MotionField& field = motion_field(i);
        fields_[i] = number_field(QString::fromLatin1(field.key), field.said, part);
        fields_[i]->setToolTip(field.help);  // also its description: the name is said already
        fields_[i]->setMinimumWidth(fields_[i]->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
    }
    const QString axes[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    for (int axis = 0; axis < 3; ++axis)
        grid->addWidget(new QLabel(axes[axis], part), 0, axis + 1, Qt::AlignHCenter);
    const QString rows[] = {QStringLiteral("Max rate (mm/min):"), QStringLiteral("Acceleration (mm/s²):"),
                            QStringLiteral("Junction deviation (mm):"), QStringLiteral("Arc tolerance (mm):")};
    for (int row = 0; row < 4; ++row)
        grid->addWidget(new QLabel(rows[row], part), row + 1, 0);
    for (std::size_t i = 0; i < 6; ++i)
        grid->addWidget(fields_[i], static_cast<int>(i / 3) + 1, static_cast<int>(i % 3) + 1);
    grid->addWidget(fields_[6], 3, 1);
    grid->addWidget(fields_[7], 4, 1);
    QPushButton* clear = button(QStringLiteral("clear_motion"), QStringLiteral("C&lear"),
                                QStringLiteral("Clear the motion settings"), part);
    clear->setToolTip(QStringLiteral("Empties the fields: no motion settings"));
    connect(clear, &QPushButton::clicked, this, &MotionFields::clear);
    grid->addWidget(clear, 4, 3);  // beside the fields it empties
    auto* note = new QLabel(QStringLiteral("All empty: no motion settings; the time is the length at the feed."), part);
    note->setWordWrap(true);
    grid->addWidget(note, 5, 0, 1, 4);
    grid->setRowStretch(6, 1);
    return part;
}

// The box for the pasted report, Read under it.
QWidget* MotionFields::create_report_box()
{
    auto* part = new QWidget(this);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    report_ = new QPlainTextEdit(part);
    report_->setObjectName(QStringLiteral("motion_report"));
    report_->setAccessibleName(QStringLiteral("Grbl's $$ report"));
    report_->setPlaceholderText(QStringLiteral("Paste Grbl's $$ report here"));
    report_->setTabChangesFocus(true);
    report_->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the report"));
    report_->horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll the report sideways"));
    const QFontMetrics metrics = report_->fontMetrics();
    report_->setMinimumSize(metrics.horizontalAdvance(report_->placeholderText()) + 24, metrics.lineSpacing() * 5);
    column->addWidget(report_, 1);
    QPushButton* read = button(QStringLiteral("read_report"), QStringLiteral("&Read"),
                               QStringLiteral("Read the $$ report"), part);
    read->setToolTip(QStringLiteral("Fills the fields from the report's $11, $12, $110-$112 and $120-$122"));
    connect(read, &QPushButton::clicked, this, &MotionFields::read_report);
    column->addWidget(read, 0, Qt::AlignLeft);
    return part;
}

void MotionFields::show_motion(const std::optional<gcode::MotionSettings>& motion)
{
    gcode::MotionSettings values = motion.value_or(gcode::MotionSettings{});
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (motion) {
            show_number(*fields_[i], motion_setting(values, i));
        } else {
            fields_[i]->clear();
            unmark(*fields_[i]);
        }
    }
}

std::optional<gcode::MotionSettings> MotionFields::read(QStringList& problems)
{
    const bool all_empty = std::all_of(fields_.begin(), fields_.end(),
                                       [](const QLineEdit* field) { return field->text().trimmed().isEmpty(); });
    if (all_empty) {
        show_motion(std::nullopt);  // unmarks
        return std::nullopt;
    }
    gcode::MotionSettings motion;
    const qsizetype before = problems.size();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        QString problem;
        if (const std::optional<double> value = read_number(*fields_[i], motion_field(i).parse, problem))
            motion_setting(motion, i) = *value;
        else if (fields_[i]->text().trimmed().isEmpty())
            problems << problem + QStringLiteral(": fill in every motion setting, or Clear them all");
        else
            problems << problem;
    }
    if (problems.size() != before)
        return std::nullopt;
    return motion;
}

// The report's settings over what the fields hold; a field without a usable
// value starts from Grbl's factory value.
gcode::MotionSettings MotionFields::base_for_report(bool& every_field_set) const
{
    gcode::MotionSettings base;
    every_field_set = true;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string why;
        if (const std::optional<double> value = motion_field(i).parse(fields_[i]->text().trimmed().toStdString(), why))
            motion_setting(base, i) = *value;
        else
            every_field_set = false;
    }
    return base;
}

void MotionFields::read_report()
{
    bool every_field_set = false;
    const gcode::MotionSettings base = base_for_report(every_field_set);
    const gcode::MotionReport report = gcode::read_motion_report(report_->toPlainText().toStdString(), base);
    QStringList said;
    if (report.usable == 0) {
        said << QStringLiteral("No motion setting in the report ($11, $12, $110-$112, $120-$122): the fields are "
                               "unchanged.");
    } else {
        show_motion(report.settings);
        const QString others = every_field_set ? QStringLiteral("the others are unchanged.")
                                               : QStringLiteral("the others kept their values, or took Grbl's factory "
                                                                "values where they had none.");
        said << (report.usable == 8 ? QStringLiteral("Read the 8 motion settings.")
                                    : QStringLiteral("Read %1 of the 8 motion settings; ").arg(report.usable) + others);
    }
    for (const std::string& line : report.bad_lines)
        said << QString::fromStdString(line) + QStringLiteral("; ignored");
    report_result_->setText(said.join(u'\n'));
}

void MotionFields::clear()
{
    show_motion(std::nullopt);
    report_result_->setText(QStringLiteral("No motion settings: the time is the length at the feed."));
}

}  // namespace ketrun
