#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

class QMenu;
class QWidget;
class UpdateCheck;
struct AppcastRelease;

// The Help menu: pages of the product's web site, the acknowledgements and the update check.
namespace HelpCommands {

struct Link
{
    QString title;
    QString symbol;
    QString path; // "/guide/"
};
// The seven pages in menu order; a divider follows the fourth.
const QList<Link>& links();

// The site's address, fixed when the application is built (https, no trailing "/").
QString siteAddress();
// The page's address with the query "?ref=app"; empty when it would not be an https address.
QUrl pageURL(const QString& siteAddress, const QString& path);

// Fills `menu`: the pages, "Acknowledgments...", "Check for Updates...".
void fillHelpMenu(QMenu& menu);

// Reads the update feed and tells the user what it found. Nothing is downloaded. Main thread.
void checkForUpdates(QWidget* parent);
// Tells the user that `release` is out, with its release notes a click away; the message stays
// until closed and does not hold up the windows. Main thread.
void proposeUpdate(const AppcastRelease& release, QWidget* parent);

} // namespace HelpCommands

// The one acknowledgements window of the process, made on first use; closing only hides it.
class AcknowledgmentsWindow
{
public:
    static void show();
    static QWidget* window();
};

// The one About window of the process: the name, the version, the libraries and their licences.
class AboutWindow
{
public:
    static void show();
    static QWidget* window();
};
