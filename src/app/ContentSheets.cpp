/*
 * Turns the request flags of a tab's `States` into dialogs over the tab's window. The listed flag
 * signals lead to one common pass, `present()`, which compares each flag with the `QPointer` slot
 * of its sheet and opens, closes or leaves that sheet. Because the pass looks at current values
 * and not at which signal came, it can run repeatedly without doubling a sheet. Dialogs delete
 * themselves on closing, which empties their slots. The error alert has its own signal and
 * handler, and its flag is cleared here when the alert ends.
 */
#include "app/ContentSheets.h"

#include "app/ContentView.h"
#include "app/TabWindow.h"
#include "model/prefs/States.h"
#include "platform/TextDirection.h"
#include "sheets/AccessWarningSheet.h"
#include "sheets/ArchivePasswordSheets.h"
#include "sheets/GitCommitSheet.h"
#include "sheets/ManageTabSetsSheet.h"
#include "sheets/NewItemSheets.h"
#include "sheets/NewTagSheet.h"
#include "sheets/SaveTabSetSheet.h"
#include "sheets/TabCustomizationSheet.h"
#include "sheets/TabSetStore.h"
#include "views/area/FilesView.h"
#include "views/network/NetworkSheet.h"
#include "views/rename/BatchRenameSheet.h"

ContentSheets::ContentSheets(ContentView& tab, States* states)
    : QObject(&tab)
    , m_tab(tab)
    , m_states(states)
{
    connect(states, &States::showErrorChanged, this, &ContentSheets::showErrorAlert);
    // A new sheet needs its signal in this list and a call in `present()`. The braced list gives
    // `flag` a single type, so the signals must share one signature.
    for (auto flag : {&States::newFolderChanged, &States::newFileChanged, &States::newClipboardFileChanged,
             &States::newDocChanged, &States::newTextTagSheetChanged, &States::gitCommitChanged,
             &States::showNetworkChanged, &States::showTabCustomizationChanged,
             &States::showSaveTabSetChanged, &States::showManageTabSetsChanged,
             &States::archivePasswordChanged, &States::archivePasswordFmtChanged, &States::batchRenameChanged,
             &States::showAccessWarningChanged})
        connect(states, flag, this, &ContentSheets::present);
}

QWidget* ContentSheets::window() const
{
    return m_tab.window();
}

void ContentSheets::showErrorAlert()
{
    // One alert at a time: a signal that comes while one is up neither changes its text nor adds a
    // second.
    if (!m_states->showError() || m_errorAlert)
        return;
    // The message is the alert's text; its title names the program, as the desktop's alerts do,
    // rather than saying the message twice.
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Arvenzo"), QString(), QMessageBox::Ok, window());
    // The names an error quotes read in their own direction.
    alert->setText(isolatedQuotations(m_states->errorText, alert->layoutDirection()));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_errorAlert = alert;
    // `finished` comes however the alert is dismissed, by button or Escape. Clearing the flag may
    // bring `showErrorAlert()` back, which then returns at its first test.
    connect(alert, &QMessageBox::finished, this, [this] {
        if (m_states->showError())
            m_states->setShowError(false);
    });
    alert->open();
}

void ContentSheets::presentSheet(QPointer<QDialog>& slot, bool shown, const std::function<QDialog*()>& make)
{
    // Closing is handled before the `hasDisappeared()` test, so a tab that is gone can still take
    // its sheets down but opens no new ones.
    if (!shown) {
        if (slot)
            slot->close();
        return;
    }
    // A sheet that closed is deleted later; raised again meanwhile, a new one is made.
    if ((slot && slot->isVisible()) || m_tab.hasDisappeared())
        return;
    QDialog* sheet = make();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet belongs to its window: the tab stays key under it, so what the sheet starts (and the
    // errors it reports) still finds this tab.
    sheet->setProperty("keepsKeyWindow", true);
    // Overwriting the slot is harmless to an earlier dialog still awaiting deletion, since that
    // one removes itself.
    slot = sheet;
    sheet->open();
}

void ContentSheets::present()
{
    // The factories run inside `presentSheet` or not at all. With only `newFolder` set and its
    // sheet already visible, a pass builds nothing.
    presentSheet(
        m_newFolderSheet, m_states->newFolder(), [this] { return new NewFolderSheet(m_states, window()); });
    presentSheet(
        m_newFileSheet, m_states->newFile(), [this] { return new NewFileSheet(m_states, window()); });
    presentSheet(m_newClipboardFileSheet, m_states->newClipboardFile(),
        [this] { return new NewClipboardFileSheet(m_states, window()); });
    presentSheet(m_newDocSheet, m_states->newDoc(), [this] { return new NewDocSheet(m_states, window()); });
    presentSheet(
        m_newTagSheet, m_states->newTextTagSheet(), [this] { return new NewTagSheet(m_states, window()); });
    presentSheet(m_accessWarningSheet, m_states->showAccessWarning(),
        [this] { return new AccessWarningSheet(m_states, window()); });
    presentSheet(
        m_gitCommitSheet, m_states->gitCommit(), [this] { return new GitCommitSheet(m_states, window()); });
    presentSheet(m_archivePasswordSheet, m_states->archivePassword(),
        [this] { return new ArchivePasswordSheet(m_states, window()); });
    // This request is an optional: holding a value, whatever it is, counts as shown, and resetting
    // it closes the sheet.
    presentSheet(m_newArchivePasswordSheet, m_states->archivePasswordFmt().has_value(),
        [this] { return new NewArchivePasswordSheet(m_states, window()); });
    presentSheet(
        m_networkSheet, m_states->showNetwork(), [this] { return new NetworkSheet(m_states, window()); });
    presentSheet(m_tabSheet, m_states->showTabCustomization(), [this] {
        // Once the tab is gone the getters give an empty title and colour 0, and the setters do
        // nothing. While it lives, the setters write to its scene storage, whose change signal
        // updates `States`.
        TabCustomizationSheet::Bindings bindings;
        // The sheet belongs to the window and may outlive this tab.
        const QPointer<ContentView> tab = &m_tab;
        bindings.title = [tab] { return tab ? tab->tabTitle() : QString(); };
        bindings.setTitle = [tab](const QString& title) {
            if (tab)
                tab->setTabTitle(title);
        };
        bindings.color = [tab] { return tab ? tab->tabColor() : 0; };
        bindings.setColor = [tab](qint64 color) {
            if (tab)
                tab->setTabColor(color);
        };
        return new TabCustomizationSheet(m_states, std::move(bindings), window());
    });
    presentSheet(m_saveTabSetSheet, m_states->showSaveTabSet(), [this] {
        // Every tab of the window, gathered when the user saves.
        QPointer<ContentView> self = &m_tab;
        // A vanished tab gives an empty list, a tab in a `TabWindow` gives the specs that window
        // reports, and a tab without one gives just its own.
        const auto collect = [self] {
            if (!self)
                return QList<TabSpec>();
            if (TabWindow* window = self->tabWindow())
                return window->tabSpecs();
            return QList<TabSpec> {self->tabSpec()};
        };
        return new SaveTabSetSheet(m_states, collect, TabSetStore::shared(), window());
    });
    presentSheet(m_batchRenameSheet, m_states->batchRename(), [this] {
        // The cast yields null if the file area is absent or of another type, and the sheet then
        // receives a null file list.
        auto* files = qobject_cast<FilesView*>(m_tab.fileArea());
        return new BatchRenameSheet(m_states, files ? files->fileList() : nullptr, window());
    });
    presentSheet(m_manageTabSetsSheet, m_states->showManageTabSets(),
        [this] { return new ManageTabSetsSheet(m_states, TabSetStore::shared(), window()); });
}
