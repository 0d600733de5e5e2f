// Tag, colour and rating changes of many items with undo.
#include "model/files/FileItem.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"

#include "platform/FileSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// A record read fresh from disk: the change works on the attributes as they are now, not on what a
// view shows.
FileItemPtr freshRecord(const QUrl& url)
{
    return FileItem::fromLocalUrl(url, FileItem::Options {});
}

bool pointsToDirectory(const FileItem& record)
{
    try {
        return statAttributes(record.path(), true).isDirectory();
    } catch (const SystemError&) {
        return false;
    }
}

// The sidebar draws the colour dots of folders and archives from their nodes.
void updateSidebarNodes(const FileItem& record, const QList<int>& numbers)
{
    if (!record.isDirectory && !ArchiveFormats::fromUrl(record.url)
        && !(record.isSymlink && pointsToDirectory(record)))
        return;
    const QString canonical = canonicalFilePath(record.path());
    const QString resolved = canonical.isEmpty() ? QDir::cleanPath(record.path()) : canonical;
    QList<qint64> nodeNumbers;
    QList<QColor> colours;
    for (int number : numbers) {
        nodeNumbers.append(number);
        const auto colour = TagVocabulary::tagColorByNumberText().constFind(QString::number(number));
        if (colour != TagVocabulary::tagColorByNumberText().constEnd())
            colours.append(colour.value());
    }
    DirTree& tree = DirTree::shared();
    for (const DirItemPtr& node : tree.matchRootSections(tree.allData, resolved)) {
        node->colorTagNumbers = nodeNumbers;
        node->colorTags = colours;
    }
}

void refreshSidebars()
{
    for (const std::shared_ptr<DirTreeView>& view : DirTree::shared().pruneOutlineViews())
        view->refresh(false);
}

// Links and document containers are shown by folders whose monitors would not notice the change.
bool needsNotice(const FileItem& record)
{
    return record.isSymlink || record.isDocumentContainer;
}

// Items the writers refuse (device entries, anything not local) are skipped before a record is built.
bool isWritable(const QUrl& url)
{
    return url.isLocalFile() && !localFilePath(url).isEmpty();
}

template <typename Request> void sendChangeNotices(const QList<Request>& undoList)
{
    const QString homePath = Preferences::shared().homePath();
    const QDir home(homePath.isEmpty() ? QDir::homePath() : homePath);
    QList<QUrl> urls {
        localFileURL(home.filePath(QStringLiteral("Library/Mobile Documents/com~apple~CloudDocs")))};
    for (const Request& request : undoList) {
        const QUrl parent = request.url.adjusted(QUrl::StripTrailingSlash)
                                .adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        if (!urls.contains(parent))
            urls.append(parent);
    }
    if (!DirMonitor2::shared())
        return;
    for (const QUrl& url : urls)
        DirMonitor2::fireShared(url);
}

template <typename Request> void removeRequestsFor(QList<Request>& undoList, const QUrl& url)
{
    undoList.removeIf([&url](const Request& request) { return request.url == url; });
}

} // namespace

bool FileItem::changeColorTag(const QList<ColorTagChange>& requests, int color, States& window)
{
    QList<ColorTagChange> undoList;
    bool notice = false;
    for (const ColorTagChange& request : requests) {
        if (!isWritable(request.url))
            continue;
        const FileItemPtr record = freshRecord(request.url);
        record->readTags();
        QList<int> numbers = record->colorTagNumbers();
        const std::optional<int> previousLabel = record->labelNumber;

        if (numbers.contains(color) && !request.add) {
            numbers.removeAll(color);
            undoList.append({request.url, true, previousLabel});
        } else if (!numbers.contains(color) && request.add) {
            numbers.append(color);
            undoList.append({request.url, false, previousLabel});
        }
        // Written even when nothing changed, so that the attribute takes its written form.
        if (!record->setColorTagNumbers(numbers)) {
            removeRequestsFor(undoList, request.url);
            continue;
        }
        // Linux keeps no label apart from the colour tags: the label follows from what was just written.
        updateSidebarNodes(*record, numbers);
        if (needsNotice(*record))
            notice = true;
    }
    if (undoList.isEmpty())
        return false;

    QPointer<States> target(&window);
    window.undoManager.registerUndo(&window, [undoList, color, target] {
        if (target)
            changeColorTag(undoList, color, *target);
    });
    window.undoManager.setActionName(
        localizedString("Change Color Tag 1", QStringLiteral("Change Color Tag")));

    refreshSidebars();

    if (notice)
        sendChangeNotices(undoList);
    window.setSelectionNeedsUpdate(true);
    return true;
}

bool FileItem::changeTextTag(const QList<TextTagChange>& requests, const QString& tag, States& window)
{
    // A tag text with a line break would be read back as a colour or a different name.
    if (tag.isEmpty() || TagVocabulary::hasLineBreak(tag))
        return false;
    QList<TextTagChange> undoList;
    QVariantList written;
    bool notice = false;
    for (const TextTagChange& request : requests) {
        if (!isWritable(request.url))
            continue;
        const FileItemPtr record = freshRecord(request.url);
        record->readTags();
        QStringList plainTags;
        for (const QString& text : record->tags()) {
            if (!TagVocabulary::hasLineBreak(text))
                plainTags.append(text);
        }

        if (plainTags.contains(tag) && !request.add) {
            plainTags.removeAll(tag);
            undoList.append({request.url, true});
        }
        if (!plainTags.contains(tag) && request.add) {
            plainTags.append(tag);
            undoList.append({request.url, false});
        }
        if (!record->setTextTags(plainTags)) {
            removeRequestsFor(undoList, request.url);
            continue;
        }
        written.append(request.url);
        if (needsNotice(*record))
            notice = true;
    }
    // The list of tags in use follows these items also where its search does not look.
    if (!written.isEmpty())
        NotificationCenter::defaultCenter().post(
            textTagsWrittenNotification, {{QStringLiteral("urls"), written}});
    if (undoList.isEmpty())
        return false;

    QPointer<States> target(&window);
    window.undoManager.registerUndo(&window, [undoList, tag, target] {
        if (target)
            changeTextTag(undoList, tag, *target);
    });
    window.undoManager.setActionName(localizedString("Change Text Tag 1", QStringLiteral("Change Text Tag")));

    if (notice)
        sendChangeNotices(undoList);
    window.setSelectionNeedsUpdate(true);
    return true;
}

bool FileItem::changeStarRating(const QList<StarRatingChange>& requests, States& window)
{
    QList<StarRatingChange> undoList;
    bool notice = false;
    for (const StarRatingChange& request : requests) {
        if (!isWritable(request.url))
            continue;
        const FileItemPtr record = freshRecord(request.url);
        record->readStarRating();
        const int oldRating = record->starRating;
        if (!record->setStarRating(request.rating))
            continue;
        undoList.append({request.url, oldRating});
        if (needsNotice(*record))
            notice = true;
    }
    if (undoList.isEmpty())
        return false;

    QPointer<States> target(&window);
    window.undoManager.registerUndo(&window, [undoList, target] {
        if (target)
            changeStarRating(undoList, *target);
    });
    window.undoManager.setActionName(
        localizedString("Change Star Rating 1", QStringLiteral("Change Star Rating")));

    // One item's panel shows its rating; a change of many leaves the selection to the views.
    if (requests.size() == 1)
        window.setSelectionNeedsUpdate(true);
    if (notice)
        sendChangeNotices(undoList);
    return true;
}
