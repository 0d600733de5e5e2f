// The baseline of the start-up benchmark: the least a Qt Widgets program does to show a window.
// Prints "window-shown <monotonic ns>" once the window is shown and the event loop turns.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QTimer::singleShot(0, [] {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("window-shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
    });
    return app.exec();
}
