// A second reference: the least a Qt Widgets program does to show a window with a line of text,
// which makes it load the system's font configuration as the launcher's window does. With the
// argument "stay" it stays up until it is ended (the idle reference).
#include "exitwhenexposed.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(564, 148);
    auto *label = new QLabel(QStringLiteral("Downloading..."), &window);
    label->setGeometry(140, 35, 391, 16);
    if (argc < 2 || std::strcmp(argv[1], "stay") != 0)
        new ExitWhenExposed(&window);
    window.show();
    return QApplication::exec();
}
