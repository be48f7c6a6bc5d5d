// Placeholder until the main window lands: shows an empty window titled Ketrun.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Ketrun");
    window.resize(1250, 540);
    window.show();
    return app.exec();
}
