// Ketrun: rewrites F-Engrave G-code files and joins the files of one job.
#include "app/main_window.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const auto window = ketrun::start_up();
    return QApplication::exec();
}
