// The main window. It is the program's state: the slot displays, the setting
// displays and the check box hold the current choices, which the commands
// change and the Start command reads.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"
#include "files/log_sink.h"
#include "processing/processing_run.h"
#include "settings/settings_file.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string_view>

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QScrollBar;

namespace ketrun {

class MessageList;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Shows the values of `defaults` in the setting displays and the check box.
    explicit MainWindow(const Settings& defaults, QWidget* parent = nullptr);

    // `param` is a slot key: first_file, vclean_file, clean_file, begin_file or end_file.
    void select_file(const QString& param);
    // Sets slot `param` back to its placeholder; its checklist line stays gray.
    void clear_file(const QString& param);
    // Fills the unset V-CLEAN and CLEAN slots with the clean-up files beside MAIN.
    void find_clean_up_files();
    // Chooses the files given at start-up: the first as MAIN, the others by their names.
    void open_files(const QStringList& files);
    // `thing` is a settings key: extension, commentchar or toolchange.
    void user_input(const QString& thing);
    void check_box();
    void toggle_check();
    void config_read_user();
    void config_default_save();
    void start_button();
    void preview_job();
    void machine_profile();
    // The machine profile Start fits and checks the job for; nullptr: none.
    void set_machine(const gcode::MachineProfile* profile);
    // The profile saved in Ketrun.ini, at start-up: its values shown, an entry.
    void start_with_machine(const gcode::MachineProfile& profile);
    // The machine's body (tool change, motion settings) Start and the preview read.
    void set_body(const gcode::MachineBody& body);
    void exit_program();

    // Appends `entry`, in the system's encoding, to the message list.
    void log(std::string_view entry);
    // The slots, settings and flag as a run reads them.
    RunSnapshot snapshot() const;

protected:
    // Files dropped on a slot's row choose that slot; elsewhere, MAIN.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct FileSlot;
    struct SettingRow;
    struct ChecklistLine;
    static const FileSlot file_slots[5];
    static const SettingRow setting_rows[3];
    static const ChecklistLine checklist_lines[10];
    static constexpr int first_file_row = 1;  // the grid row of MAIN; the other slots follow

    void set_looks();
    QGridLayout* create_grid();
    void create_file_rows(QGridLayout* grid);
    void add_clear_action(const FileSlot& slot);
    void create_setting_rows(QGridLayout* grid, const Settings& defaults);
    void create_check_box(QGridLayout* grid, bool concatenate);
    void create_message_list(QGridLayout* grid);
    void create_checklist(QGridLayout* grid);
    void create_bottom_buttons(QGridLayout* grid);
    void create_status_bar();
    void change_setting(const SettingRow& setting, const QString& value);
    void create_menus();
    void create_file_menu();
    void create_input_menu();
    void create_start_menu();
    void create_help_menu();
    QMenu* add_menu(const QString& title);
    template <class Command>
    QAction* add_entry(QMenu* menu, const QString& text, Command command, const QList<QKeySequence>& shortcuts = {});
    QPushButton* add_button(QGridLayout* grid, int row, int column, const QString& name, const QString& text,
                            int characters);

    const FileSlot& file_slot(const QString& key) const;
    const SettingRow& setting_row(const QString& key) const;
    std::optional<std::filesystem::path> slot_path(const FileSlot& slot) const;
    bool slot_is_set(const FileSlot& slot) const;
    const QString& slot_file(const FileSlot& slot) const;
    QStringList chosen_files() const;
    const FileSlot& slot_at(const QPoint& position) const;
    void choose_file(const FileSlot& slot, const QString& file);
    void choose_and_offer(const FileSlot& slot, const QString& file);
    void choose_by_name(const QStringList& files, bool first_is_main);
    void offer_clean_up_files();
    void show_file(const FileSlot& slot, const QString& file);
    void show_setting(const SettingRow& setting, const QString& value);
    QString dialog_folder(const FileSlot& slot) const;
    LogSink log_sink();
    void save_flag(std::string_view section);

    QLabel* first_file = nullptr;
    QLabel* vclean_file = nullptr;
    QLabel* clean_file = nullptr;
    QLabel* begin_file = nullptr;
    QLabel* end_file = nullptr;
    QPushButton* first_file_button = nullptr;
    QPushButton* vclean_button = nullptr;
    QPushButton* clean_button = nullptr;
    QPushButton* begin_file_button = nullptr;
    QPushButton* end_file_button = nullptr;

    QLabel* gyro = nullptr;
    QLabel* pizza = nullptr;
    QLabel* cod = nullptr;
    QPushButton* extension_button = nullptr;
    QPushButton* commentchar_button = nullptr;
    QPushButton* toolchange_button = nullptr;

    QCheckBox* checkb = nullptr;  // its state is the concatenation flag
    MessageList* output = nullptr;
    QScrollBar* scroller = nullptr;

    QFrame* instruction_frame = nullptr;
    QLabel* instruction1_label = nullptr;
    QLabel* instruction2_label = nullptr;
    QLabel* instruction3_label = nullptr;
    QLabel* instruction4_label = nullptr;
    QLabel* instruction5_label = nullptr;
    QLabel* instruction6_label = nullptr;
    QLabel* instruction7_label = nullptr;
    QLabel* instruction8_label = nullptr;
    QLabel* instruction9_label = nullptr;
    QLabel* instruction10_label = nullptr;

    QPushButton* exit_button = nullptr;
    QPushButton* startb = nullptr;

    QAction* clear_actions_[5] = {};  // "Clear" of each file slot, in slot order
    // Each slot's file as it was chosen, which the run reads (the display
    // shows it the system's way); empty when unset.
    QString files_[5];
    QString last_folder_;  // the folder of the file chosen last in this run
    const gcode::MachineProfile* machine_ = nullptr;
    gcode::MachineBody body_;
    QLabel* machine_label_ = nullptr;  // in the status bar: "Machine: Grbl 1.1"
};

}  // namespace ketrun
