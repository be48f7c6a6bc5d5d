// The Carved view's part of the window: the tools in the legend and their
// dialog, and what the status bar says of the point under the pointer.
#include "app/preview/preview_window.h"

#include "app/preview/figures.h"
#include "app/preview/legend.h"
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
    pointer_position_->setText(text);
    look_up_time(position, text);
}

// When the tool passes the point of the paths drawn nearest the pointer,
// added to what the status bar `said` once it is found.
void PreviewWindow::look_up_time(QPointF position, const QString& said)
{
    const Switches& switches = legend_->switches();
    if (loaded_->times.empty() || (canvas_->camera().view == View::carved && !switches.carved_paths)) {
        time_lookup_.cancel();
        return;
    }
    time_lookup_.request(loaded_, canvas_->camera(), switches, position, path_reach,
                         [this, said, total = loaded_->summary.time](std::optional<double> seconds) {
                             if (seconds)
                                 pointer_position_->setText(said + QStringLiteral("   ") + time_text(*seconds, total));
                         });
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
