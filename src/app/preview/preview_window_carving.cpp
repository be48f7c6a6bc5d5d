// The Carved view's part of the window: the tools in the legend and their
// dialog, and what the status bar says of the point under the pointer.
#include "app/preview/preview_window.h"

#include "app/preview/figures.h"
#include "app/preview/legend.h"
#include "app/preview/path_index.h"
#include "app/preview/preview_canvas.h"
#include "app/preview/tool_dialog.h"

#include <QLabel>

namespace ketrun::preview {
namespace {

constexpr double path_reach = 6;  // pixels from the pointer to the path whose time is told

}  // namespace

void PreviewWindow::show_pointer(QPointF position)
{
    if (!loaded_)
        return;
    const gcode::Units units = loaded_->scene.units;
    QString text = pointer_text(canvas_->camera(), position, units);
    if (const std::optional<double> depth = canvas_->depth_at(position))
        text += QStringLiteral("   ") + depth_text(*depth, units);
    if (const std::optional<double> time = time_under(position))
        text += QStringLiteral("   ") + time_text(*time, loaded_->summary.time);
    pointer_position_->setText(text);
}

// When the tool passes the point of the paths drawn nearest the pointer.
std::optional<double> PreviewWindow::time_under(QPointF position) const
{
    const Switches& switches = legend_->switches();
    if (loaded_->times.empty() || (canvas_->camera().view == View::carved && !switches.carved_paths))
        return std::nullopt;
    const auto point = loaded_->index.nearest(loaded_->scene, canvas_->camera(), switches, position, path_reach);
    return point ? time_at(loaded_->times, *point) : std::nullopt;
}

// The choice stays in the preview: it only changes how the Carved view cuts.
void PreviewWindow::choose_tool(int piece)
{
    if (!loaded_ || piece < 0 || static_cast<std::size_t>(piece) >= shown_tools_.size())
        return;
    const auto index = static_cast<std::size_t>(piece);
    auto* dialog = new ToolDialog(slot_text(loaded_->job.pieces[index].slot), shown_tools_[index], this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, index] {
        if (chosen_.size() <= index)
            chosen_.resize(index + 1);
        chosen_[index] = dialog->tool();
        shown_tools_[index] = dialog->tool();
        legend_->show_tools(shown_tools_);
        canvas_->set_chosen_tools(chosen_);
    });
    dialog->open();
}

void PreviewWindow::show_tools(const std::vector<carving::Tool>& piece_tools)
{
    shown_tools_ = piece_tools;
    legend_->show_tools(shown_tools_);
}

}  // namespace ketrun::preview
