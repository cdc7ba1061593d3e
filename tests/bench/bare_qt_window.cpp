// The baseline of the window benchmark: a Qt program with one empty window of
// the main window's size and nothing else, so that Chimko's memory and CPU time
// can be read next to what Qt and the X connection cost by themselves.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(444, 407);
    window.show();
    return app.exec();
}
