// The commands of the main window's buttons, check box and menu entries.
#include "app/main_window/main_window.h"

#include "app/main_window/accessible_texts.h"
#include "app/main_window/error_window.h"
#include "app/machine/machine_profile_dialog.h"
#include "app/main_window/main_window_rows.h"
#include "app/main_window/message_list.h"
#include "app/preview/show_preview.h"
#include "app/main_window/text_conversion.h"
#include "app/main_window/widget_looks.h"
#include "settings/machine_body_setting.h"
#include "settings/machine_setting.h"
#include "widgets/shown_paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <stdexcept>
#include <string_view>

namespace ketrun {

namespace {

const char* yes_no(bool on)
{
    return on ? "Yes" : "No";
}

// The profile's extension, comment character and tool-change code, in the
// order of the setting rows.
std::array<QString, 3> profile_values(const gcode::MachineProfile& profile)
{
    return {from_local(profile.extension), from_local(profile.commentchar), from_local(profile.toolchange)};
}

}  // namespace

void MainWindow::select_file(const QString& param)
{
    const FileSlot& slot = file_slot(param);
    const QString file = QFileDialog::getOpenFileName(this, QString(), dialog_folder(slot),
                                                      QStringLiteral("ngc files (*.ngc);;all files (*.*)"));
    if (file.isEmpty())
        return;  // cancelled: the slot keeps what it had
    choose_and_offer(slot, file);
}

void MainWindow::user_input(const QString& thing)
{
    const SettingRow& setting = setting_row(thing);
    bool confirmed = false;
    const QString value = QInputDialog::getText(this, QStringLiteral("Changing ") + thing,
                                                QStringLiteral("Enter the value for ") + thing + u':',
                                                QLineEdit::Normal, QString(), &confirmed);
    if (!confirmed)
        return;
    change_setting(setting, value);
}

// What a Change... command does with the value entered: show, store, gray.
void MainWindow::change_setting(const SettingRow& setting, const QString& value)
{
    show_setting(setting, value);
    run_command([&] {
        config_save(setting.key, to_local(value), user_section, log_sink());
        gray(this->*setting.line);
    });
}

// A profile sets the three values as the Change... commands would; its name
// goes to the Machine section and the status bar, the body beside it.
void MainWindow::machine_profile()
{
    const std::optional<MachineChoice> chosen = MachineProfileDialog::choose(machine_, body_, this);
    if (!chosen)
        return;
    if (const gcode::MachineProfile* profile = chosen->profile) {
        const std::array<QString, 3> values = profile_values(*profile);
        for (std::size_t i = 0; i < values.size(); ++i)
            change_setting(setting_rows[i], values[i]);
    }
    run_command([&] {
        store_machine_setting(chosen->profile);
        store_machine_body(chosen->body);
    });
    set_machine(chosen->profile);
    set_body(chosen->body);
}

// A profile saved in Ketrun.ini is in force from start-up: its three values
// are shown as choosing it sets them, over any the User section holds (as
// the command line takes them); nothing is written, and an entry says so.
void MainWindow::start_with_machine(const gcode::MachineProfile& profile)
{
    const std::array<QString, 3> values = profile_values(profile);
    for (std::size_t i = 0; i < values.size(); ++i)
        show_setting(setting_rows[i], values[i]);
    set_machine(&profile);
    log(to_local(QStringLiteral("Machine profile %1 from Ketrun.ini: extension %2, comment character %3, "
                                "tool-change code %4\n")
                     .arg(from_local(profile.name), values[0], values[1], values[2])));
}

void MainWindow::set_machine(const gcode::MachineProfile* profile)
{
    machine_ = profile;
    if (!machine_label_ && !profile)
        return;
    if (!machine_label_)
        create_status_bar();
    machine_label_->setText(machine_status_text(profile));
}

void MainWindow::set_body(const gcode::MachineBody& body)
{
    body_ = body;
}

void MainWindow::check_box()
{
    run_command([this] {
        save_flag(user_section);
        gray(instruction7_label);
    });
}

// Switches the flag as a click on the check box does.
void MainWindow::toggle_check()
{
    checkb->setChecked(!checkb->isChecked());
    check_box();
}

void MainWindow::config_read_user()
{
    run_command([this] {
        const Settings user = read_settings(user_section);
        const std::string* values[] = {&user.extension, &user.commentchar, &user.toolchange};
        for (const SettingRow& setting : setting_rows)
            show_setting(setting, QString::fromLocal8Bit(*values[&setting - setting_rows]));
        checkb->setChecked(user.concatenate);
    });
}

void MainWindow::config_default_save()
{
    run_command([this] {
        for (const SettingRow& setting : setting_rows)
            config_save(setting.key, to_local((this->*setting.display)->text()), default_section, log_sink());
        save_flag(default_section);
        log("The DEFAULT settings were updated\n");
    });
}

void MainWindow::start_button()
{
    run_command([this] { run_processing(snapshot(), log_sink()); }, chosen_files());
}

// Shows what Start would write, changing nothing here.
void MainWindow::preview_job()
{
    run_command([this] { show_preview(this, snapshot()); }, chosen_files());
}

// Ends the program, also while Help or error windows are open.
void MainWindow::exit_program()
{
    close();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

// The core names the files as they were chosen; the list shows them the system's way.
void MainWindow::log(std::string_view entry)
{
    output->append(with_shown_folders(from_local(entry), chosen_files()));
}

QStringList MainWindow::chosen_files() const
{
    QStringList files;
    for (const QString& file : files_)
        if (!file.isEmpty())
            files << file;
    return files;
}

RunSnapshot MainWindow::snapshot() const
{
    RunSnapshot run;
    run.main = slot_path(file_slots[0]);
    run.vclean = slot_path(file_slots[1]);
    run.clean = slot_path(file_slots[2]);
    run.start = slot_path(file_slots[3]);
    run.end = slot_path(file_slots[4]);
    run.extension = to_local(gyro->text());
    run.commentchar = to_local(pizza->text());
    run.toolchange = to_local(cod->text());
    run.concatenate = checkb->isChecked();
    run.machine = machine_;
    run.body = body_;
    return run;
}

const MainWindow::FileSlot& MainWindow::file_slot(const QString& key) const
{
    for (const FileSlot& slot : file_slots)
        if (key == QLatin1StringView(slot.key))
            return slot;
    throw std::invalid_argument("No file slot named " + to_local(key));
}

const MainWindow::SettingRow& MainWindow::setting_row(const QString& key) const
{
    for (const SettingRow& setting : setting_rows)
        if (key == QLatin1StringView(setting.key))
            return setting;
    throw std::invalid_argument("No setting named " + to_local(key));
}

// A slot is set while its display shows anything but its placeholder, an empty text included.
std::optional<std::filesystem::path> MainWindow::slot_path(const FileSlot& slot) const
{
    if (!slot_is_set(slot))
        return std::nullopt;
    return to_path(slot_file(slot));
}

const QString& MainWindow::slot_file(const FileSlot& slot) const
{
    return files_[&slot - file_slots];
}

bool MainWindow::slot_is_set(const FileSlot& slot) const
{
    return (this->*slot.display)->text() != QLatin1StringView(slot.placeholder);
}

void MainWindow::show_setting(const SettingRow& setting, const QString& value)
{
    (this->*setting.display)->setText(value);
    describe_setting_row(*(this->*setting.button), *(this->*setting.display), QString::fromLatin1(setting.name),
                         value);
}

// The file dialog opens in the folder of the slot's file, or else in the
// folder chosen last, or else in the working directory.
QString MainWindow::dialog_folder(const FileSlot& slot) const
{
    if (const QString& current = slot_file(slot); !current.isEmpty())
        return QFileInfo(current).absolutePath();
    return last_folder_.isEmpty() ? QDir::currentPath() : last_folder_;
}

LogSink MainWindow::log_sink()
{
    return [this](std::string_view entry) { log(entry); };
}

void MainWindow::save_flag(std::string_view section)
{
    config_save("concatenate", yes_no(checkb->isChecked()), section, log_sink());
}

}  // namespace ketrun
