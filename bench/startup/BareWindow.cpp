// bare-window: the smallest Qt widget program that shows a window, the yardstick the program's
// start-up is measured beside.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(800, 600);
    window.show();
    return application.exec();
}
