/*
 * Builds the legend's rows of check boxes and tool buttons and keeps the switches they set.
 * show_pieces rebuilds the entries for a job, and show_tools then writes the tools on the buttons,
 * so it has to follow each rebuild. A toggled box updates switches_ first and then sends the whole
 * set; a pressed tool button only reports its piece and changes nothing itself.
 */
#include "app/preview/legend.h"

#include "app/preview/figures.h"
#include "app/preview/flow_layout.h"
#include "app/preview/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QHBoxLayout>

#include <algorithm>

namespace ketrun::preview {
namespace {

constexpr QSize swatch_size(36, 12);

// In the device's pixels, so that a swatch is sharp on a scaled screen.
QPixmap swatch_pixmap()
{
    // At a ratio of 2 the pixmap has 72 by 24 pixels, while painting on it still uses the 36 by 12
    // coordinates of swatch_size.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(swatch_size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon depth_swatch(gcode::Slot slot)
{
    QPixmap pixmap = swatch_pixmap();
    QPainter painter(&pixmap);
    // The gradient spans the logical width, so the shallowest colour sits at the left edge and the
    // deepest at the right on a screen of any scale.
    QLinearGradient shades(0, 0, swatch_size.width(), 0);
    shades.setColorAt(0, QColor::fromRgb(cut_colour(slot, 0)));
    shades.setColorAt(1, QColor::fromRgb(cut_colour(slot, 1)));
    painter.fillRect(pixmap.rect(), shades);
    return QIcon(pixmap);
}

QIcon dash_swatch()
{
    QPixmap pixmap = swatch_pixmap();
    // A new pixmap's contents are undefined, so it is filled before the dashes are drawn, and
    // before a painter is open on it.
    pixmap.fill(background_colour);
    QPainter painter(&pixmap);
    painter.setPen(QPen(rapid_colour, 1, Qt::DashLine));
    painter.drawLine(0, swatch_size.height() / 2, swatch_size.width(), swatch_size.height() / 2);
    return QIcon(pixmap);
}

// An entry's check box, named after its text.
QCheckBox* switch_box(const QString& text, const QIcon& icon, bool checked)
{
    auto* entry = new QCheckBox(text);
    entry->setObjectName(text);
    entry->setIcon(icon);
    entry->setIconSize(swatch_size);
    // Set before the caller connects to toggled, so building an entry doesn't announce a switch
    // change.
    entry->setChecked(checked);
    return entry;
}

}  // namespace

Legend::Legend(QWidget* parent) : QWidget(parent), entries_(new FlowLayout(this, 12))
{
    entries_->setContentsMargins(4, 2, 4, 2);
    setObjectName(QStringLiteral("legend"));
    setToolTip(QStringLiteral("Lighter is shallower, darker is deeper. Uncheck an entry to hide its paths."));
}

void Legend::show_pieces(const std::vector<gcode::Slot>& piece_slots)
{
    // Deleting a layout item leaves its widget alive, so the widget goes first, taking the check
    // box and button inside it along. The item is already out of the layout by then.
    while (QLayoutItem* item = entries_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old buttons are gone, so their pointers are cleared too. The list keeps a place for each
    // piece, tool changes included, so that indices match the job's: with a tool change as piece
    // 1, the next piece's button is still at 2.
    tool_buttons_.assign(piece_slots.size(), nullptr);
    for (std::size_t piece = 0; piece < piece_slots.size(); ++piece) {
        const gcode::Slot slot = piece_slots[piece];
        if (slot == gcode::Slot::toolchange)
            continue;
        QCheckBox* entry = add_piece_entry(static_cast<int>(piece), slot);
        connect(entry, &QCheckBox::toggled, this, [this, slot](bool on) {
            switches_.show(slot, on);
            emit switches_changed(switches_);
        });
    }
    // switches_ outlives the entries, so a box the user unchecked comes back unchecked after a
    // rebuild.
    QCheckBox* rapids = add_entry(QStringLiteral("Rapids"), dash_swatch(), switches_.rapids);
    connect(rapids, &QCheckBox::toggled, this, [this](bool on) {
        switches_.rapids = on;
        emit switches_changed(switches_);
    });
    QCheckBox* paths = add_entry(QStringLiteral("Paths on carving"), QIcon(), switches_.carved_paths);
    paths->setToolTip(QStringLiteral("The paths over the Carved view's surface"));
    connect(paths, &QCheckBox::toggled, this, [this](bool on) {
        switches_.carved_paths = on;
        emit switches_changed(switches_);
    });
}

void Legend::show_tools(const std::vector<carving::Tool>& piece_tools)
{
    // The two lists may differ in length; only pieces in both are written, and those without a
    // button are passed over.
    for (std::size_t piece = 0; piece < tool_buttons_.size() && piece < piece_tools.size(); ++piece)
        if (tool_buttons_[piece])
            tool_buttons_[piece]->setText(QString::fromStdString(piece_tools[piece].label()));
}

// A piece's switch with its tool beside it, kept together on one row.
QCheckBox* Legend::add_piece_entry(int piece, gcode::Slot slot)
{
    auto* pair = new QWidget;
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    QCheckBox* entry = switch_box(slot_text(slot), depth_swatch(slot), switches_.shows(slot));
    layout->addWidget(entry);
    layout->addWidget(tool_button(piece, slot));
    entries_->addWidget(pair);
    return entry;
}

// Reachable by Tab and pressed with Space, as any button.
QToolButton* Legend::tool_button(int piece, gcode::Slot slot)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("tool_%1").arg(piece));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("The tool the Carved view cuts %1 with: click to change it").arg(slot_text(slot)));
    connect(button, &QToolButton::clicked, this, [this, piece] { emit tool_clicked(piece); });
    // Needs the list already sized by show_pieces, since the index isn't checked.
    tool_buttons_[static_cast<std::size_t>(piece)] = button;
    return button;
}

QCheckBox* Legend::add_entry(const QString& text, const QIcon& icon, bool checked)
{
    QCheckBox* entry = switch_box(text, icon, checked);
    entries_->addWidget(entry);
    return entry;
}

}  // namespace ketrun::preview
