#include "app/AppWindows.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

QWidget* openAppWindow(const WindowTarget& target)
{
    // Until the browser window lands: a plain window naming its folder.
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Arvenzo"));
    auto* label = new QLabel(target.defaultFolder ? QDir::homePath() : target.folder, window);
    label->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(label);
    window->resize(900, 600);
    window->show();
    return window;
}

void whenWindowListed(QWidget* window, std::function<void()> done)
{
    QTimer::singleShot(0, window, std::move(done));
}
