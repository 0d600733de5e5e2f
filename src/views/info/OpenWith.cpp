/*
 * Lets the user open one local document with a chosen application or make that application the
 * default. showItem decides whether the section applies and starts a background search when the
 * URL is new; the result fills the lists, picks an application and rebuilds the picker. The
 * buttons act on m_selectedApp, which a choice in the picker changes. Setting a default is a
 * second background task that ends in the same rebuild.
 */
#include "views/info/OpenWith.h"

#include "model/files/ItemOpening.h"
#include "platform/Workspace.h"
#include "views/menus/OpenWithMenu.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString sectionText(const char* text)
{
    return QCoreApplication::translate("Standalone", text);
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(infoFont(11));
    button->setAutoDefault(false);
    return button;
}

bool appliesTo(const InfoItem& item)
{
    if (!item.file)
        return false;
    const FileItem& file = *item.file;
    return !file.isOnIDevice && file.url.isLocalFile() && !file.isDirectory && !file.isSymlink
        && !file.isAlias && !file.isApp;
}

} // namespace

OpenWith::OpenWith(QWidget* parent)
    : InfoSection(parent)
    , m_picker(new QComboBox(this))
    , m_open(smallButton(sectionText("Open"), this))
    , m_other(smallButton(sectionText("Other App..."), this))
    , m_setDefault(smallButton(sectionText("Set as Default..."), this))
{
    setObjectName(QStringLiteral("openWithSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeInfoDivider(this));

    auto* pickerRow = new QHBoxLayout;
    auto* label = new QLabel(sectionText("Open with: "), this);
    label->setFont(infoFont(12));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pickerRow->addWidget(label);
    pickerRow->addStretch(1);
    m_picker->setFont(infoFont(12));
    m_picker->setIconSize(QSize(16, 16));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_picker->setMinimumContentsLength(8);
    m_picker->setAccessibleName(label->text());
    pickerRow->addWidget(m_picker);
    column->addLayout(pickerRow);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    for (QPushButton* button : {m_open, m_other, m_setDefault})
        buttonRow->addWidget(button);
    column->addLayout(buttonRow);

    // activated comes from the user's choice, not from setCurrentIndex, so rebuilding the list
    // does not come back here. An entry without an application in its data, such as the separator,
    // leaves the choice as it was.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant app = m_picker->itemData(index);
        if (app.isValid())
            m_selectedApp = app.toUrl();
        updateButtons();
    });
    connect(m_open, &QPushButton::clicked, this, &OpenWith::openSelected);
    connect(m_other, &QPushButton::clicked, this, &OpenWith::openWithOther);
    connect(m_setDefault, &QPushButton::clicked, this, &OpenWith::setSelectedAsDefault);
    updateButtons();
}

// The second argument is ignored: a changed URL decides whether to load. The record itself is
// replaced even when the URL is the same, so the buttons work with the latest one.
void OpenWith::showItem(const InfoItem& item, bool)
{
    m_applies = appliesTo(item);
    if (!m_applies) {
        // This also clears m_url, so the same item loads again when it comes back after one the
        // section does not apply to.
        clearItem();
        hide();
        return;
    }
    m_file = item.file;
    // A rename or another item at this place loads again; a refresh of the same item does not.
    if (m_file->url != m_url) {
        m_url = m_file->url;
        // While the search runs the section is visible with an empty picker; it hides later if
        // nothing is found.
        m_hidden = false;
        m_apps.clear();
        m_rememberedApps.clear();
        m_selectedApp.reset();
        m_defaultApp.reset();
        showLists();
        loadApplications();
    }
    setVisible(!m_hidden);
}

// The lists and m_selectedApp stay as they were, but without m_file the button actions return at
// once.
void OpenWith::clearItem()
{
    m_load.cancel();
    m_defaultChange.cancel();
    m_file.reset();
    m_url.clear();
}

// The URL and the remembered applications are copied here, so the search does not touch the
// widget. preferred is copied into the result callback too, as the caller's argument may be gone
// by then.
void OpenWith::loadApplications(const std::optional<QUrl>& preferred)
{
    if (!m_file)
        return;
    const QUrl url = m_url;
    const OpenWithMenu::RememberedApps remembered = OpenWithMenu::loadRememberedApps();
    m_load.start<OpenWithMenu::Candidates>(
        this,
        [url, remembered](
            const TaskHandle&) { return OpenWithMenu::findCandidates({url}, remembered, true); },
        [this, preferred](OpenWithMenu::Candidates found) {
            m_apps = found.apps;
            m_rememberedApps = found.rememberedApps;
            m_defaultApp = found.defaultApp;
            m_names = found.names;
            m_hidden = m_apps.isEmpty() && m_rememberedApps.isEmpty();
            // The first match wins: preferred if listed, the default, the first application, the
            // first remembered one, else none. With applications A and B, default B and an
            // unlisted preferred C, B is selected.
            if (preferred && (m_apps.contains(*preferred) || m_rememberedApps.contains(*preferred)))
                m_selectedApp = preferred;
            else if (m_defaultApp)
                m_selectedApp = m_defaultApp;
            else if (!m_apps.isEmpty())
                m_selectedApp = m_apps.first();
            else
                m_selectedApp
                    = m_rememberedApps.isEmpty() ? std::nullopt : std::optional(m_rememberedApps.first());
            showLists();
            setVisible(m_applies && !m_hidden);
            emit applicationsLoaded();
        });
}

void OpenWith::showLists()
{
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    const auto add = [this](const QUrl& app) {
        QString title = m_names.value(app, OpenWithMenu::applicationDisplayName(app));
        if (app == m_defaultApp)
            title += sectionText(" (default)");
        m_picker->addItem(OpenWithMenu::applicationIcon(app), title, app);
    };
    // A default set here moves to the top as well.
    OpenWithMenu::putDefaultFirst(m_apps, m_rememberedApps, m_defaultApp);
    for (const QUrl& app : std::as_const(m_apps))
        add(app);
    // The separator takes up a row, so entries are found by their URL and not by their position in
    // the lists.
    if (!m_rememberedApps.isEmpty() && !m_apps.isEmpty())
        m_picker->insertSeparator(m_picker->count());
    for (const QUrl& app : std::as_const(m_rememberedApps))
        add(app);
    selectInPicker();
    updateButtons();
}

void OpenWith::selectInPicker()
{
    const QSignalBlocker blocker(m_picker);
    // The default application may be none of the entries: the picker then shows no choice.
    m_picker->setCurrentIndex(m_selectedApp ? m_picker->findData(*m_selectedApp) : -1);
}

// The buttons follow m_selectedApp, not the picker's row: a default that is not listed can still
// be opened with. With no known default, the empty m_defaultApp differs from the choice and "Set
// as Default..." is enabled.
void OpenWith::updateButtons()
{
    m_open->setEnabled(m_selectedApp.has_value());
    m_setDefault->setEnabled(m_selectedApp.has_value() && m_selectedApp != m_defaultApp);
}

void OpenWith::openSelected()
{
    if (!m_file || !m_selectedApp)
        return;
    openFileItems({m_file}, *m_selectedApp);
}

void OpenWith::openWithOther()
{
    if (!m_file)
        return;
    const std::optional<QUrl> app = openWithOtherApp(window());
    if (!app)
        return;
    // Opening may finish after the section is gone; the weak pointer then skips the reload.
    // Otherwise the chosen application goes in as preferred and is selected if the new lists hold
    // it.
    const QPointer<OpenWith> guard(this);
    const QUrl url = m_file->url;
    openFileItems({m_file}, *app,
        [guard, app = *app, url](
            const std::optional<Workspace::LaunchedApplication>&, std::exception_ptr error) {
            OpenWithMenu::finishOpening(error,
                [guard, app] {
                    if (guard)
                        guard->loadApplications(app);
                },
                true, app, {url});
        });
}

// The task works on copies of the URL and the application. Without a content type the change is
// skipped, but the default is read all the same.
void OpenWith::setSelectedAsDefault()
{
    if (!m_file || !m_selectedApp)
        return;
    const QUrl url = m_url;
    const QUrl app = *m_selectedApp;
    m_defaultChange.start<std::optional<QUrl>>(
        this,
        [url, app](const TaskHandle&) {
            // A refused change is not reported: the default read again shows what holds.
            if (const std::optional<QString> type = OpenWithMenu::contentTypeIdentifier(url)) {
                try {
                    Workspace::setDefaultApplicationForType(app, *type);
                } catch (const std::exception&) { }
            }
            return OpenWithMenu::collectDefaultApplications(url);
        },
        [this](std::optional<QUrl> defaultApp) {
            // When the change took hold, m_defaultApp equals m_selectedApp, so the rebuild marks
            // the entry and disables the set-default button.
            m_defaultApp = defaultApp;
            if (m_defaultApp && !m_names.contains(*m_defaultApp))
                m_names.insert(*m_defaultApp, OpenWithMenu::applicationDisplayName(*m_defaultApp));
            showLists();
            emit defaultAppRefreshed();
        });
}
