/*
 * Lets the user pick a machine profile and edit the machine body that goes with it, and hands both
 * back as one MachineChoice. The list's current row is the one record of the profile: chosen()
 * works it out afresh at each call, and the details, the tool-change part and the visible motion
 * part follow from it. The body lives in body_, which stays as the dialog opened with it until
 * accept() has read the shown fields without a problem. choose() wraps the whole round, from
 * building the dialog to returning the choice or nothing.
 */
#include "app/machine/machine_profile_dialog.h"

#include "app/machine/klipper_fields.h"
#include "app/machine/marlin_fields.h"
#include "app/machine/motion_fields.h"
#include "app/machine/number_field.h"
#include "app/machine/toolchange_fields.h"
#include "widgets/window_place.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ketrun {
namespace {

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString none_details = QStringLiteral("As without a profile: nothing fitted, nothing checked.");

// The list's rows: None first, then the profiles in the table's order, each
// by its name alone; a row keeps its profile's index (-1 for None).
void add_rows(QListWidget& list)
{
    // Giving the list as the item's parent appends the row and makes the list its owner, so the
    // order of construction is the order of the rows.
    auto* none = new QListWidgetItem(text_of(gcode::no_machine_name), &list);
    none->setData(Qt::UserRole, -1);
    none->setToolTip(none_details);
    const auto profiles = gcode::machine_profiles();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        auto* row = new QListWidgetItem(text_of(profiles[i].name), &list);
        row->setData(Qt::UserRole, static_cast<int>(i));
        row->setToolTip(text_of(profiles[i].summary));
    }
}

// Beside the list: what the chosen profile sets and fits.
QString details_of(const gcode::MachineProfile* profile)
{
    if (!profile)
        return none_details;
    // The four texts go into a single arg() call, which fills all markers in one pass: a profile
    // text that held "%1" itself would stay as it is, where chained calls would substitute into
    // it.
    return text_of(profile->summary) +
           QStringLiteral("\n\nExtension: %1\nComment character: %2\nTool change: %3\nWaits for the moves with: %4")
               .arg(text_of(profile->extension), text_of(profile->commentchar), text_of(profile->toolchange),
                    text_of(profile->wait));
}

// The inverse of chosen(): the profile at index 2 is row 3, as None takes row 0. It compares
// addresses, not contents, so the pointer has to come from machine_profiles(); a copy of a profile
// would select None.
int row_of(const gcode::MachineProfile* profile)
{
    if (!profile)
        return 0;
    const auto profiles = gcode::machine_profiles();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (&profiles[i] == profile)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Red text under the fields, shown while OK is refused.
QLabel* problems_label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("problems"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, QColor(170, 0, 0));
    label->setPalette(look);
    label->hide();
    return label;
}

}  // namespace

// The parts are built from the parameter, not from body_: members are initialised in the order the
// class declares them, and body_ is the last, so it doesn't exist yet when the parts need it.
MachineProfileDialog::MachineProfileDialog(const gcode::MachineProfile* current, const gcode::MachineBody& body,
                                           QWidget* parent)
    : QDialog(parent),
      list_(new QListWidget(this)),
      toolchange_(new ToolChangeFields(body, this)),
      motion_(new MotionFields(body.motion, this)),
      klipper_(new KlipperFields(body.klipper, this)),
      marlin_(new MarlinFields(body.marlin, this)),
      problems_(problems_label(this)),
      body_(body)
{
    setWindowTitle(QStringLiteral("Machine Profile"));
    auto* intro = new QLabel(QStringLiteral("Choose the firmware of your machine. Its profile sets the extension, the "
                                            "comment character and the tool-change code, fits each job to it and "
                                            "checks what Start writes."),
                             this);
    intro->setWordWrap(true);
    list_->setObjectName(QStringLiteral("profile_list"));
    list_->setAccessibleName(QStringLiteral("Machine profiles"));
    add_rows(*list_);
    // Done before the signal is connected, so the handler below doesn't run for this first row.
    // That is why the tool-change part, the details and the motion part are each set once by hand
    // in this constructor.
    list_->setCurrentRow(row_of(current));
    toolchange_->set_profile(current);
    auto* details = new QLabel(details_of(current), this);
    details->setObjectName(QStringLiteral("profile_details"));
    details->setTextFormat(Qt::PlainText);
    details->setWordWrap(true);
    details->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    connect(list_, &QListWidget::currentRowChanged, this, [this, details] {
        toolchange_->set_profile(chosen());
        details->setText(details_of(chosen()));
        show_motion_part();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click goes through the same accept() as OK, so a bad field keeps the dialog open
    // here too.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* body_parts = new QHBoxLayout;
    body_parts->addWidget(toolchange_, 0, Qt::AlignTop);
    body_parts->addWidget(motion_, 1);
    body_parts->addWidget(klipper_, 1);
    body_parts->addWidget(marlin_, 1);
    show_motion_part();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    auto* choice = new QHBoxLayout;
    list_->setMaximumWidth(list_->fontMetrics().horizontalAdvance(QStringLiteral("RepRapFirmware")) * 2);
    choice->addWidget(list_, 0);
    choice->addWidget(details, 1);
    layout->addLayout(choice, 1);
    layout->addLayout(body_parts);
    layout->addWidget(problems_);
    layout->addWidget(buttons);
    restore_place(*this, "machine_profile", QSize(940, 600));  // where it was left, on the screen
    // After the place is restored, because the height the wrapped texts need depends on the width
    // the dialog now has.
    fit_height();
}

const gcode::MachineProfile* MachineProfileDialog::chosen() const
{
    const QListWidgetItem* row = list_->currentItem();
    // No current row counts as None, like the -1 that None's own row holds. Any other index leads
    // to a pointer into the table, which row_of() can find again.
    const int index = row ? row->data(Qt::UserRole).toInt() : -1;
    return index < 0 ? nullptr : &gcode::machine_profiles()[static_cast<std::size_t>(index)];
}

gcode::Planner MachineProfileDialog::chosen_planner() const
{
    const gcode::MachineProfile* profile = chosen();
    return profile ? profile->planner : gcode::Planner::approximate;
}

// Each part keeps its values while hidden. The others are hidden before the
// one is shown: showing a part lays the dialog out at once, and two parts side
// by side would widen it for good.
void MachineProfileDialog::show_motion_part()
{
    const gcode::Planner planner = chosen_planner();
    // The Grbl-style part is the fallback for each planner without a part of its own, so None,
    // whose planner is approximate, shows it as well.
    QWidget* shown = motion_;
    if (planner == gcode::Planner::klipper)
        shown = klipper_;
    else if (planner == gcode::Planner::marlin)
        shown = marlin_;
    for (QWidget* part : std::array<QWidget*, 3>{motion_, klipper_, marlin_}) {
        if (part != shown)
            part->hide();
    }
    shown->show();
}

// A layout asks again after each change of what it holds: the part shown, a
// result of Read, the problems of OK.
bool MachineProfileDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // Resizing can cause another layout request, but this comes to rest: fit_height() only ever
    // grows the dialog and does nothing once it is high enough.
    if (event->type() == QEvent::LayoutRequest)
        fit_height();
    return handled;
}

void MachineProfileDialog::fit_height()
{
    int needed = layout()->totalHeightForWidth(width());
    if (needed <= height())
        return;
    // The limit is for the contents alone, so the title bar and borders are taken off: with 1040
    // available and a frame 30 higher than the contents, a need of 1100 becomes 1010.
    if (const QScreen* shown_on = screen())
        needed = std::min(needed, shown_on->availableGeometry().height() - (frameGeometry().height() - height()));
    // Checked again since the limit may have brought the need below the present height; the dialog
    // is never shrunk here.
    if (needed > height())
        resize(width(), needed);
}

MachineChoice MachineProfileDialog::choice() const
{
    return {chosen(), body_};
}

void MachineProfileDialog::accept()
{
    // Works on a copy, so a refused OK leaves body_ and with it choice() untouched. Starting from
    // body_ also carries over the motion settings of the parts that aren't read.
    gcode::MachineBody body = body_;
    QStringList problems;
    toolchange_->read(body, problems);
    // Marlin's read() gives an empty optional both for "all fields empty" and for a bad value.
    // Only `problems` tells them apart, so the copy must not be kept before that list is checked.
    if (chosen_planner() == gcode::Planner::klipper)
        body.klipper = klipper_->read(problems);
    else if (chosen_planner() == gcode::Planner::marlin)
        body.marlin = marlin_->read(problems);
    else
        body.motion = motion_->read(problems);
    if (!problems.isEmpty()) {
        problems_->setText(problems.join(u'\n'));
        problems_->show();
        // A hidden part keeps the marks of an earlier OK: the focus goes to a field shown.
        const QList<QLineEdit*> fields = findChildren<QLineEdit*>();
        const auto bad = std::find_if(fields.begin(), fields.end(), [this](QLineEdit* field) {
            return is_marked(*field) && field->isVisibleTo(this);
        });
        if (bad != fields.end())
            (*bad)->setFocus();
        return;
    }
    problems_->hide();
    // Has to come before QDialog::accept(), which ends exec(); choose() then takes the body from
    // here.
    body_ = body;
    QDialog::accept();
}

std::optional<MachineChoice> MachineProfileDialog::choose(const gcode::MachineProfile* current,
                                                          const gcode::MachineBody& body, QWidget* parent)
{
    MachineProfileDialog dialog(current, body, parent);
    const int answer = dialog.exec();
    // Stored before the answer is looked at, so a cancelled dialog is remembered where it was left
    // too.
    store_place(dialog, "machine_profile");
    if (answer != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

QString machine_status_text(const gcode::MachineProfile* profile)
{
    return QStringLiteral("Machine: ") + (profile ? text_of(profile->name) : text_of(gcode::no_machine_name));
}

}  // namespace ketrun
