// The figures of a job beside its drawing, in the job's units, with its
// warnings; a program end that stops the machine before the last piece
// stands in red at the top. Every text wraps between words, so the column
// may be narrow; it scrolls when the window is too short for it.
#pragma once

#include "app/preview/loaded_job.h"

#include <QWidget>

#include <array>

class QFormLayout;
class QLabel;
class QTreeWidget;

namespace ketrun::preview {

class WrappedFigure;

class SummaryPanel : public QWidget {
    Q_OBJECT

public:
    explicit SummaryPanel(QWidget* parent = nullptr);

    void show_job(const LoadedJob& job);
    void clear();
    // How much wider the panel would have to be for no figure to wrap.
    int width_to_unwrap() const;

private:
    WrappedFigure* add_figure(QFormLayout* form, const QString& name, const QString& label);
    void show_figures(const LoadedJob& job);
    void show_warnings(const LoadedJob& job);
    std::array<WrappedFigure*, 10> figures() const;  // each figure of the form, top to bottom

    QLabel* stop_warning_;
    WrappedFigure* output_;
    WrappedFigure* size_;
    WrappedFigure* depth_;
    WrappedFigure* cut_length_;
    WrappedFigure* rapid_length_;
    WrappedFigure* time_;
    WrappedFigure* pauses_;
    WrappedFigure* tool_changes_;
    WrappedFigure* new_tool_;
    WrappedFigure* lines_;
    QTreeWidget* warnings_;
    QLabel* more_warnings_;
};

}  // namespace ketrun::preview
