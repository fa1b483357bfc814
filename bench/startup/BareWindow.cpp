// bare-window [--text]: the smallest Qt widget program that shows a window, the yardstick the
// program's start-up is measured beside; with --text the window shows one line of text, so the
// font system starts as it does for any window with words in it.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(800, 600);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        (new QLabel(QStringLiteral("Brevanto"), &window))->move(20, 20);
    window.show();
    return application.exec();
}
