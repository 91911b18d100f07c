#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName("MainWindow");
    window.setWindowTitle("HEC-RAS 2D and WASP Vantrel");
    window.resize(1404, 928);
    window.show();
    return app.exec();
}
