// The reference: the least a Qt Widgets program does to show a window.
#include "exitwhenexposed.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(564, 148);
    new ExitWhenExposed(&window);
    window.show();
    return QApplication::exec();
}
