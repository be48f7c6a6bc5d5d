// Ketrun: rewrites F-Engrave G-code files and joins the files of one job.
#include "app/main_window.h"
#include "app/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The installed menu entry and its icon, where the package put them.
    QGuiApplication::setDesktopFileName("ketrun");
    QApplication::setWindowIcon(QIcon::fromTheme("ketrun"));
    const auto window = ketrun::start_up();
    return QApplication::exec();
}
