// Ketrun: rewrites F-Engrave G-code files and joins the files of one job.
#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The installed menu entry and its icon, where the package put them.
    QGuiApplication::setDesktopFileName("org.example.ketrun");
    QApplication::setWindowIcon(QIcon::fromTheme("ketrun"));
    // The files to open, as a file manager's "Open with" passes them.
    const auto window = ketrun::start_up(QApplication::arguments().mid(1));
    return QApplication::exec();
}
