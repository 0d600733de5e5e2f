#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QUrl>

#include <optional>

// An application item of an Open With menu: the application it opens with.
class OpenWithMenuItem : public QAction
{
    Q_OBJECT
public:
    OpenWithMenuItem(const QString& title, const QUrl& appUrl, QObject* parent);
    std::optional<QUrl> appUrl;
};

// The Open With submenu for the items: the default application first, then the other applications
// that open the items' content type, then "Other App...". Choosing an application opens the items
// with it; "Other App..." lets the user pick one. The applications are read off the GUI thread and
// fill the menu when they arrive. Main thread.
QMenu* makeOpenWithMenu(const QList<QUrl>& urls, QWidget* parent);

// Opens the items with the application and returns at once; a failure is reported to the user.
void openURLsWithApplication(const QList<QUrl>& urls, const QUrl& appUrl);

// Lets the user choose an application (a desktop entry); none when cancelled. Main thread, modal.
std::optional<QUrl> openWithOtherApp(QWidget* parent);
