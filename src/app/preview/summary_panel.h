// The figures of a job beside its drawing, in the job's units, with its
// warnings; a program end that stops the machine before the last piece
// stands in red at the top.
#pragma once

#include "app/preview/loaded_job.h"

#include <QWidget>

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

private:
    QLabel* add_figure(QFormLayout* form, const QString& name, const QString& label);
    QLabel* add_figure(QFormLayout* form, QLabel* figure, const QString& name, const QString& label);
    void show_figures(const LoadedJob& job);
    void show_warnings(const LoadedJob& job);

    QLabel* stop_warning_;
    QLabel* output_;
    QLabel* size_;
    QLabel* depth_;
    QLabel* cut_length_;
    QLabel* rapid_length_;
    QLabel* time_;
    QLabel* pauses_;
    QLabel* tool_changes_;
    WrappedFigure* new_tool_;
    QLabel* lines_;
    QTreeWidget* warnings_;
    QLabel* more_warnings_;
};

}  // namespace ketrun::preview
