/*
 * Hosts a folder table and an archive outline over one shared listing, showing one of them at a
 * time. Showing the widget starts the listing, F5 reloads it, and each change of the window state
 * picks the host again from `applied.isArchive`.
 */
#include "views/files/FilesView.h"

#include "model/prefs/States.h"
#include "views/files/FilesArchiveView.h"
#include "views/files/FilesTableView.h"

#include <QShortcut>
#include <QVBoxLayout>

FilesView::FilesView(States* states, QWidget* parent)
    : QWidget(parent)
    , m_states(states)
    , m_listing(new FolderListing(states, this))
    , m_tableHost(new FilesTableView(states, m_listing->fileList(), this))
    , m_archiveHost(new FilesArchiveView(states, m_listing->archiveEntryList(), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tableHost);
    layout->addWidget(m_archiveHost);
    // Called once directly, since `changed` only reports later changes and null `states` never
    // connects.
    showHostOfLocation();
    setMinimumWidth(352);

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this, this, &FilesView::onF5, Qt::WindowShortcut);
    Q_UNUSED(f5)
    connect(m_listing, &FolderListing::loadFinished, this, &FilesView::loadFinished);
    if (states)
        connect(states, &States::changed, this, &FilesView::showHostOfLocation);
}

FilesView::~FilesView() = default;

void FilesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hidden tab keeps its items; only a view that goes away stops watching (the listing's end).
    m_listing->start();
}

void FilesView::onF5()
{
    if (!m_states)
        return;
    // With several windows open, only the key window's view reloads; when no window is key, the
    // reload goes ahead.
    if (keyWindowStates() && keyWindowStates().data() != m_states.data())
        return;
    m_listing->reload();
}

void FilesView::showHostOfLocation()
{
    // Without a state the location counts as no archive, so the table shows.
    const bool archive = m_states && m_states->applied.isArchive;
    // The table shows whichever view type is chosen until the others have views of their own.
    m_listing->setShownView(archive ? std::nullopt : std::optional(FileViewType::Table));
    // Two hosts in the same state, both hidden or both shown, always fail one comparison, so
    // exactly one ends up shown.
    if (m_archiveHost->isVisibleTo(this) == archive && m_tableHost->isVisibleTo(this) == !archive)
        return;
    m_archiveHost->setVisible(archive);
    m_tableHost->setVisible(!archive);
    setFocusProxy(archive ? static_cast<QWidget*>(m_archiveHost) : m_tableHost);
}
