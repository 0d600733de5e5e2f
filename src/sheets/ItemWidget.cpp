/*
 * Shows one file item as a picture, a name and up to five lines of facts, and sets two such
 * summaries side by side for a name conflict. The constructor builds the labels empty and
 * refresh() fills them from the item. Later news ends in refresh() too: a change notice from the
 * item, a finished thumbnail, a finished count. Thumbnail and count start when the widget is
 * shown, work on the background pool and hand their results to the main thread through qApp.
 * Widget and count share a cancel flag, which hiding or destroying the widget sets.
 */
#include "sheets/ItemWidget.h"

#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/ItemSizes.h"
#include "platform/BackgroundPool.h"
#include "platform/ThemeIcons.h"
#include "platform/Diagnostics.h"
#include "platform/TextDirection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Free functions have no tr(), so the context is named here; it must stay "ItemWidget" for the
// translations to be found.
QString itemText(const char* source)
{
    return QCoreApplication::translate("ItemWidget", source);
}

// A size or a date keeps its own direction inside the row's sentence.
QString bold(const QString& value)
{
    // The rows are rich text, so the value is escaped before the tags go round it: "a<b" becomes
    // "a&lt;b" and can't open a tag of its own.
    return QStringLiteral("<b>") + directedText(value, QGuiApplication::layoutDirection()).toHtmlEscaped()
        + QStringLiteral("</b>");
}

// Stands in for the size while fileSize() is negative, that is, not known yet.
const QString waiting = QStringLiteral("\u00B7\u00B7\u00B7");

} // namespace

ItemWidget::ItemWidget(FileItemPtr item, bool directories, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_directories(directories)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(96, 96);
    m_picture->setAlignment(Qt::AlignCenter);
    column->addWidget(m_picture);
    column->addSpacing(8);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setFixedWidth(190);
    QFont title = m_name->font();
    title.setPointSizeF(title.pointSizeF() * 1.25);
    title.setWeight(QFont::Medium);
    m_name->setFont(title);
    column->addWidget(m_name);
    column->addSpacing(4);
    // refresh() addresses these rows by position: 0 size, 1 pixel size, 2 items inside, 3 created,
    // 4 modified. A row without a value is hidden, not removed, so the positions hold.
    for (int i = 0; i < 5; ++i) {
        auto* row = new QLabel(this);
        row->setTextFormat(Qt::RichText);
        QFont small = row->font();
        // Scales with the user's font: 13 points give 11.
        small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
        row->setFont(small);
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addStretch(1);
    if (m_item) {
        const QPointer<ItemWidget> self = this;
        // The queued call runs from the event loop, when the item already holds its new value. The
        // guarded pointer covers a notice that comes after the widget has gone.
        m_subscription = m_item->subscribe([self] {
            // Observers hear of a change before it is made.
            if (self)
                QMetaObject::invokeMethod(self, &ItemWidget::refresh, Qt::QueuedConnection);
        });
    }
    refresh();
}

ItemWidget::~ItemWidget()
{
    // A count may still be running on a pool thread. It holds its own reference to the flag, so it
    // can read it after this widget is destroyed.
    if (m_countCancelled)
        m_countCancelled->store(true);
    // -1 means that nothing was subscribed, as with a null item.
    if (m_item && m_subscription >= 0)
        m_item->unsubscribe(m_subscription);
}

QStringList ItemWidget::rowTexts() const
{
    QStringList texts;
    // isHidden() asks about the row itself. isVisible() would be false for each row until the
    // window is on screen.
    for (QLabel* row : m_rows)
        if (!row->isHidden())
            texts.append(row->text());
    return texts;
}

void ItemWidget::refresh()
{
    if (!m_item)
        return;
    const FileItem& item = *m_item;
    QPixmap picture;
    // A thumbnail is used only after startThumbnail() has reported back; if none was made, the
    // item's icon serves, and without that a theme icon for a folder or a document.
    if (m_showThumbnail && item.thumbnail(96))
        picture = QPixmap::fromImage(*item.thumbnail(96));
    else if (!item.icon64().isNull())
        picture = item.icon64().pixmap(96, 96);
    else
        picture = ThemeIcons::icon(
            ThemeIcons::namesForSymbol(item.isDirectory ? QStringLiteral("folder") : QStringLiteral("doc")))
                      .pixmap(96, 96);
    // Fits the picture into the square without distorting it: 192 by 96 becomes 96 by 48.
    m_picture->setPixmap(picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Without the stripping, a folder URL ending in "/a/b/" would give an empty file name instead
    // of "b".
    m_name->setText(
        directedText(item.fullFileName.isEmpty() ? item.url.adjusted(QUrl::StripTrailingSlash).fileName()
                                                 : item.fullFileName,
            m_name->layoutDirection()));

    // An absent text hides the row and leaves its old text in the label, which rowTexts() then
    // skips.
    const auto setRow = [this](int index, const std::optional<QString>& text) {
        m_rows[index]->setVisible(text.has_value());
        if (text)
            m_rows[index]->setText(*text);
    };
    const QString size
        = item.fileSize() < 0 ? waiting : formatByteCount(item.fileSize(), item.isSizeApproximate, false);
    setRow(0, itemText("Size: %1").arg(bold(size)));
    if (item.isImage) {
        // The locale groups the digits, so 1920 by 1080 reads "1,920 × 1,080" in English. A
        // dimension that is not known shows as 0.
        const QLocale locale;
        const QString pixels = locale.toString(item.imPixelWidth.value_or(0))
            + QStringLiteral("\u2009\u00D7\u2009") + locale.toString(item.imPixelHeight.value_or(0));
        setRow(1, itemText("Pixel size: %1").arg(bold(pixels)));
    } else {
        setRow(1, std::nullopt);
    }
    // An empty m_itemsInside means not counted yet and shows dots; zero is a result and is shown
    // as a number.
    if (m_directories)
        setRow(2,
            m_itemsInside ? itemText("Contains items: %1").arg(bold(QString::number(*m_itemsInside)))
                          : itemText("Contains items: <b>\u00B7\u00B7\u00B7</b>"));
    else
        setRow(2, std::nullopt);
    const std::shared_ptr<DateFormatter> dates = Preferences::shared().dateFormatter();
    // A missing or invalid date hides its row. Without a formatter from the preferences, the
    // locale's own format is used.
    const auto dateRow = [&](int index, const char* label, const std::optional<QDateTime>& date) {
        if (date && date->isValid())
            setRow(
                index, itemText(label).arg(bold(dates ? dates->string(*date) : QLocale().toString(*date))));
        else
            setRow(index, std::nullopt);
    };
    dateRow(3, "Created: %1", item.creationDate);
    dateRow(4, "Modified: %1", item.contentModificationDate);
}

void ItemWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_item)
        return;
    // Both start again at each showing, since hideEvent() cancels a count that is under way.
    startThumbnail();
    if (m_directories)
        startCount();
}

void ItemWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_countCancelled)
        m_countCancelled->store(true);
}

void ItemWidget::startThumbnail()
{
    // The job holds the item weakly, so waiting in the pool doesn't keep it alive. The widget
    // pointer is only passed along there and is looked at on the main thread, where widgets are
    // destroyed.
    const std::weak_ptr<FileItem> weak = m_item;
    const QPointer<ItemWidget> self = this;
    backgroundPool().start([weak, self] {
        if (const FileItemPtr item = weak.lock())
            item->loadThumbnail(96, true, false, false);
        // The picture arrives on the main thread; this comes after it.
        QMetaObject::invokeMethod(qApp, [self] {
            if (!self)
                return;
            self->m_showThumbnail = true;
            self->refresh();
        });
    });
}

void ItemWidget::startCount()
{
    if (m_countCancelled)
        m_countCancelled->store(true);
    // Each count gets a new flag. Resetting the old one to false would set a cancelled job going
    // again.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_countCancelled = cancelled;
    const std::weak_ptr<FileItem> weak = m_item;
    const QPointer<ItemWidget> self = this;
    backgroundPool().start([weak, self, cancelled] {
        const FileItemPtr item = weak.lock();
        if (!item)
            return;
        bool unreadable = false;
        try {
            const auto [count, bytes]
                = totalFileSize(item->url, unreadable, [cancelled] { return cancelled->load(); });
            // The totals of a cancelled walk may be partial, so they are dropped.
            if (cancelled->load())
                return;
            // C++17 can't capture structured bindings by name alone, hence `count = count`. The
            // item is written on the main thread, and keeps the size even if this widget has gone
            // by then.
            QMetaObject::invokeMethod(qApp, [weak, self, count = count, bytes = bytes, unreadable] {
                const FileItemPtr counted = weak.lock();
                if (!counted)
                    return;
                counted->isSizeApproximate = unreadable;
                counted->setFileSize(qint64(bytes));
                if (self) {
                    self->m_itemsInside = quint64(count);
                    self->refresh();
                }
            });
        } catch (const std::exception& error) {
            // An exception must not leave a pool job, so it ends here and the rows stay as they
            // were.
            writeDiagnostic(QStringLiteral("ItemWidget.sizeOfDirectory: ") + QString::fromUtf8(error.what()));
            std::fflush(stdout);
        }
    });
}

ConflictComparison::ConflictComparison(
    FileItemPtr existing, FileItemPtr incoming, bool directories, QWidget* parent)
    : QWidget(parent)
    , m_existing(new ItemWidget(std::move(existing), directories, this))
    , m_incoming(new ItemWidget(std::move(incoming), directories, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The existing item is added first, so it stands at the leading side: left in a left-to-right
    // layout, right in a right-to-left one.
    row->addWidget(m_existing, 0, Qt::AlignTop);
    // The chevron points from the incoming item to the one it would replace, on whichever side the
    // layout's direction puts it; isolated left to right, so that no paragraph mirrors it again.
    auto* chevron = new QLabel(isolatedText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("\u00BB")
                                                                                 : QStringLiteral("\u00AB"),
                                   Qt::LeftToRight),
        this);
    QFont large = chevron->font();
    large.setPointSizeF(36);
    large.setWeight(QFont::Thin);
    chevron->setFont(large);
    chevron->setForegroundRole(QPalette::PlaceholderText);
    // The row is aligned to the top; the margin lowers the chevron to the height of the pictures.
    chevron->setContentsMargins(0, 30, 0, 0);
    row->addWidget(chevron, 0, Qt::AlignTop);
    row->addWidget(m_incoming, 0, Qt::AlignTop);
    row->addStretch(1);
}
