/*
 * Builds two text windows through one shared function. Each caller supplies a title and a list of
 * lines; the function joins them into one label, measures it, and either leaves the size to the
 * layout or limits the width to the screen. Nothing is kept between calls, so each call makes a
 * new window and shows it before returning it.
 */
#include "app/main_window/help_windows.h"

#include "app/main_window/widget_looks.h"
#include "processing/version.h"
#include "widgets/window_place.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

namespace ketrun {
namespace {

// A window with the whole text in one label, its lines centred, and a
// "Dismiss" button of natural size under it.
QWidget* help_window(const QString& title, const QStringList& lines)
{
    auto* window = new QWidget;
    // The window has no parent to delete it, so closing it has to; the returned pointer must not
    // be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);

    // The line feed goes between entries only, so an empty entry in the middle gives a blank line
    // and an empty last one a trailing line feed.
    auto* label = new QLabel(lines.join(u'\n'));
    // Plain text also keeps the line feeds, which rich text would fold into spaces.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"));
    QObject::connect(dismiss, &QPushButton::clicked, window, &QWidget::close);

    // 10 pixels around the label; the button sits right under that space.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(label);
    layout->addWidget(dismiss, 0, Qt::AlignHCenter);
    // Takes up the extra height when the window is enlarged, so the button stays under the text.
    layout->addStretch();

    // Sized to its content; on a screen narrower than that, as wide as the
    // screen, its lines wrapped.
    if (const int width = one_line_width(*label) + 20; width > room_on_screen(*window).width()) {
        // The 20 are the layout's left and right margins of 10. A longest line of 1500 pixels
        // needs 1520: with room for 1280 the lines wrap, with room for 1900 this branch is
        // skipped. Wrapping is turned on only here because a wrapping label proposes a width of
        // its own, which could break lines that would fit.
        label->setWordWrap(true);
        fit_width_to_screen(*window, width);
    }
    window->show();
    return window;
}

}  // namespace

QWidget* Directions()
{
    return help_window(QStringLiteral("Directions for Ketrun"),
                       {
                           QStringLiteral("First select a MAIN gcode file, this will be the file that you "
                                          "created using F-Engrave"),
                           QStringLiteral("Then select a VCLEAN file, if you didn't create one in F-Engrave, "
                                          "don't select one"),
                           QStringLiteral("Then select the CLEAN file, if you didn't create one don't select one"),
                           QStringLiteral("Choose your file extension, your comment character, and your tool "
                                          "change gcode line."),
                           QStringLiteral(" Check the box if you want to concatenate the files (one big file)"),
                           QStringLiteral("Now select start and the files will be created very quickly"),
                           QString(),
                           QStringLiteral("Your changes will be saved in the ini file however, the defaults will "
                                          "remain the same unless you choose to overwrite them from the menu"),
                           QStringLiteral("You can also load your last setting from the menu."),
                       });
}

QWidget* About()
{
    return help_window(QStringLiteral("ABOUT Ketrun"),
                       {
                           QStringLiteral("This application will work with the output files from F-Engrave"),
                           QStringLiteral("It will modify the Gcode file to change the comment character"),
                           QStringLiteral("and change the file extension."),
                           QStringLiteral("It does not overwrite or delete files however, if you create a new "
                                          "file with the same"),
                           QStringLiteral("name as an existing file it will destroy the existing one without "
                                          "warning."),
                           QString(),
                           QStringLiteral("Version ") + QString::fromUtf8(version),
                           QString(),  // the text ends with a line feed
                       });
}

}  // namespace ketrun
