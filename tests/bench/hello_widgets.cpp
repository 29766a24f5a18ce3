// The yardstick of startup_bench: the smallest Qt Widgets program that shows
// a window.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label("Hello, world");
    label.show();
    return app.exec();
}
