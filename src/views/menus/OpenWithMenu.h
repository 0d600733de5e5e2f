#pragma once

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// An application item of an Open With menu: the application it opens with.
class OpenWithMenuItem : public QAction
{
    Q_OBJECT
public:
    OpenWithMenuItem(const QString& title, const QUrl& appUrl, QObject* parent);
    std::optional<QUrl> appUrl;
};

// The applications that can open items, from the desktop's registry (desktop entries and
// mimeapps.list, through GIO), and the ones the user chose to remember after opening items with
// "Other App...". An application is the file URL of its desktop entry, or of a program such as an
// AppImage. It is compared and remembered by its desktop-file ID, or by its path when it lies outside
// the application folders. An item's type is its MIME type; its supertypes are the type's ancestors.
//
// The preference "openWithApps" holds a JSON object mapping a MIME type, or "*" for every type, to
// the keys of the applications remembered for it.
namespace OpenWithMenu {

using RememberedApps = QMap<QString, QStringList>;
inline const QString allTypesKey = QStringLiteral("*");

// How an application is compared and remembered: its desktop-file ID, else its cleaned path.
QString applicationKey(const QUrl& app);
// The installed application a key names; none when it is gone. Any thread.
std::optional<QUrl> applicationForKey(const QString& key);
// The name to show: the entry's Name, else the file name without ".desktop". Any thread.
QString applicationDisplayName(const QUrl& app);
// The icon the application's entry names (a theme name or a file); null without one. Main thread.
QIcon applicationIcon(const QUrl& app);
// Sorts applications by their lower-cased display names; equal names keep their order.
void sortByDisplayName(QList<QUrl>& apps, const QHash<QUrl, QString>& names = {});

// The MIME type of an item: by its contents and name for a local item, by its name's extension
// otherwise; none when neither tells. Any thread (reads the item).
std::optional<QString> contentTypeIdentifier(const QUrl& item);
// The registry's applications for the item's type, else for the nearest supertype that has any.
QList<QUrl> applicationsForItem(const QUrl& item);
// The registry's applications that open every item, sorted by name.
QList<QUrl> uniqueApplications(const QList<QUrl>& items);
// The desktop's default application for the item's type, else for its nearest supertype with one.
std::optional<QUrl> collectDefaultApplications(const QUrl& item);
// The remembered applications for every item (under its type or "*"), installed ones only, sorted.
QList<QUrl> collectApplications(const QList<QUrl>& items, const RememberedApps& remembered);

// The preference's mapping; empty when it is empty or not a JSON object of lists. Main thread.
RememberedApps loadRememberedApps();
void saveRememberedApps(const RememberedApps& remembered);
// Reads the mapping from the preference's text. Any thread.
RememberedApps decodeRememberedApps(const QString& text);

bool isRememberedForAllTypes(const QUrl& app);
// Whether every type among the items lists the application (false when none has a type).
bool isRememberedForTypes(const QUrl& app, const QList<QUrl>& items);
// Lists the application under the items' types.
void rememberApp(const QUrl& app, const QList<QUrl>& items);
// Lists the application for every type, and under no single type any more.
void rememberAppForAllTypes(const QUrl& app);
// Removes the application from the items' types and from every type.
void forgetApp(const QUrl& app, const QList<QUrl>& items);

// What the Open With menu and the info panel offer for some items, found off the interface thread.
struct Candidates
{
    // The registry's applications for every item (the default one first), then the remembered ones
    // not among them.
    QList<QUrl> apps;
    QList<QUrl> rememberedApps;
    // Asked for one item only.
    std::optional<QUrl> defaultApp;
    QHash<QUrl, QString> names;
};
// Any thread; reads desktop entries and the items.
Candidates findCandidates(const QList<QUrl>& items, const RememberedApps& remembered, bool withDefault);
// Moves the default application to the front of `apps`, out of `rememberedApps`; a default the
// lists lack joins them there: what opens the item on a double click comes first.
void putDefaultFirst(QList<QUrl>& apps, QList<QUrl>& rememberedApps, const std::optional<QUrl>& defaultApp);

// What follows an opening: an error is shown (and nothing asked); else, when `ask` is set, the
// remember question; then `completion`. Main thread.
void finishOpening(std::exception_ptr error, std::function<void()> completion, bool ask, const QUrl& app,
    const QList<QUrl>& items);
// Asks whether the application stays in (or joins) the Open With menu of the items' types, as a
// sheet on the active window, else modally; stores the answer, then runs `completion`. Main thread.
void askToRememberApp(const QUrl& app, const QList<QUrl>& items, std::function<void()> completion = {});

} // namespace OpenWithMenu

// The Open With submenu for the items: the applications that open all of them, then the remembered
// ones, then "Other App...". Choosing an application opens the items with it; "Other App..." lets
// the user pick one, opens the items with it and asks whether to remember it. The applications are
// found off the GUI thread and fill the menu when they arrive. Main thread.
QMenu* makeOpenWithMenu(const QList<QUrl>& urls, QWidget* parent);
// The same menu for items that are made only when an application is chosen (entries of an archive):
// `urls` name them for finding the applications; `open` then opens them with the application,
// asking to remember it when the second argument is set.
using OpenWithOpener = std::function<void(const QUrl& app, bool askToRemember)>;
QMenu* makeOpenWithMenu(const QList<QUrl>& urls, QWidget* parent, OpenWithOpener open);

// Opens the items with the application and returns at once; then OpenWithMenu::finishOpening runs
// on the main thread with the outcome.
void openURLsWithApplication(const QList<QUrl>& urls, const QUrl& appUrl, bool askToRemember = false,
    std::function<void()> completion = {});

// Lets the user choose an application (a desktop entry); none when cancelled. Main thread, modal.
std::optional<QUrl> openWithOtherApp(QWidget* parent);
