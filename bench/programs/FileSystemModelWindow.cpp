// The reference of the memory benchmark: a plain QFileSystemModel in a QTableView over a folder.
// Arguments: the folder and the number of rows it holds. Prints "window-shown <monotonic ns> <folder>"
// once the table has all the rows.

#include <QApplication>
#include <QFileSystemModel>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int expected = QString::fromLatin1(argv[2]).toInt();
    QFileSystemModel model;
    QTableView view;
    view.resize(1200, 800);
    view.setModel(&model);
    view.setSortingEnabled(true);
    view.sortByColumn(0, Qt::AscendingOrder);
    const QModelIndex root = model.setRootPath(folder);
    view.setRootIndex(root);
    view.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (model.rowCount(root) < expected)
            return;
        poll.stop();
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("window-shown %lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
            argv[1]);
        std::fflush(stdout);
    });
    poll.start(5);
    return app.exec();
}
