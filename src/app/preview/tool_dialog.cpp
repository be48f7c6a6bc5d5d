/*
 * Builds the form from a given tool and reads a tool back from its fields. The fields hold the
 * only state: tool() puts together whatever they show at the moment, and shape_changed() uses it
 * to decide whether the angle can be edited.
 */
#include "app/preview/tool_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

namespace ketrun::preview {
namespace {

using carving::ToolKind;

QDoubleSpinBox* spin_box(const QString& name, double low, double high, double value, const QString& suffix)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    // Decimals and range come before the value, because the box rounds and clips a value as it is
    // set. With its default two decimals 0.397 would become 0.4, and with its default maximum of
    // 99.99 a diameter of 150 would be cut down. A tool outside the range comes back changed even
    // if nobody edits it: an angle of 0 returns as 1.
    box->setDecimals(3);
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

}  // namespace

ToolDialog::ToolDialog(const QString& piece, const carving::Tool& tool, QWidget* parent)
    : QDialog(parent),
      shape_(new QComboBox),
      angle_(spin_box(QStringLiteral("angle"), 1, 179, tool.angle, QStringLiteral("\u00B0"))),
      diameter_(spin_box(QStringLiteral("diameter"), 0.01, 1000, tool.diameter, QStringLiteral(" mm")))
{
    setObjectName(QStringLiteral("tool_dialog"));
    setWindowTitle(QStringLiteral("Tool of %1").arg(piece));
    shape_->setObjectName(QStringLiteral("shape"));
    shape_->addItem(QStringLiteral("V-bit"), static_cast<int>(ToolKind::vbit));
    shape_->addItem(QStringLiteral("Flat"), static_cast<int>(ToolKind::flat));
    shape_->addItem(QStringLiteral("Ball"), static_cast<int>(ToolKind::ball));
    // Found by the stored kind, so the order of the entries is free. The signal is connected only
    // afterwards; the call at the end of the constructor sets the angle's first state.
    shape_->setCurrentIndex(shape_->findData(static_cast<int>(tool.kind)));
    connect(shape_, &QComboBox::currentIndexChanged, this, &ToolDialog::shape_changed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The layout belongs to the dialog, so the rows added to it make the dialog the parent and
    // owner of the fields.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Shape:"), shape_);
    form->addRow(QStringLiteral("&Angle:"), angle_);
    form->addRow(QStringLiteral("&Diameter:"), diameter_);
    form->addRow(buttons);
    shape_changed();
}

carving::Tool ToolDialog::tool() const
{
    return {static_cast<ToolKind>(shape_->currentData().toInt()), angle_->value(), diameter_->value()};
}

// Only a V-bit has an angle.
void ToolDialog::shape_changed()
{
    angle_->setEnabled(tool().kind == ToolKind::vbit);
}

}  // namespace ketrun::preview
