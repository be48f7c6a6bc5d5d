/*
 * Shows a job's figures and warnings as a column of text fields above a list. The constructor
 * builds the widgets once and ends with clear(); from then on show_job() fills them from a
 * LoadedJob and clear() empties them, as often as needed. show_job() needs no clear() before it,
 * since it sets each figure, the warning rows and what is visible itself. The helpers at the top
 * turn parts of the job into text.
 */
#include "app/preview/summary_panel.h"

#include "app/preview/figures.h"
#include "app/preview/path_text.h"
#include "app/preview/wrapped_figure.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace ketrun::preview {
namespace {

QString lines_text(const LoadedJob& job)
{
    QStringList lines;
    // Line counts and slots are matched by piece index, so the shorter list sets how many rows are
    // written.
    for (std::size_t i = 0; i < job.summary.piece_lines.size() && i < job.scene.piece_slots.size(); ++i)
        lines << QStringLiteral("%1: %2").arg(slot_text(job.scene.piece_slots[i])).arg(job.summary.piece_lines[i]);
    return lines.join(u'\n');
}

// The time, and which model gave it.
QString time_text(const gcode::JobSummary& summary)
{
    // The "feed" model is described here in words; the name of any other goes through
    // planner_label().
    const QString model = summary.time_model == "feed" ? QStringLiteral("length at the feed; no motion settings")
                                                       : QString::fromUtf8(gcode::planner_label(summary.time_model));
    return duration_text(summary.time) + QStringLiteral(" (") + model + u')';
}

// How the new tool gets its zero, from the job's tool-change block; empty without one.
QString new_tool_text(const gcode::Job& job)
{
    // The first tool-change piece decides, as it does in SceneBuilder.
    for (const gcode::Piece& piece : job.pieces)
        if (piece.slot == gcode::Slot::toolchange)
            return QString::fromStdString(piece.note);
    return {};
}

}  // namespace

SummaryPanel::SummaryPanel(QWidget* parent) : QWidget(parent)
{
    stop_warning_ = new QLabel;
    stop_warning_->setObjectName(QStringLiteral("stop_warning"));
    stop_warning_->setWordWrap(true);
    // Left to itself, a QLabel guesses whether its text is rich text; this shows the characters as
    // they are.
    stop_warning_->setTextFormat(Qt::PlainText);
    stop_warning_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // It wraps to the column's width; the figures choose that width.
    stop_warning_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* figures = new QGroupBox(QStringLiteral("Summary"));
    auto* form = new QFormLayout(figures);
    output_ = add_figure(form, QStringLiteral("output"), QStringLiteral("Output"));
    size_ = add_figure(form, QStringLiteral("size"), QStringLiteral("Size (X × Y)"));
    depth_ = add_figure(form, QStringLiteral("depth"), QStringLiteral("Depth"));
    cut_length_ = add_figure(form, QStringLiteral("cut_length"), QStringLiteral("Cutting"));
    rapid_length_ = add_figure(form, QStringLiteral("rapid_length"), QStringLiteral("Rapids"));
    time_ = add_figure(form, QStringLiteral("time"), QStringLiteral("Estimated time"));
    pauses_ = add_figure(form, QStringLiteral("pauses"), QStringLiteral("Pauses"));
    tool_changes_ = add_figure(form, QStringLiteral("tool_changes"), QStringLiteral("Tool changes"));
    new_tool_ = add_figure(form, QStringLiteral("new_tool"), QStringLiteral("New tool"));
    lines_ = add_figure(form, QStringLiteral("lines"), QStringLiteral("Lines"));

    auto* warning_box = new QGroupBox(QStringLiteral("Warnings"));
    warnings_ = new QTreeWidget;
    warnings_->setObjectName(QStringLiteral("warnings"));
    warnings_->setHeaderLabels({QStringLiteral("Piece"), QStringLiteral("Line"), QStringLiteral("Warning")});
    warnings_->setRootIsDecorated(false);
    // Lets the tree take one row's height for the rest instead of measuring each.
    warnings_->setUniformRowHeights(true);
    warnings_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The rows in sight set the widths: measuring a thousand warnings at
    // every resize would hold the window up for tens of milliseconds.
    warnings_->header()->setResizeContentsPrecision(0);
    // The last column takes the width left over instead of fitting its contents, so a long warning
    // can be cut short; show_warnings() puts the whole text in a tooltip.
    warnings_->header()->setStretchLastSection(true);
    more_warnings_ = new QLabel;
    more_warnings_->setObjectName(QStringLiteral("more_warnings"));
    auto* warning_layout = new QVBoxLayout(warning_box);
    warning_layout->addWidget(warnings_);
    warning_layout->addWidget(more_warnings_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stop_warning_);
    layout->addWidget(figures);
    // The only stretch in the column: spare height goes to the warnings.
    layout->addWidget(warning_box, 1);
    // Comes last because it works on the widgets made above.
    clear();
}

WrappedFigure* SummaryPanel::add_figure(QFormLayout* form, const QString& name, const QString& label)
{
    auto* figure = new WrappedFigure;
    figure->setObjectName(name);
    figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The row hands the figure to the form's parent widget, which deletes it.
    form->addRow(label, figure);
    return figure;
}

void SummaryPanel::show_job(const LoadedJob& job)
{
    const auto& ends = job.summary.program_ends_before_last_piece;
    // Only the first early program end is told, however many there are.
    stop_warning_->setText(ends.empty() ? QString() : stop_text(job.scene.piece_slots, ends.front()));
    stop_warning_->setVisible(!ends.empty());
    show_figures(job);
    show_warnings(job);
}

void SummaryPanel::show_figures(const LoadedJob& job)
{
    const gcode::JobSummary& summary = job.summary;
    const gcode::Units units = job.scene.units;
    const gcode::Bounds& cuts = summary.cut_bounds;
    output_->set_text(path_text(job.job.output.filename()));
    // Measured on the cuts alone, so rapids don't widen it: cuts from X-5 to X45 are 50 across.
    // Empty bounds have no extent to subtract and are caught first.
    size_->set_text(cuts.empty() ? QStringLiteral("no cuts")
                                : size_text(cuts.max.x - cuts.min.x, units) + QStringLiteral(" × ") +
                                      size_text(cuts.max.y - cuts.min.y, units));
    // Depth counts down from Z0, not from the highest cut: a lowest cut at Z-3.2 gives 3.2.
    depth_->set_text(cuts.empty() ? QStringLiteral("no cuts") : size_text(-cuts.min.z, units));
    cut_length_->set_text(length_text(summary.cut_length, units));
    rapid_length_->set_text(length_text(summary.rapid_length, units));
    time_->set_text(time_text(summary));
    pauses_->set_text(summary.pauses ? QStringLiteral("%1 (waiting for you, not in the time)").arg(summary.pauses)
                                    : QStringLiteral("none"));
    tool_changes_->set_text(QString::number(summary.tool_changes));
    const QString new_tool = new_tool_text(job.job);
    new_tool_->set_text(new_tool.isEmpty() ? QStringLiteral("no tool change") : new_tool);
    lines_->set_text(lines_text(job));
}

void SummaryPanel::show_warnings(const LoadedJob& job)
{
    const gcode::Warnings& warnings = job.summary.warnings;
    warnings_->clear();
    QList<QTreeWidgetItem*> rows;
    for (const gcode::Warning& warning : warnings.kept()) {
        const QString text = QString::fromStdString(warning.text);
        auto* row = new QTreeWidgetItem(
            {slot_text(job.scene.slot_of(warning.source.piece)), QString::number(warning.source.line), text});
        row->setToolTip(2, text);
        rows << row;
    }
    // Adding the rows in one call tells the view of them once, not once a row. The tree owns them
    // from here, and its clear() deletes them.
    warnings_->addTopLevelItems(rows);
    // Only some warnings may be kept: 1,250 in total with 1,000 kept leaves "and 250 more". The
    // subtraction is unsigned, so it relies on the total being no less than the number kept.
    const std::uint64_t more = warnings.total() - warnings.kept().size();
    more_warnings_->setText(more ? QStringLiteral("and %1 more").arg(more) : QString());
    more_warnings_->setVisible(more > 0);
}

// clear() and width_to_unwrap() both walk this list. A figure added in the constructor must join
// it, and the array grow with it, or clear() would leave the last job's text in it.
std::array<WrappedFigure*, 10> SummaryPanel::figures() const
{
    return {output_, size_, depth_, cut_length_, rapid_length_, time_, pauses_, tool_changes_, new_tool_, lines_};
}

int SummaryPanel::width_to_unwrap() const
{
    // The largest shortfall is enough, as the figures share one column: hints of 180 and 240 at a
    // width of 200 give 40. Starting at 0 keeps the result from going negative when they all fit.
    int wider = 0;
    for (const WrappedFigure* figure : figures())
        wider = std::max(wider, figure->sizeHint().width() - figure->width());
    return wider;
}

void SummaryPanel::clear()
{
    // Hiding is enough for the two labels, since show_job() sets their text anew before it decides
    // whether they show.
    stop_warning_->hide();
    for (WrappedFigure* figure : figures())
        figure->set_text(QString());
    warnings_->clear();
    more_warnings_->hide();
}

}  // namespace ketrun::preview
