/*
 * Turns seven text fields into an optional gcode::KlipperSettings and back, led by one table that
 * gives each field its key, wording, parser and meaning when empty. A field's index ties together
 * the table, fields_ and the local arrays of values, so they must keep one order. Values come in
 * through show_klipper(), from the constructor or from read_config(), and typing updates the note
 * through show_what_the_time_uses(). read() makes the same checks as the note, but also marks bad
 * fields, reports them and builds the settings.
 */
#include "app/machine/klipper_fields.h"

#include "app/machine/field_widgets.h"

#include "app/machine/number_field.h"
#include "gcode/klipper_config.h"
#include "settings/machine_body_setting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace ketrun {

namespace {

// What an empty field stands for: nothing (it is needed), Klipper's default,
// or the X/Y limit of the field named by `same_as`.
enum class WhenEmpty { needed, klipper_default, same_as };

// Each constant is the place of its row in klipper_field()'s table and of its widget in fields_.
// Moving a row without its constant would put a value into the wrong setting.
constexpr std::size_t max_velocity_field = 0;
constexpr std::size_t max_accel_field = 1;
constexpr std::size_t cruise_ratio_field = 2;
constexpr std::size_t square_corner_field = 3;
constexpr std::size_t max_z_velocity_field = 4;
constexpr std::size_t max_z_accel_field = 5;
constexpr std::size_t resolution_field = 6;

struct KlipperField {
    std::string_view key;  // in Ketrun.ini, also the field's object name
    QString said;          // Klipper's name and the unit
    QString help;
    // Gives the number, or nothing with the reason in its second argument.
    ParseNumber parse;
    WhenEmpty when_empty;
    std::size_t same_as = 0;  // for WhenEmpty::same_as
};

// The index isn't checked: it must be below 7.
const KlipperField& klipper_field(std::size_t index)
{
    // Static, so the strings are built once and the references handed out stay good after the
    // return.
    static const KlipperField table[7] = {
        {klipper_max_velocity_key, QStringLiteral("max_velocity (mm/s)"),
         QStringLiteral("[printer] max_velocity: the top speed, also of a rapid; needed"), parse_positive,
         WhenEmpty::needed},
        {klipper_max_accel_key, QStringLiteral("max_accel (mm/s²)"),
         QStringLiteral("[printer] max_accel: the acceleration; needed"), parse_positive, WhenEmpty::needed},
        {klipper_minimum_cruise_ratio_key, QStringLiteral("minimum_cruise_ratio"),
         QStringLiteral("[printer] minimum_cruise_ratio: how much of a short move is kept at its cruising speed; at "
                        "least 0 and below 1; empty: Klipper's 0.5"),
         parse_cruise_ratio, WhenEmpty::klipper_default},
        {klipper_square_corner_velocity_key, QStringLiteral("square_corner_velocity (mm/s)"),
         QStringLiteral("[printer] square_corner_velocity: the speed through a square corner; 0 or more; empty: "
                        "Klipper's 5"),
         parse_touch_plate, WhenEmpty::klipper_default},
        {klipper_max_z_velocity_key, QStringLiteral("max_z_velocity (mm/s)"),
         QStringLiteral("[printer] max_z_velocity: the top speed of a move along Z; at most max_velocity; empty: "
                        "max_velocity"),
         parse_positive, WhenEmpty::same_as, max_velocity_field},
        {klipper_max_z_accel_key, QStringLiteral("max_z_accel (mm/s²)"),
         QStringLiteral("[printer] max_z_accel: the acceleration of a move along Z; at most max_accel; empty: "
                        "max_accel"),
         parse_positive, WhenEmpty::same_as, max_accel_field},
        {klipper_arc_resolution_key, QStringLiteral("[gcode_arcs] resolution (mm)"),
         QStringLiteral("[gcode_arcs] resolution: the length of the lines an arc is cut into; empty: Klipper's 1"),
         parse_positive, WhenEmpty::klipper_default},
    };
    return table[index];
}

// Klipper's name of a field, as printer.cfg spells it: "max_velocity".
QString klipper_name(std::size_t index)
{
    // "max_velocity (mm/s)" becomes "max_velocity". "minimum_cruise_ratio" has no unit: indexOf()
    // gives -1, and left() then returns the whole text.
    const QString& said = klipper_field(index).said;
    return said.left(said.indexOf(QStringLiteral(" (")));
}

// The value of a field that has one in the settings, the Z limits aside.
double& setting(gcode::KlipperSettings& klipper, std::size_t index)
{
    // Returns a reference, so the same switch serves reading and writing. A Z limit's index would
    // fall to the default and reach arc_resolution, so callers rule it out first with is_z_limit()
    // or by when_empty.
    switch (index) {
    case max_velocity_field: return klipper.max_velocity;
    case max_accel_field: return klipper.max_accel;
    case cruise_ratio_field: return klipper.minimum_cruise_ratio;
    case square_corner_field: return klipper.square_corner_velocity;
    default: return klipper.arc_resolution;
    }
}

// An optional, unlike the other values: nothing in it means that the X/Y limit holds. An index
// other than max_z_velocity_field gives max_z_accel.
std::optional<double>& z_limit(gcode::KlipperSettings& klipper, std::size_t index)
{
    return index == max_z_velocity_field ? klipper.max_z_velocity : klipper.max_z_accel;
}

// Works because only the two Z rows of the table use same_as; another row with it would be sent to
// z_limit().
bool is_z_limit(std::size_t index) { return klipper_field(index).when_empty == WhenEmpty::same_as; }

// The field's number, or nothing when it is empty or bad.
std::optional<double> value_of(const QLineEdit& field, ParseNumber parse)
{
    // The reason is dropped: the note only names the field, while read() reports what is wrong
    // with it.
    std::string why;
    return parse(field.text().trimmed().toStdString(), why);
}

// Takes a pointer so that std::all_of can run it over fields_. Spaces alone count as empty.
bool is_empty(const QLineEdit* field) { return field->text().trimmed().isEmpty(); }

// What an empty field stands for, grey in it: "0.5", "max_velocity".
QString placeholder(std::size_t index)
{
    const KlipperField& field = klipper_field(index);
    if (field.when_empty == WhenEmpty::same_as)
        return klipper_name(field.same_as);
    if (field.when_empty == WhenEmpty::needed)
        return QString();
    // The number comes from a fresh KlipperSettings, so the grey text is the very value read()
    // leaves in place for an empty field. The Z limits have returned above, so setting() gets no
    // index it can't serve.
    gcode::KlipperSettings defaults;
    return QString::fromStdString(gcode::millimetre_text(setting(defaults, index)));
}

}  // namespace

KlipperFields::KlipperFields(const std::optional<gcode::KlipperSettings>& klipper, QWidget* parent)
    : QGroupBox(QStringLiteral("Motion settings (Klipper's printer.cfg)"), parent)
{
    setObjectName(QStringLiteral("klipper_part"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(create_fields(), 0, 0);
    grid->addWidget(create_config_box(), 0, 1);
    // Spare width goes to the box for printer.cfg, not to the short number fields.
    grid->setColumnStretch(1, 1);
    // The note and the result of Read the whole width: in a column they would
    // wrap into more lines than the layout gives them.
    note_ = plain_label(QStringLiteral("klipper_note"), this);
    grid->addWidget(note_, 1, 0, 1, 2);
    config_result_ = plain_label(QStringLiteral("klipper_config_result"), this);
    config_result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addWidget(config_result_, 2, 0, 1, 2);  // bad lines can be long
    // Comes last because it fills the fields and then writes the note, so both must exist by now.
    show_klipper(klipper);
}

// The fields one under the other in printer.cfg's order.
QWidget* KlipperFields::create_fields()
{
    auto* part = new QWidget(this);
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const KlipperField& field = klipper_field(i);
        fields_[i] = number_field(QString::fromLatin1(field.key), field.said, part);
        fields_[i]->setToolTip(field.help);  // also its description: the name is said already
        fields_[i]->setPlaceholderText(placeholder(i));
        // Wide enough to show the placeholder max_velocity uncut, with 12 pixels over for the
        // frame and margins.
        fields_[i]->setMinimumWidth(fields_[i]->fontMetrics().horizontalAdvance(QStringLiteral("max_velocity")) + 12);
        // Also fires while show_klipper() fills the fields one by one. The half-filled states in
        // between do no harm, as the slot only writes the note.
        connect(fields_[i], &QLineEdit::textChanged, this, &KlipperFields::show_what_the_time_uses);
        auto* label = new QLabel(field.said + u':', part);
        label->setBuddy(fields_[i]);
        grid->addWidget(label, static_cast<int>(i), 0);
        grid->addWidget(fields_[i], static_cast<int>(i), 1);
    }
    // An empty last row takes the spare height, which keeps the fields together at the top.
    grid->setRowStretch(static_cast<int>(fields_.size()), 1);
    return part;
}

// The box for the pasted printer.cfg, Read and Clear under it.
QWidget* KlipperFields::create_config_box()
{
    auto* part = new QWidget(this);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    config_ = new QPlainTextEdit(part);
    config_->setObjectName(QStringLiteral("klipper_config"));
    config_->setAccessibleName(QStringLiteral("Klipper's printer.cfg"));
    config_->setPlaceholderText(QStringLiteral("Paste printer.cfg here, or its [printer] and [gcode_arcs] sections"));
    // Tab moves on to the next widget instead of typing a tab, so Read can be reached from the
    // keyboard.
    config_->setTabChangesFocus(true);
    config_->setLineWrapMode(QPlainTextEdit::NoWrap);  // a line as printer.cfg has it
    config_->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll printer.cfg"));
    config_->horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll printer.cfg sideways"));
    const QFontMetrics metrics = config_->fontMetrics();
    // Room for a typical commented line and five lines of text before scrolling is needed.
    config_->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("square_corner_velocity: 5.0  # comment")) + 24,
                            metrics.lineSpacing() * 5);
    column->addWidget(config_, 1);
    QPushButton* read = field_button(QStringLiteral("read_klipper_config"), QStringLiteral("&Read"),
                               QStringLiteral("Read printer.cfg"), part);
    read->setToolTip(QStringLiteral("Fills the fields from [printer]'s max_velocity, max_accel, minimum_cruise_ratio "
                                    "(or max_accel_to_decel), square_corner_velocity, max_z_velocity, max_z_accel "
                                    "and [gcode_arcs]'s resolution; takes nothing while a value is bad"));
    connect(read, &QPushButton::clicked, this, &KlipperFields::read_config);
    QPushButton* clear = field_button(QStringLiteral("clear_klipper"), QStringLiteral("C&lear"),
                                QStringLiteral("Clear the Klipper settings"), part);
    clear->setToolTip(QStringLiteral("Empties the fields: no Klipper settings"));
    connect(clear, &QPushButton::clicked, this, &KlipperFields::clear);
    auto* buttons = new QHBoxLayout;  // Clear beside Read: the fields a row shorter
    buttons->addWidget(read);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return part;
}

void KlipperFields::show_klipper(const std::optional<gcode::KlipperSettings>& klipper)
{
    const auto show = [](QLineEdit& field, std::optional<double> value) {
        // An empty value also takes off the mark of an earlier bad entry, which clearing the text
        // is not relied on to do.
        if (value) {
            show_number(field, *value);
        } else {
            field.clear();
            unmark(field);
        }
    };
    // A copy, since setting() and z_limit() need something they can change. The defaults used for
    // nothing are not shown: the loop empties the fields in that case.
    gcode::KlipperSettings values = klipper.value_or(gcode::KlipperSettings{});
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!klipper)
            show(*fields_[i], std::nullopt);
        else
            show(*fields_[i], is_z_limit(i) ? z_limit(values, i) : std::optional(setting(values, i)));
    }
    // Needed even though textChanged is connected: a field whose text stays the same sends no
    // signal, so in a new dialog without settings the note would stay blank.
    show_what_the_time_uses();
}

std::optional<gcode::KlipperSettings> KlipperFields::read(QStringList& problems)
{
    // Must come before the loop, which would otherwise report the two needed fields as missing
    // when the user wants no Klipper settings at all.
    if (std::all_of(fields_.begin(), fields_.end(), is_empty)) {
        show_klipper(std::nullopt);  // unmarks
        return std::nullopt;
    }
    std::array<std::optional<double>, 7> values{};
    // The caller's list may already hold lines from elsewhere, so only growth from here on counts
    // as a failure of these fields.
    const qsizetype before = problems.size();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        QLineEdit& field = *fields_[i];
        const bool needed = klipper_field(i).when_empty == WhenEmpty::needed;
        // An empty optional field is good: its value stays nothing, and a mark left from an
        // earlier try comes off.
        if (!needed && is_empty(&field)) {
            unmark(field);
            continue;
        }
        QString problem;
        values[i] = read_number(field, klipper_field(i).parse, problem);
        // An optional empty field has been skipped above, so the added hint appears only for an
        // empty max_velocity or max_accel.
        if (!values[i])
            problems << problem + (is_empty(&field) ? QStringLiteral(": Klipper needs max_velocity and max_accel; "
                                                                     "fill them in, or Clear every field")
                                                    : QString());
    }
    // Klipper refuses a Z limit above the X/Y one.
    for (const std::size_t z : {max_z_velocity_field, max_z_accel_field}) {
        // Compared only when both numbers were read: an empty Z limit follows the X/Y one, and a
        // bad value has its own line already. With max_velocity 300, a max_z_velocity of 300
        // passes and 350 is refused.
        const std::size_t limit = klipper_field(z).same_as;
        if (!values[z] || !values[limit] || *values[z] <= *values[limit])
            continue;
        const QString why = u'\'' + fields_[z]->text().trimmed() + QStringLiteral("' is above ") + klipper_name(limit) +
                            QStringLiteral(" (%1)").arg(QString::fromStdString(gcode::millimetre_text(*values[limit])));
        // The number was good by itself, so the field gets its mark here, after the loop that read
        // it.
        mark_bad(*fields_[z], why);
        problems << fields_[z]->accessibleName() + QStringLiteral(": ") + why;
    }
    // Tested only after all the checks, so the user sees the problems together and not one at each
    // OK.
    if (problems.size() != before)
        return std::nullopt;
    // Starts from the defaults, and an empty optional field leaves its default standing. A Z limit
    // is assigned even when it is nothing, which keeps it tied to the X/Y limit.
    gcode::KlipperSettings klipper;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (is_z_limit(i))
            z_limit(klipper, i) = values[i];
        else if (values[i])
            setting(klipper, i) = *values[i];
    }
    return klipper;
}

void KlipperFields::read_config()
{
    const gcode::KlipperConfig config = gcode::read_klipper_config(config_->toPlainText().toStdString());
    QStringList said;
    // Errors are looked at first, so one bad line keeps the fields as they are, whatever else the
    // text gives.
    if (!config.errors.empty()) {
        said << QStringLiteral("Nothing taken: the fields are unchanged.");
        for (const std::string& error : config.errors)
            said << QString::fromStdString(error);
    } else if (!config.settings) {
        said << QStringLiteral("No motion setting of [printer] or [gcode_arcs] in the text: the fields are "
                               "unchanged.");
    } else {
        // Replaces what all the fields held, hand-typed values too. Settings other than the Z
        // limits then show as numbers, even where the text left them out.
        show_klipper(config.settings);
        said << QStringLiteral("Read %1 settings; those the text doesn't give are Klipper's defaults.")
                    .arg(config.usable);
    }
    config_result_->setText(said.join(u'\n'));
}

void KlipperFields::clear()
{
    // The pasted text stays in its box, so Read can fill the fields from it again.
    show_klipper(std::nullopt);
    config_result_->setText(QStringLiteral("No Klipper settings: the time is the length at the feed."));
}

// What the time will use with the fields as they are, said as the user types.
void KlipperFields::show_what_the_time_uses()
{
    if (!note_)
        return;  // still being built
    // Comes before the checks below, which would list the needed fields as unusable although
    // read() accepts a wholly empty form.
    if (std::all_of(fields_.begin(), fields_.end(), is_empty)) {
        note_->setText(QStringLiteral("All empty: no Klipper settings; the time is the length at the feed. With "
                                      "them it is Klipper's planner: the moves planned as Klipper's host plans them."));
        return;
    }
    QStringList unusable;
    std::array<std::optional<double>, 7> values{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const bool needed = klipper_field(i).when_empty == WhenEmpty::needed;
        // Skips only optional fields: an empty needed one goes on to its parser and ends up in the
        // list.
        if (!needed && is_empty(fields_[i]))
            continue;
        values[i] = value_of(*fields_[i], klipper_field(i).parse);
        if (!values[i])
            unusable << fields_[i]->accessibleName();
    }
    // The same limit test as in read(), without marking fields while the user types. The two must
    // agree, or the note would promise settings that OK refuses. A Z field with a bad number has
    // no value here, so it isn't listed twice.
    for (const std::size_t z : {max_z_velocity_field, max_z_accel_field}) {
        const std::size_t limit = klipper_field(z).same_as;
        if (values[z] && values[limit] && *values[z] > *values[limit])
            unusable << fields_[z]->accessibleName() + QStringLiteral(" (above ") + klipper_name(limit) + u')';
    }
    if (!unusable.isEmpty()) {
        note_->setText(QStringLiteral("Not usable yet: OK takes max_velocity and max_accel with the others good or "
                                      "empty, or no field at all. Empty or bad: ") +
                       unusable.join(QStringLiteral(", ")) + u'.');
        return;
    }
    // Reached only when both needed numbers are good, the optional ones are good or empty, and
    // neither Z limit is above its X/Y one.
    note_->setText(QStringLiteral("The time: Klipper's planner with these settings, the moves planned as Klipper's "
                                  "host plans them. All empty: the length at the feed."));
}

}  // namespace ketrun
