/*
 * Pairs object names with hover texts in a table and attaches a ToolTip to each control named
 * there. The names must match those given to the window's controls: a missing one throws a
 * logic_error instead of silently leaving a control without help.
 */
#include "app/main_window/tooltips.h"

#include "widgets/ToolTip.h"

#include <QWidget>

#include <stdexcept>

namespace ketrun {

namespace {

const struct {
    const char* control;
    const char* text;
} tooltip_texts[] = {
    {"checkb", "If this is checked we will concetenate all the files together"},
    {"output", "The system messages will appear here"},
    {"cod", "This is the tool change gcode"},
    {"pizza", "This is the character that will be used for comments"},
    {"gyro", "This is the extension that will be used for all written files"},
    {"exit_button", "Click here to exit the application"},
    {"startb", "Click here to start processing the files"},
    {"toolchange_button", "Click here to change the tool change gcode"},
    {"commentchar_button", "Click here to change the comment character"},
    {"extension_button", "Click here to change the extension used for all written files"},
    {"first_file_button", "Click here to select the MAIN gcode file"},
    {"vclean_button", "Click here to select the VCLEAN gcode file"},
    {"clean_button", "Click here to select the CLEAN gcode file"},
    {"begin_file_button", "Click here to select the START gcode file"},
    {"end_file_button", "Click here to select the END gcode file"},
};

}  // namespace

// Call it once the window's controls exist and have their object names. A throw ends the loop, so
// rows after the missing control get no tooltip.
void attach_tooltips(QWidget& window)
{
    for (const auto& tip : tooltip_texts) {
        // findChild searches the whole tree below the window, so controls inside nested widgets
        // are found too.
        auto* control = window.findChild<QWidget*>(QLatin1StringView(tip.control));
        if (!control)
            throw std::logic_error(std::string("The main window has no control named ") + tip.control);
        new ToolTip(control, QString::fromLatin1(tip.text));
    }
}

}  // namespace ketrun
