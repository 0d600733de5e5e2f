/*
 * Lets the user view and change the custom icon of a local folder. showItem decides whether the
 * row applies and starts a background read, whose result comes back to the main queue and is drawn
 * by showIcon. The button opens a popup with an IconSelector, and its choice goes to
 * applyCustomIcon, which writes it to the folder before it updates the row. m_customIcon holds the
 * icon last read or written, and m_generation rejects reads that were overtaken.
 */
#include "views/info/CustomFolderIcon.h"

#include "model/info/FolderIconAttribute.h"
#include "model/prefs/States.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIcons.h"
#include "sheets/IconSelector.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

CustomFolderIcon::CustomFolderIcon(QWidget* parent)
    : InfoSection(parent)
    , m_current(new QLabel(this))
    , m_button(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->addStretch(1);
    m_current->setFont(infoFont(16));
    row->addWidget(m_current, 0, Qt::AlignVCenter);
    m_button->setText(tr("Customize Folder Icon..."));
    m_button->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("paintbrush"))));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setFont(infoFont(11));
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QToolButton::clicked, this, [this] { setCustomizing(!isCustomizing()); });
    hide();
}

void CustomFolderIcon::showItem(const InfoItem& item, bool sameItem)
{
    // A different file object counts as new even if the caller says the item is the same, since
    // the icon held here was read for the old one.
    const bool newItem = !sameItem || m_item.file != item.file;
    m_item = item;
    // Local folders only: a device folder keeps no attributes.
    const bool applies = item.file && item.file->isDirectory && !item.file->isOnIDevice && item.file->url.isLocalFile();
    setVisible(applies);
    if (!applies) {
        setCustomizing(false);
        return;
    }
    // The old icon is cleared before the read starts, so the previous folder's icon doesn't stand
    // beside the new folder while the worker is busy.
    if (newItem) {
        setCustomizing(false);
        m_customIcon.reset();
        showIcon();
        loadCustomIcon();
    }
}

// Passing true keeps the current icon on screen until the fresh read arrives, so a reload of the
// same folder doesn't flicker.
void CustomFolderIcon::reloadItem(const InfoItem& item)
{
    showItem(item, true);
    if (isVisible() && m_item.file)
        loadCustomIcon();
}

void CustomFolderIcon::clearItem()
{
    // A read still under way carries the older number and is dropped when it reports back.
    ++m_generation;
    setCustomizing(false);
    m_item = {};
}

// Needs m_item.file, as the URL is copied here for the worker, which never touches the widget's
// members.
void CustomFolderIcon::loadCustomIcon()
{
    const quint64 generation = ++m_generation;
    const QUrl url = m_item.file->url;
    QPointer<CustomFolderIcon> self(this);
    DispatchQueue::global().async([self, url, generation] {
        const std::optional<QString> icon = iconDescriptionFromJSON(url);
        DispatchQueue::main().async([self, icon, generation] {
            if (!self || self->m_generation != generation)
                return;
            self->m_customIcon = icon;
            self->showIcon();
            emit self->customIconLoaded();
        });
    });
}

void CustomFolderIcon::showIcon()
{
    m_current->clear();
    if (!m_customIcon) {
        m_current->hide();
        return;
    }
    // A symbol name is drawn as a theme icon; other text, such as an emoji, is shown as it is.
    if (isPlainSymbolName(*m_customIcon)) {
        const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForSymbol(*m_customIcon));
        m_current->setPixmap(icon.pixmap(20, 20));
    } else {
        m_current->setText(*m_customIcon);
    }
    m_current->show();
}

// Opening again while the popup exists reuses it. Closing destroys it through WA_DeleteOnClose,
// and the QPointers m_popover and m_selector then become null, so the next opening builds a picker
// that starts from the current icon.
void CustomFolderIcon::setCustomizing(bool open)
{
    if (!open) {
        if (m_popover)
            m_popover->close();
        return;
    }
    if (!m_item.file)
        return;
    if (!m_popover) {
        m_popover = new QFrame(this, Qt::Popup);
        m_popover->setAttribute(Qt::WA_DeleteOnClose);
        m_popover->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(m_popover);
        column->setContentsMargins(6, 6, 6, 6);
        m_selector = new IconSelector(m_customIcon, m_popover);
        column->addWidget(m_selector);
        connect(m_selector, &IconSelector::selectedIconChanged, this, &CustomFolderIcon::applyCustomIcon);
    }
    m_popover->adjustSize();
    // Below the button, kept on the screen.
    QPoint at = m_button->mapToGlobal(QPoint(m_button->width() - m_popover->width(), m_button->height()));
    at.setX(std::max(0, at.x()));
    m_popover->move(at);
    m_popover->show();
}

void CustomFolderIcon::applyCustomIcon(const std::optional<QString>& icon)
{
    if (!m_item.file || !m_item.file->url.isLocalFile() || icon == m_customIcon)
        return;
    // The write comes first, so on failure the row keeps showing the icon the folder still has.
    if (!FolderIconAttribute::write(m_item.file->url, icon))
        return;
    m_customIcon = icon;
    showIcon();
    if (m_item.global)
        m_item.global->setSelectionNeedsUpdate(true);
}
