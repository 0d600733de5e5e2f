#include "views/menus/OpenWithMenu.h"

#include "model/prefs/ErrorReporting.h"
#include "platform/ApplicationsForType.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemError.h"
#include "platform/ThemeIcons.h"
#include "platform/Workspace.h"

#include <QFileDialog>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

namespace {

struct AppChoice
{
    QUrl url;
    QString name;
    QString iconName;
};

QString contentTypeOf(const QUrl& url)
{
    static const QMimeDatabase mimes;
    return url.isLocalFile() ? mimes.mimeTypeForFile(url.toLocalFile()).name()
                             : QStringLiteral("inode/directory");
}

} // namespace

OpenWithMenuItem::OpenWithMenuItem(const QString& title, const QUrl& url, QObject* parent)
    : QAction(title, parent)
    , appUrl(url)
{ }

QMenu* makeOpenWithMenu(const QList<QUrl>& urls, QWidget* parent)
{
    auto* menu = new QMenu(QObject::tr("Open With"), parent);
    QAction* other = menu->addAction(QObject::tr("Other App..."));
    QObject::connect(other, &QAction::triggered, menu, [urls, parent = QPointer<QWidget>(parent)] {
        if (const std::optional<QUrl> app = openWithOtherApp(parent))
            openURLsWithApplication(urls, *app);
    });
    if (urls.isEmpty())
        return menu;
    QPointer<QMenu> guard(menu);
    const QString type = contentTypeOf(urls.first());
    DispatchQueue::global().async([guard, urls, type] {
        std::vector<AppChoice> choices;
        for (const QUrl& app : applicationsForType(type)) {
            const std::optional<QString> name = Workspace::applicationDisplayName(app);
            if (name)
                choices.push_back({app, *name, Workspace::applicationIconName(app)});
        }
        DispatchQueue::main().async([guard, urls, choices] {
            if (!guard)
                return;
            QAction* before = guard->actions().value(0);
            for (size_t i = 0; i < choices.size(); ++i) {
                const AppChoice& choice = choices[i];
                auto* item = new OpenWithMenuItem(choice.name, choice.url, guard);
                if (!choice.iconName.isEmpty())
                    item->setIcon(choice.iconName.startsWith(QLatin1Char('/'))
                            ? QIcon(choice.iconName)
                            : ThemeIcons::icon({choice.iconName}));
                QObject::connect(item, &QAction::triggered, guard,
                    [urls, app = choice.url] { openURLsWithApplication(urls, app); });
                guard->insertAction(before, item);
                if (i == 0 && choices.size() > 1)
                    guard->insertSeparator(before);
            }
            guard->insertSeparator(before);
        });
    });
    return menu;
}

void openURLsWithApplication(const QList<QUrl>& urls, const QUrl& appUrl)
{
    DispatchQueue::global().async([urls, appUrl] {
        try {
            Workspace::openURLs(urls, appUrl);
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            DispatchQueue::main().async([message] { showErrorText(message); });
        }
    });
}

std::optional<QUrl> openWithOtherApp(QWidget* parent)
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString chosen = QFileDialog::getOpenFileName(parent,
        QObject::tr("Choose an application to open the selected items"),
        folders.value(0, QStringLiteral("/usr/share/applications")),
        QObject::tr("Applications (*.desktop *.AppImage)"));
    if (chosen.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(chosen);
}
