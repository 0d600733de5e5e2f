#include "app/CommandLine.h"
#include "platform/AppIdentity.h"
#include "views/ModelAlerts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(AppIdentity::organization));
    QCoreApplication::setApplicationName(QLatin1String(AppIdentity::applicationName));
    QCoreApplication::setApplicationVersion(AppIdentity::version());

    installModelAlerts();

    const QString folder = startFolderFromArguments(QCoreApplication::arguments(), QDir::currentPath());

    // The application shell replaces this window.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Arvenzo"));
    auto* label = new QLabel(folder, &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(900, 600);
    window.show();
    return app.exec();
}
