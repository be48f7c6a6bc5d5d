// The rows of the main window that differ only in their texts and names: the
// five file slots, the three text settings and the checklist lines.
#pragma once

#include "app/main_window/main_window.h"

namespace ketrun {

struct MainWindow::FileSlot {
    const char* key;          // the slot key, also the name of its display
    const char* name;         // as in its caption: MAIN, V-CLEAN, ...
    const char* caption;
    const char* button_name;
    const char* placeholder;  // shown while the slot is unset
    const char* menu_entry;   // its entry in the File menu
    const char* shortcut;     // of that entry, or nullptr
    const char* entry;        // appended to the message list when a file is chosen
    QLabel* MainWindow::*display;
    QPushButton* MainWindow::*button;
    QLabel* MainWindow::*line;  // grayed when a file is chosen
};

struct MainWindow::SettingRow {
    const char* key;  // the settings key
    const char* name;  // in words, for screen readers
    const char* caption;
    const char* button_name;
    const char* display_name;
    const char* menu_entry;  // its entry in the Input menu
    QLabel* MainWindow::*display;
    QPushButton* MainWindow::*button;
    QLabel* MainWindow::*line;  // grayed when the setting is changed
};

struct MainWindow::ChecklistLine {
    QLabel* MainWindow::*label;
    const char* text;
};

}  // namespace ketrun
