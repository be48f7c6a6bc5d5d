// The "Ketrun Preview" window: the jobs a Start would write, read on a
// thread of their own and drawn beside their summary. It changes nothing
// outside itself.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/job_loader.h"
#include "app/preview/path_time_lookup.h"
#include "app/preview/surface_carver.h"
#include "gcode/job.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMainWindow>

#include <memory>
#include <optional>
#include <vector>

class QActionGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace ketrun::preview {

class Legend;
class PreviewCanvas;
class SummaryPanel;

class PreviewWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    // Offers `jobs` in the job selector (shown for more than one) and reads the first.
    void show_jobs(std::vector<gcode::Job> jobs);
    // Reads the job shown again, from its files as they are now.
    void reload();
    // Gives up the reading under way and offers to read again.
    void cancel();

    // The job shown; null while it is read, and when it couldn't be.
    const LoadedJob* loaded() const noexcept { return loaded_.get(); }
    // The status bar still waits to say when the tool passes the pointer.
    bool pointer_time_pending() const noexcept { return time_lookup_.pending(); }

protected:
    // Keeps where the window was for the next time it opens.
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int progress_steps = 1000;

    void create_status_bar();
    void create_tool_bar();
    QWidget* create_central();
    void add_view_action(QActionGroup* group, const QString& text, View view, const QKeySequence& shortcut);
    QWidget* create_drawing_side();
    QWidget* create_reading_page();
    QWidget* create_message_page();
    QWidget* create_notice();
    void connect_loader();
    void fit_summary_column();

    void read(int index);
    void watch(const gcode::Job& job);
    void show_progress(quint64 done, quint64 total);
    void show_loaded(std::shared_ptr<const LoadedJob> job);
    void show_message(const QString& message);
    void file_changed(const QString& file);

    void show_pointer(QPointF position);
    void look_up_time(QPointF position, const QString& said);
    void choose_tool(int piece);
    void show_tools(const std::vector<carving::Tool>& piece_tools);

    std::vector<gcode::Job> jobs_;
    int current_ = 0;
    std::shared_ptr<const LoadedJob> loaded_;
    ChosenTools chosen_;                      // by piece, the tools changed in the preview
    std::vector<carving::Tool> shown_tools_;  // by piece, as the legend shows them
    JobLoader loader_{this};
    PathTimeLookup time_lookup_{this};
    QFileSystemWatcher watcher_;
    // Each watched file's time and size when its reading began: a change
    // told later that left both as they were (a late or repeated
    // notification) is no change.
    QHash<QString, std::pair<QDateTime, qint64>> read_stamps_;

    QComboBox* job_selector_ = nullptr;
    QAction* job_selector_action_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* reading_page_ = nullptr;
    QWidget* message_page_ = nullptr;
    QLabel* reading_label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* notice_text_ = nullptr;
    Legend* legend_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    SummaryPanel* summary_ = nullptr;
    QScrollArea* summary_scroll_ = nullptr;
    QSplitter* splitter_ = nullptr;
    bool column_set_by_user_ = false;  // the handle between drawing and summary was dragged
    QLabel* pointer_position_ = nullptr;
};

}  // namespace ketrun::preview
