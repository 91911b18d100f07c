#include <QApplication>

#include "app/main_window.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("FUsion"));
    // Matches the menu entry "vantrel.desktop", so a dock can pair the window with it.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    vantrel::MainWindow window;
    window.show();
    return app.exec();
}
