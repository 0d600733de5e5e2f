/*
 * Finds the applications that can open a set of items, fills the Open With menu with them and
 * opens the items with the one chosen. makeOpenWithMenu() returns at once with "Other App..."
 * alone; findCandidates() then works on a background queue and its result is inserted on the main
 * thread. Applications picked by hand are kept in the preferences as JSON, which maps a MIME type
 * or allTypesKey to a list of application keys. After an opening through "Other App...",
 * finishOpening() shows the error or asks whether to keep the application.
 */
#include "views/menus/OpenWithMenu.h"

#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/ModalDepth.h"
#include "platform/ApplicationsForType.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"
#include "platform/UniformType.h"
#include "platform/Workspace.h"
#include "views/menus/ApplicationChooser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

QString menuText(const char* text)
{
    return QCoreApplication::translate("OpenWithMenu", text);
}

// The type and its supertypes, the most specific first.
QStringList typeAndSupertypes(const QString& type)
{
    const QMimeDatabase mimes;
    QList<QMimeType> ancestors;
    for (const QString& name : mimes.mimeTypeForName(type).allAncestors()) {
        const QMimeType ancestor = mimes.mimeTypeForName(name);
        if (ancestor.isValid())
            ancestors.append(ancestor);
    }
    // The more ancestors a type has, the more specific it counts: text/plain has
    // application/octet-stream above it and so comes before it. The stable sort leaves types of
    // equal depth in the order Qt gave.
    std::stable_sort(ancestors.begin(), ancestors.end(), [](const QMimeType& a, const QMimeType& b) {
        return a.allAncestors().size() > b.allAncestors().size();
    });
    QStringList types {type};
    for (const QMimeType& ancestor : std::as_const(ancestors))
        types.append(ancestor.name());
    return types;
}

QStringList keysOf(const QList<QUrl>& apps)
{
    QStringList keys;
    for (const QUrl& app : apps)
        keys.append(OpenWithMenu::applicationKey(app));
    return keys;
}

// The distinct types of the items, in their order; items without one are left out.
QStringList typesOf(const QList<QUrl>& items)
{
    QStringList types;
    for (const QUrl& item : items) {
        const std::optional<QString> type = OpenWithMenu::contentTypeIdentifier(item);
        if (type && !types.contains(*type))
            types.append(*type);
    }
    return types;
}

// Null when no window is visible; askToRememberApp() then asks without a parent, in a blocking
// way.
QWidget* windowForQuestion()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible() && !qobject_cast<QMenu*>(widget))
            return widget;
    }
    return nullptr;
}

} // namespace

OpenWithMenuItem::OpenWithMenuItem(const QString& title, const QUrl& url, QObject* parent)
    : QAction(title, parent)
    , appUrl(url)
{ }

namespace OpenWithMenu {

// The desktop file id where the path has one, else the cleaned path. Lists are matched by this key
// because one application can be reached under differently written paths. applicationForKey()
// tells the two forms apart: a path starts with "/", an id ends in ".desktop".
QString applicationKey(const QUrl& app)
{
    const QString path = QDir::cleanPath(localFilePath(app));
    return Workspace::desktopFileIdForPath(path).value_or(path);
}

std::optional<QUrl> applicationForKey(const QString& key)
{
    if (key.startsWith(u'/')) {
        // The key of a removed application gives none, so the menu leaves it out while the stored
        // key stays.
        if (!QFileInfo::exists(key))
            return std::nullopt;
        return localFileURL(key);
    }
    if (!key.endsWith(QStringLiteral(".desktop")))
        return std::nullopt;
    const std::optional<QString> path = Workspace::applicationPathForId(key);
    if (!path)
        return std::nullopt;
    return localFileURL(*path);
}

QString applicationDisplayName(const QUrl& app)
{
    if (std::optional<QString> name = Workspace::applicationDisplayName(app); name && !name->isEmpty())
        return *name;
    QString name = QFileInfo(localFilePath(app)).fileName();
    // ".desktop" has 8 characters: "viewer.desktop" becomes "viewer".
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    return name;
}

QIcon applicationIcon(const QUrl& app)
{
    const QString name = Workspace::applicationIconName(app);
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    return ThemeIcons::icon({name});
}

// The sort keys are worked out once per application, not in each comparison. Form C makes an
// accented letter compare the same whether it is stored as one character or as letter plus accent,
// and lower case puts "gimp" next to "GIMP". Applications of equal names keep their incoming
// order.
void sortByDisplayName(QList<QUrl>& apps, const QHash<QUrl, QString>& names)
{
    QHash<QUrl, QString> sortKeys;
    for (const QUrl& app : std::as_const(apps)) {
        if (!sortKeys.contains(app))
            sortKeys.insert(app,
                names.value(app, applicationDisplayName(app))
                    .normalized(QString::NormalizationForm_C)
                    .toLower());
    }
    std::stable_sort(apps.begin(), apps.end(),
        [&](const QUrl& a, const QUrl& b) { return sortKeys.value(a) < sortKeys.value(b); });
}

std::optional<QString> contentTypeIdentifier(const QUrl& item)
{
    const QMimeDatabase mimes;
    QMimeType type;
    // A file that exists here is typed by mimeTypeOfFile(); a remote or vanished item only by the
    // suffix of its name.
    if (item.isLocalFile() && statAttributesIfAny(localFilePath(item))) {
        type = mimeTypeOfFile(localFilePath(item));
    } else {
        const QString name = QFileInfo(item.path()).fileName();
        // Without a suffix the type stays invalid and the last check returns none: "report.pdf"
        // gives application/pdf, a vanished "README" gives nothing.
        if (!QFileInfo(name).suffix().isEmpty())
            type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        // An unknown suffix yields Qt's default type, application/octet-stream. That tells nothing
        // about an item known by name alone, so it counts as no type.
        if (type.isDefault())
            return std::nullopt;
    }
    if (!type.isValid())
        return std::nullopt;
    return type.name();
}

QList<QUrl> applicationsForItem(const QUrl& item)
{
    const std::optional<QString> type = contentTypeIdentifier(item);
    if (!type)
        return {};
    // Stops at the first type with an application. For a C source, the applications of text/plain
    // are offered only when its own type has none, so general and specific ones are never mixed.
    for (const QString& each : typeAndSupertypes(*type)) {
        QList<QUrl> apps = applicationsForType(each);
        if (!apps.isEmpty())
            return apps;
    }
    return {};
}

QList<QUrl> uniqueApplications(const QList<QUrl>& items)
{
    if (items.isEmpty())
        return {};
    QList<QUrl> result = applicationsForItem(items.first());
    // Keeps what every item offers: A, B, C for the first item and B, C, D for the second leave B,
    // C. An item without a type offers nothing and so empties the whole result, which also ends
    // the loop.
    for (qsizetype i = 1; i < items.size() && !result.isEmpty(); ++i) {
        const QStringList keys = keysOf(applicationsForItem(items.at(i)));
        const QSet<QString> offered(keys.begin(), keys.end());
        result.removeIf([&](const QUrl& app) { return !offered.contains(applicationKey(app)); });
    }
    sortByDisplayName(result);
    return result;
}

std::optional<QUrl> collectDefaultApplications(const QUrl& item)
{
    const std::optional<QString> type = contentTypeIdentifier(item);
    if (!type)
        return std::nullopt;
    for (const QString& each : typeAndSupertypes(*type)) {
        if (const std::optional<QString> id = Workspace::defaultApplicationIdForType(each)) {
            // A default whose application cannot be found does not end the search; the next
            // supertype is asked.
            if (const std::optional<QUrl> app = applicationForKey(*id))
                return app;
        }
    }
    return std::nullopt;
}

QList<QUrl> collectApplications(const QList<QUrl>& items, const RememberedApps& remembered)
{
    if (remembered.isEmpty() || items.isEmpty())
        return {};
    const QStringList forAll = remembered.value(allTypesKey);
    QStringList result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const std::optional<QString> type = contentTypeIdentifier(items.at(i));
        // An item without a type can still match the keys stored for all types.
        const QStringList listed = (type ? remembered.value(*type) : QStringList()) + forAll;
        if (i == 0) {
            result = listed;
        } else {
            // With a.desktop stored for PNG, b.desktop for PDF and c.desktop for all types, a PNG
            // and a PDF start from a, c and are cut by b, c, which leaves c.desktop.
            result.removeIf([&](const QString& key) { return !listed.contains(key); });
        }
        if (result.isEmpty())
            return {};
    }
    // A key stored under the type and under "*" (written by hand) is offered once.
    result.removeDuplicates();
    QList<QUrl> apps;
    for (const QString& key : std::as_const(result)) {
        if (const std::optional<QUrl> app = applicationForKey(key))
            apps.append(*app);
    }
    sortByDisplayName(apps);
    return apps;
}

RememberedApps decodeRememberedApps(const QString& text)
{
    RememberedApps remembered;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON object reads as nothing remembered, and the next save replaces it.
    if (!document.isObject())
        return remembered;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not a list of texts is skipped, so one bad key never drops the others.
        if (!it.value().isArray())
            continue;
        QStringList keys;
        // Only the texts of a list are kept: ["a.desktop", 5] gives "a.desktop". A type left
        // without keys is not entered, so a map read here holds no empty lists.
        for (const QJsonValue& value : it.value().toArray()) {
            if (value.isString())
                keys.append(value.toString());
        }
        if (!keys.isEmpty())
            remembered.insert(it.key(), keys);
    }
    return remembered;
}

RememberedApps loadRememberedApps()
{
    return decodeRememberedApps(Preferences::shared().openWithApps());
}

void saveRememberedApps(const RememberedApps& remembered)
{
    QJsonObject object;
    for (auto it = remembered.begin(); it != remembered.end(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    Preferences::shared().setOpenWithApps(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

bool isRememberedForAllTypes(const QUrl& app)
{
    return loadRememberedApps().value(allTypesKey).contains(applicationKey(app));
}

bool isRememberedForTypes(const QUrl& app, const QList<QUrl>& items)
{
    const QStringList types = typesOf(items);
    // all_of is true for an empty list, so items without a known type must be answered before it.
    if (types.isEmpty())
        return false;
    const RememberedApps remembered = loadRememberedApps();
    const QString key = applicationKey(app);
    // Each type must list the application itself; a listing for all types does not count here,
    // which is why askToRememberApp() checks that one first.
    return std::all_of(types.begin(), types.end(),
        [&](const QString& type) { return remembered.value(type).contains(key); });
}

void rememberApp(const QUrl& app, const QList<QUrl>& items)
{
    const QStringList types = typesOf(items);
    // Without a known type there is nothing to file the application under, so nothing is saved.
    if (types.isEmpty())
        return;
    RememberedApps remembered = loadRememberedApps();
    const QString key = applicationKey(app);
    for (const QString& type : types) {
        QStringList& listed = remembered[type];
        if (!listed.contains(key))
            listed.append(key);
    }
    saveRememberedApps(remembered);
}

void rememberAppForAllTypes(const QUrl& app)
{
    RememberedApps remembered = loadRememberedApps();
    const QString key = applicationKey(app);
    // The listing for all types makes the separate ones needless. With a added, {PNG: [a, b], PDF:
    // [a]} becomes {PNG: [b], all types: [a]}.
    for (auto it = remembered.begin(); it != remembered.end();) {
        if (it.key() != allTypesKey)
            it.value().removeAll(key);
        // erase() already returns the next entry, so the iterator must advance by itself only when
        // the entry stays.
        it = it.value().isEmpty() ? remembered.erase(it) : std::next(it);
    }
    // Looked up after the loop, which would erase a list just created empty.
    QStringList& forAll = remembered[allTypesKey];
    if (!forAll.contains(key))
        forAll.append(key);
    saveRememberedApps(remembered);
}

void forgetApp(const QUrl& app, const QList<QUrl>& items)
{
    QStringList types = typesOf(items);
    // The listing for all types goes too, whatever the items are; otherwise the application would
    // still be offered for them. Items without a type can be cleared only this way.
    types.append(allTypesKey);
    RememberedApps remembered = loadRememberedApps();
    const QString key = applicationKey(app);
    bool changed = false;
    for (const QString& type : std::as_const(types)) {
        auto it = remembered.find(type);
        if (it == remembered.end() || !it.value().removeOne(key))
            continue;
        changed = true;
        if (it.value().isEmpty())
            remembered.erase(it);
    }
    // Nothing is written when no list held the key, as is common after "Don’t Add".
    if (changed)
        saveRememberedApps(remembered);
}

Candidates findCandidates(const QList<QUrl>& items, const RememberedApps& remembered, bool withDefault)
{
    Candidates found;
    found.apps = uniqueApplications(items);
    const QStringList offered = keysOf(found.apps);
    for (const QUrl& app : collectApplications(items, remembered)) {
        // What the desktop already offers is not repeated among the remembered applications.
        if (!offered.contains(applicationKey(app)))
            found.rememberedApps.append(app);
    }
    // Several items may have different defaults, so one is looked up for a single item only.
    if (withDefault && items.size() == 1)
        found.defaultApp = collectDefaultApplications(items.first());
    // The names are gathered here so that the menu, which is filled on the main thread, only has
    // to look them up.
    for (const QList<QUrl>* list : {&found.apps, &found.rememberedApps}) {
        for (const QUrl& app : *list)
            found.names.insert(app, applicationDisplayName(app));
    }
    // The default may be in neither list, yet putDefaultFirst() adds it to the first one, so it
    // needs a name as well.
    if (found.defaultApp && !found.names.contains(*found.defaultApp))
        found.names.insert(*found.defaultApp, applicationDisplayName(*found.defaultApp));
    putDefaultFirst(found.apps, found.rememberedApps, found.defaultApp);
    return found;
}

// Removes the default by key from both lists and then puts it at the front, so it appears once
// even if it was listed under another URL. The first list then holds exactly the URL of
// `defaultApp`, which makeOpenWithMenu() needs when it compares URLs to add " (default)".
void putDefaultFirst(QList<QUrl>& apps, QList<QUrl>& rememberedApps, const std::optional<QUrl>& defaultApp)
{
    if (!defaultApp)
        return;
    const QString key = applicationKey(*defaultApp);
    const auto isDefault = [&key](const QUrl& app) { return applicationKey(app) == key; };
    apps.removeIf(isDefault);
    rememberedApps.removeIf(isDefault);
    apps.prepend(*defaultApp);
}

void finishOpening(std::exception_ptr error, std::function<void()> completion, bool ask, const QUrl& app,
    const QList<QUrl>& items)
{
    if (error) {
        showError(error);
    } else if (ask) {
        // The completion goes along and runs after the answer; the return keeps it from running
        // here as well.
        askToRememberApp(app, items, std::move(completion));
        return;
    }
    if (completion)
        completion();
}

void askToRememberApp(const QUrl& app, const QList<QUrl>& items, std::function<void()> completion)
{
    const QString name = applicationDisplayName(app);
    auto* alert = new QMessageBox(windowForQuestion());
    alert->setObjectName(QStringLiteral("openWithRememberQuestion"));
    alert->setIcon(QMessageBox::Question);
    // Each button's step, by the button.
    auto steps = std::make_shared<QHash<QAbstractButton*, std::function<void()>>>();
    const auto keep = [&](const char* informative) {
        alert->setText(menuText("Keep “%1” in the Open With menu?").arg(name));
        alert->setInformativeText(menuText(informative));
    };
    // The cases go from the widest listing to none, and the first that fits decides the text and
    // the buttons.
    if (isRememberedForAllTypes(app)) {
        keep("The app is already listed for all file types. Forget it if the document did not open.");
        QPushButton* keepButton = alert->addButton(menuText("Keep"), QMessageBox::AcceptRole);
        // Nothing to store: the listing for all types already covers these items.
        steps->insert(keepButton, [] {});
        steps->insert(alert->addButton(menuText("Forget"), QMessageBox::DestructiveRole),
            [app, items] { forgetApp(app, items); });
        alert->setDefaultButton(keepButton);
    } else if (isRememberedForTypes(app, items)) {
        keep("The app is already listed for this file type. Forget it if the document did not open.");
        QPushButton* keepButton = alert->addButton(menuText("Keep"), QMessageBox::AcceptRole);
        // rememberApp() skips types that list the application already, so this only restores a
        // listing lost while the question was open.
        steps->insert(keepButton, [app, items] { rememberApp(app, items); });
        steps->insert(alert->addButton(menuText("Forget"), QMessageBox::DestructiveRole),
            [app, items] { forgetApp(app, items); });
        alert->setDefaultButton(keepButton);
    } else {
        alert->setText(menuText("Add “%1” to the Open With menu?").arg(name));
        alert->setInformativeText(menuText(
            "The app will be listed for this file type. Add it only if the document actually opened."));
        QPushButton* add = alert->addButton(menuText("Add"), QMessageBox::AcceptRole);
        steps->insert(add, [app, items] { rememberApp(app, items); });
        steps->insert(alert->addButton(menuText("Add for All Types"), QMessageBox::AcceptRole),
            [app] { rememberAppForAllTypes(app); });
        QPushButton* dontAdd = alert->addButton(menuText("Don’t Add"), QMessageBox::RejectRole);
        // Refusing also forgets, since this case includes a partial listing: for a PNG and a PDF
        // of which only the PNG lists the application, that one listing is removed.
        steps->insert(dontAdd, [app, items] { forgetApp(app, items); });
        alert->setDefaultButton(add);
        alert->setEscapeButton(dontAdd);
    }
    const auto answered = [alert, steps, completion = std::move(completion)] {
        // If no button with a step was clicked, the lookup gives an empty function and only the
        // completion runs.
        if (const std::function<void()> step = steps->value(alert->clickedButton()))
            step();
        if (completion)
            completion();
    };
    if (alert->parentWidget()) {
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        // open() returns at once, so the handler shares ownership of the scope to keep it until
        // the box is finished. It is reset before the answer is carried out, so that the step and
        // the completion run outside it.
        auto modal = std::make_shared<ModalDepthScope>();
        QObject::connect(alert, &QMessageBox::finished, alert, [modal, answered]() mutable {
            modal.reset();
            answered();
        });
        alert->open();
        return;
    }
    {
        // The block ends the scope before answered() runs, the same order as in the window-modal
        // case.
        ModalDepthScope modal;
        alert->exec();
    }
    answered();
    // Only now, because answered() still asks the box for its clicked button.
    delete alert;
}

} // namespace OpenWithMenu

QMenu* makeOpenWithMenu(const QList<QUrl>& urls, QWidget* parent)
{
    return makeOpenWithMenu(urls, parent,
        [urls](const QUrl& app, bool askToRemember) { openURLsWithApplication(urls, app, askToRemember); });
}

QMenu* makeOpenWithMenu(const QList<QUrl>& urls, QWidget* parent, OpenWithOpener open)
{
    auto* menu = new QMenu(QObject::tr("Open With"), parent);
    QAction* other = menu->addAction(menuText("Other App..."));
    other->setObjectName(QStringLiteral("openWithOther"));
    // The parent is held weakly and becomes null if it is gone by then. This item alone passes
    // true, so only an application chosen here leads to the question about keeping it.
    QObject::connect(other, &QAction::triggered, menu, [open, parent = QPointer<QWidget>(parent)] {
        if (const std::optional<QUrl> app = openWithOtherApp(parent))
            open(*app, true);
    });
    if (urls.isEmpty())
        return menu;
    QPointer<QMenu> guard(menu);
    // Read before the work moves to the background, which gets its own copy; findCandidates()
    // therefore needs no access to the preferences.
    const OpenWithMenu::RememberedApps remembered = OpenWithMenu::loadRememberedApps();
    DispatchQueue::global().async([guard, urls, remembered, open] {
        const OpenWithMenu::Candidates found = OpenWithMenu::findCandidates(urls, remembered, true);
        DispatchQueue::main().async([guard, open, found] {
            // The menu may be gone before the search ends. This is checked on the main thread,
            // where the menu lives, so it cannot vanish between the check and the inserts.
            if (!guard)
                return;
            // Everything is inserted before this action, so the items keep the order of the lists
            // and "Other App..." stays below them.
            QAction* before = guard->actions().value(0);
            const auto addApps = [&](const QList<QUrl>& apps) {
                for (const QUrl& app : apps) {
                    // The default application is marked as the info panel marks it.
                    QString title = found.names.value(app);
                    if (found.defaultApp && app == *found.defaultApp)
                        title += QCoreApplication::translate("Standalone", " (default)");
                    auto* item = new OpenWithMenuItem(title, app, guard);
                    item->setIcon(OpenWithMenu::applicationIcon(app));
                    QObject::connect(item, &QAction::triggered, guard, [open, app] { open(app, false); });
                    guard->insertAction(before, item);
                }
            };
            addApps(found.apps);
            // The separators depend on which lists are filled: with both, the menu reads offered
            // applications, separator, remembered ones, separator, "Other App..."; with one list,
            // only the last separator is added.
            if (!found.rememberedApps.isEmpty()) {
                if (!found.apps.isEmpty())
                    guard->insertSeparator(before);
                addApps(found.rememberedApps);
            }
            if (!found.apps.isEmpty() || !found.rememberedApps.isEmpty())
                guard->insertSeparator(before);
        });
    });
    return menu;
}

void openURLsWithApplication(
    const QList<QUrl>& urls, const QUrl& appUrl, bool askToRemember, std::function<void()> completion)
{
    DispatchQueue::global().async([urls, appUrl, askToRemember, completion = std::move(completion)] {
        std::exception_ptr error;
        try {
            Workspace::openURLs(urls, appUrl);
        } catch (...) {
            // The exception must not leave the background task; it is carried to the main thread,
            // where finishOpening() shows it.
            error = std::current_exception();
        }
        DispatchQueue::main().async([error, completion, askToRemember, appUrl, urls] {
            OpenWithMenu::finishOpening(error, completion, askToRemember, appUrl, urls);
        });
    });
}

std::optional<QUrl> openWithOtherApp(QWidget* parent)
{
    // Declared before the call so that it spans the whole time the chooser is open.
    ModalDepthScope modal;
    return chooseApplication(parent, menuText("Choose an application to open the selected items"));
}
