/*
 * Builds the top of the single item view: the header with icon, name and Eject button, the line
 * with kind, count and size, and the path row used during searches. Each section redraws itself
 * from the InfoItem given to showItem. The header also keeps that item, because clicks, renaming
 * and ejecting come later and act on it. A rename swaps the name label for a text field in the
 * same layout; Return, Escape, lost focus or another item all end it through endRenaming, which
 * puts the label back and shows the item again.
 */
#include "views/info/ItemHeader.h"

#include "views/info/SingleFileInfoView.h"

#include "model/devices/IDeviceManager.h"
#include "model/dirs/DirItem.h"
#include "model/files/MergedListings.h"
#include "model/files/ShownNames.h"
#include "model/info/PanelSizes.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/Formatters.h"
#include "platform/FileSystem.h"
#include "platform/TextDirection.h"
#include "platform/ThemeIcons.h"
#include "views/common/MyTextField.h"
#include "views/common/ViewHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString headerText(const char* source)
{
    return QCoreApplication::translate("ItemHeader", source);
}

// A device URL may name its root with or without the slash: the path is "/" in one case and empty
// in the other, and both count.
bool isRootPath(const QUrl& url)
{
    const QString path = url.path();
    return path.isEmpty() || path == QLatin1String("/");
}

} // namespace

ItemHeader::ItemHeader(QWidget* parent)
    : InfoSection(parent)
    , m_icon(new QLabel(this))
    , m_name(new QLabel(this))
    , m_eject(new QToolButton(this))
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_icon->setFixedSize(32, 32);
    m_row->addWidget(m_icon, 0, Qt::AlignTop);
    QFont title = infoFont(15);
    m_name->setFont(title);
    m_name->setContentsMargins(0, 3, 0, 0);
    // An explicit minimum replaces the label's own size hint, so a long name can be squeezed and
    // cut instead of widening the panel.
    m_name->setMinimumWidth(1);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_name->installEventFilter(this);
    m_row->addWidget(m_name, 1, Qt::AlignTop);
    m_eject->setAutoRaise(true);
    m_eject->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("eject.fill"))));
    m_eject->setIconSize(QSize(20, 20));
    m_eject->setToolTip(headerText("Eject"));
    m_eject->setAccessibleName(headerText("Eject"));
    m_eject->hide();
    m_row->addWidget(m_eject, 0, Qt::AlignTop);
    connect(m_eject, &QToolButton::clicked, this, [this] {
        // The folder is looked up at the click rather than remembered from showItem, so the signal
        // carries the window's present folder.
        const DirItemPtr dir = m_item.global ? m_item.global->currDir() : nullptr;
        if (!dir || dir->isEjecting)
            return;
        emit ejectRequested(dir);
        // Read after the signal, so an eject that a directly connected slot has already begun
        // disables the button at once.
        m_eject->setEnabled(!dir->isEjecting);
    });
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("truncateInInfo") || key == QLatin1String("truncateAtEnd"))
            applyTruncation();
    });
}

QString ItemHeader::nameOf(const FileItem& item)
{
    // A device root whose device is no longer connected falls through to the ordinary file name
    // below.
    if (item.isOnIDevice && isRootPath(item.url)) {
        if (const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(item.url))
            return device->displayName;
    }
    // The Trash is "Trash" however it was reached, not its "files" folder.
    if (isTrashFolder(item))
        return trashDisplayName();
    return item.isDocumentContainer ? item.fileName : item.fullFileName;
}

bool ItemHeader::isTrashFolder(const FileItem& item)
{
    return !item.isOnIDevice && item.isDirectory && isUserTrashURL(item.url);
}

bool ItemHeader::isDeviceRoot() const
{
    return m_item.file && m_item.file->isOnIDevice && isRootPath(m_item.file->url)
        && connectedDeviceForURL(m_item.file->url);
}

void ItemHeader::showItem(const InfoItem& item, bool sameItem)
{
    // This must come before m_item is replaced: endRenaming shows m_item again, which still has to
    // be the item that was being renamed. That inner call passes sameItem as true and finds no
    // field, so it doesn't come back here.
    if (!sameItem && isRenaming())
        endRenaming(false);
    m_item = item;
    if (!item.file) {
        clearItem();
        return;
    }
    const FileItem& file = *item.file;
    QIcon icon = file.icon64();
    if (isDeviceRoot()) {
        if (const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(file.url))
            icon = ThemeIcons::icon(ThemeIcons::namesForSymbol(device->symbolName()));
    }
    if (isTrashFolder(file))
        icon = ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("trash")));
    m_icon->setPixmap(icon.pixmap(QSize(32, 32), devicePixelRatioF()));
    // The whole name is kept apart from the label's text, which may be cut or carry direction
    // marks. applyTruncation derives the label from it again after a resize or a changed setting.
    m_fullName = nameOf(file);
    applyTruncation();
    m_name->setCursor(canRename() ? Qt::IBeamCursor : Qt::ArrowCursor);
    // Renamable names take clicks; the others can be selected and copied.
    m_name->setTextInteractionFlags(canRename() ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    const DirItemPtr dir = item.global ? item.global->currDir() : nullptr;
    // Eject is offered for the window's own folder when that folder is a volume, not for a
    // selected item. It stays away while the name is being edited; endRenaming calls showItem
    // again, which brings it back.
    const bool ejectable
        = item.currFolder && dir && dir->isVolume && (dir->isEjectable || dir->isExternal) && !isRenaming();
    m_eject->setVisible(ejectable);
    m_eject->setEnabled(dir && !dir->isEjecting);
    setVisible(true);
}

void ItemHeader::clearItem()
{
    // Done while m_item is still set, since ending the rename restores the label and draws the old
    // item once more; the lines below then clear that too.
    if (isRenaming())
        endRenaming(false);
    m_item = {};
    m_icon->clear();
    m_name->clear();
    m_fullName.clear();
    m_eject->hide();
}

QString ItemHeader::nameText() const
{
    return m_fullName;
}

bool ItemHeader::isRenaming() const
{
    return m_field && m_field->isVisible();
}

// One answer serves the cursor, the text selection flags, the click in eventFilter and
// startRenaming, so they can't disagree. Document containers are left out, as are search and query
// results, device roots and the Trash.
bool ItemHeader::canRename() const
{
    const States* global = m_item.global;
    return m_item.file && global && !m_item.file->isDocumentContainer && !global->isSearching()
        && !global->isQuerying && !isDeviceRoot() && !isTrashFolder(*m_item.file);
}

void ItemHeader::applyTruncation()
{
    Preferences& preferences = Preferences::shared();
    m_name->setAlignment(leadingAlignment(*m_name) | Qt::AlignVCenter);
    if (!preferences.truncateInInfo()) {
        // A name without spaces is wrapped anywhere rather than cut off.
        m_name->setWordWrap(true);
        m_name->setText(directedText(breakableAnywhere(m_fullName), m_name->layoutDirection()));
        m_name->setToolTip(QString());
        return;
    }
    // One line, cut at the end or in the middle; the whole name in the tooltip.
    m_name->setWordWrap(false);
    // Two pixels are kept free, and the width stays at least 1 before the layout has given the
    // label any room: 200 gives 198, while 1 would give -1 and becomes 1.
    const int width = std::max(1, m_name->width() - 2);
    const QString shown
        = QFontMetrics(m_name->font())
              .elidedText(m_fullName, preferences.truncateAtEnd() ? Qt::ElideRight : Qt::ElideMiddle, width);
    // The direction comes from the whole name, because the cut may have removed the letters that
    // decide it.
    m_name->setText(directedText(shown, m_name->layoutDirection(), textDirection(m_fullName)));
    m_name->setToolTip(shown == m_fullName ? QString() : m_fullName);
}

void ItemHeader::startRenaming()
{
    if (!canRename() || isRenaming())
        return;
    delete m_field;
    m_field = new MyTextField(m_item.global, nullptr, this);
    m_field->setFont(m_name->font());
    m_field->setFrame(true);
    m_field->setPlaceholderText(QString());
    m_field->takeItem(m_item.file, m_item.file->fullFileName);
    m_field->installEventFilter(this);
    // The field is tried before the layout is touched, so when editing can't begin it is simply
    // deleted and the label stays where it was.
    if (!m_field->beginEditing()) {
        delete m_field;
        m_field = nullptr;
        return;
    }
    // The full name with its extension, the stem selected.
    delete m_row->replaceWidget(m_name, m_field);
    m_name->hide();
    m_eject->hide();
    m_field->show();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->preselect();
    connect(m_field, &QLineEdit::returnPressed, this, [this] { endRenaming(true); });
}

void ItemHeader::endRenaming(bool commit)
{
    if (!m_field)
        return;
    MyTextField* field = m_field;
    // Cleared first, so that events caused by the steps below, such as the field losing focus,
    // find no rename in progress and can't end it a second time.
    m_field = nullptr;
    field->removeEventFilter(this);
    if (commit)
        field->commit([] { return true; });
    field->endEditing();
    // replaceWidget returns the layout item of the widget it took out, which the caller has to
    // delete. The field itself outlives this and goes with deleteLater, because this method can be
    // running inside the field's own returnPressed signal or key event.
    delete m_row->replaceWidget(field, m_name);
    field->hide();
    field->deleteLater();
    m_name->show();
    // Showing the item again restores what startRenaming hid or changed, including the Eject
    // button, now that isRenaming is false.
    if (m_item.file)
        showItem(m_item, true);
}

bool ItemHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && canRename()) {
            startRenaming();
            return true;
        }
        // The cut name depends on the label's width and must be worked out again; a wrapped name
        // is laid out anew by the label itself.
        if (event->type() == QEvent::Resize && Preferences::shared().truncateInInfo())
            applyTruncation();
    } else if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endRenaming(false);
            return true;
        }
        // Clicking elsewhere ends the edit and renames nothing.
        if (event->type() == QEvent::FocusOut) {
            // Waits for the event loop, when the focus has settled. The field is checked again
            // because Return or Escape may have ended the rename by then, and an edit that has its
            // focus back goes on.
            QTimer::singleShot(0, this, [this] {
                if (m_field && !m_field->hasFocus())
                    endRenaming(false);
            });
        }
    }
    return InfoSection::eventFilter(watched, event);
}

QString kindLineText(
    const FileItem& item, bool currFolder, bool currDirIsArchive, bool gotSize, Qt::LayoutDirection paragraph)
{
    // Each part reads in its own direction: a Hebrew kind leaves "33 bytes" as it is.
    QStringList parts;
    if (currFolder)
        parts << (currDirIsArchive ? headerText("Current archive") : headerText("Current folder"));
    else
        parts << item.fileType;
    QString second;
    // An absent count and -1 both mean not counted. A selected folder then says "No access", while
    // a plain file leaves this part empty.
    const bool counted = item.itemCount && *item.itemCount != -1;
    if (counted)
        second = QCoreApplication::translate("FileItem", "%Ln items", nullptr, int(*item.itemCount));
    else if (!currFolder && item.isDirectory)
        second = headerText("No access");
    const bool sizeKnown = item.fileSize() != -1;
    QString size;
    if (sizeKnown)
        size = PanelSizes::sizeText(item, true);
    else if (gotSize)
        size = QStringLiteral("\u00B7\u00B7\u00B7");
    // A counted folder with 3 items and a known size gives three parts, as in "Folder, 3 items, 33
    // bytes". A file has no count, so its empty second part is joined with the size into one, as
    // in "Text, 33 bytes", which avoids a stray comma between them.
    if (counted && (gotSize || sizeKnown)) {
        parts << second << size;
    } else {
        parts << second + size;
    }
    for (QString& part : parts)
        part = directedText(part, paragraph);
    return parts.join(QStringLiteral(", "));
}

KindLine::KindLine(QWidget* parent)
    : InfoSection(parent)
    , m_label(new QLabel(this))
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_label->setFont(infoFont(11));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_row->addWidget(m_label, 1, Qt::AlignVCenter);
}

void KindLine::showItem(const InfoItem& item, bool)
{
    if (!item.file) {
        m_label->clear();
        return;
    }
    const DirItemPtr dir = item.global ? item.global->currDir() : nullptr;
    // Without a view nothing can have asked for a size, so an unknown size adds no dots to the
    // line.
    const bool gotSize = item.view && item.view->gotSize();
    m_label->setAlignment(leadingAlignment(*m_label) | Qt::AlignVCenter);
    m_label->setText(kindLineText(
        *item.file, item.currFolder, dir && dir->isArchive, gotSize, m_label->layoutDirection()));
}

QString KindLine::text() const
{
    return m_label->text();
}

// The path as it is, broken into lines between its folders, or anywhere in a name too long for a
// line, by the layout alone: no character is put into its text. Selected text is copied with the
// characters that its marks stand for.
class ItemPathText : public QTextEdit
{
public:
    explicit ItemPathText(QWidget* parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        // The panel's background shows through.
        viewport()->setAutoFillBackground(false);
        // The path's length has no say in the width, which the panel decides; the height is fixed
        // by fitHeight from the wrapped text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ItemPathText::fitHeight);
    }

    void setPath(const QString& path)
    {
        // The stored path and the displayed text must change together, since copying maps
        // positions in the display back to this path.
        m_path = path;
        setPlainText(visibleFileName(path));
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        fitHeight();
    }
    QMimeData* createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        data->setText(
            displayedFileName(fileNameTextShownAt(m_path, cursor.selectionStart(), cursor.selectionEnd())));
        return data;
    }

private:
    void fitHeight()
    {
        // Rounded up so the last line isn't clipped: a document 28.4 high without a frame gets 29.
        // Setting the height causes another resize event, which calls this again; the comparison
        // below ends that loop once the height fits.
        const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
        if (height != this->height())
            setFixedHeight(height);
    }

    QString m_path;
};

ItemPathRow::ItemPathRow(QWidget* parent)
    : InfoSection(parent)
    , m_path(new ItemPathText(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_path->setFont(infoFont(11));
    QPalette faded = m_path->palette();
    QColor text = faded.color(QPalette::WindowText);
    text.setAlphaF(0.5);
    faded.setColor(QPalette::Text, text);
    faded.setColor(QPalette::Base, Qt::transparent);
    m_path->setPalette(faded);
    column->addWidget(m_path);
    column->addWidget(makeInfoDivider(this));
    hide();
}

QTextEdit* ItemPathRow::pathText() const
{
    // Defined here because the conversion to QTextEdit needs the full class, which the header only
    // declares.
    return m_path;
}

void ItemPathRow::showItem(const InfoItem& item, bool)
{
    const States* global = item.global;
    // Outside a search or query the items share the window's folder, so the row with its divider
    // stays hidden.
    const bool searching = global && (global->isSearching() || global->isQuerying);
    if (!item.file || !searching) {
        hide();
        return;
    }
    m_path->setPath(item.file->url.isLocalFile() ? item.file->path() : item.file->url.path());
    show();
}
