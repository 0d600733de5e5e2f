/*
 * Runs an in-place rename over one item of the grid. begin remembers the item by URL, fills and
 * places the field and holds back folder updates. Return, a loss of focus or Escape then reach
 * commit or cancel through the field's signals, and both finish in end, which hides the field and
 * lets updates through again. A set m_itemURL marks a running rename, so it is set before the text
 * is filled in and cleared before the field is hidden.
 */
#include "views/grid/CollectionEditContoller.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/States.h"
#include "views/common/MyTextField.h"
#include "views/grid/CollectionItem.h"
#include "views/grid/MyCollectionView.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

CollectionTextField::CollectionTextField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::Box);
    // A secondary click belongs to the grid's menu, not the editor's.
    setContextMenuPolicy(Qt::NoContextMenu);
    setTabChangesFocus(true);
}

// Return and the keypad's Enter never reach the base class, which would put a line break into the
// name.
void CollectionTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit commitRequested();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit cancelRequested();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CollectionTextField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Clicking elsewhere renames; a menu or another window taking the focus for a moment does not.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit commitRequested();
}

CollectionEditContoller::CollectionEditContoller(MyCollectionView* view)
    : QObject(view)
    , m_view(view)
    , m_textView(new CollectionTextField(view->viewport()))
{
    m_textView->hide();
    // A lambda, because Qt does not apply default arguments when a signal without parameters is
    // connected to a member function.
    connect(m_textView, &CollectionTextField::commitRequested, this, [this] { commit(); });
    connect(m_textView, &CollectionTextField::cancelRequested, this, &CollectionEditContoller::cancel);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &CollectionEditContoller::fitHeight);
}

std::pair<int, int> CollectionEditContoller::preselection(const QString& name)
{
    // "photo.tar.gz" gives {0, 9}, "README" gives {0, 6}, and ".profile" gives {0, 0}, a bare
    // cursor at the start.
    const qsizetype dot = name.lastIndexOf(u'.');
    return {0, int(dot < 0 ? name.size() : dot)};
}

std::optional<int> CollectionEditContoller::row() const
{
    // Looked up by URL at each call, so the answer stays right when the item moves to another row.
    return m_itemURL ? m_view->rows()->rowForURL(*m_itemURL) : std::nullopt;
}

bool CollectionEditContoller::begin(int row)
{
    States* states = m_view->states();
    const FileItemPtr item = m_view->rows()->itemAtRow(row);
    if (isActive() || !item || item->isDocumentContainer
        || !MyTextField::mayEdit(states, item->fullFileName, item->fileName))
        return false;
    // Set before setPlainText, which emits textChanged: fitHeight does nothing while no URL is
    // set.
    m_itemURL = item->url;
    m_oldString = item->fullFileName;
    m_textView->setFont(CollectionItem::nameFont());
    m_textView->setPlainText(item->fullFileName);
    QTextOption option = m_textView->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    // The name reads in its own direction while it is typed, not in the grid's.
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->document()->setDefaultTextOption(option);
    const auto [start, end] = preselection(item->fullFileName);
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
    m_view->isEditing = true;
    // The folder is read again only once the rename ends.
    states->fileViewAcceptsUpdates = false;
    follow();
    m_textView->show();
    m_textView->setFocus(Qt::OtherFocusReason);
    m_view->viewport()->update();
    return true;
}

void CollectionEditContoller::fitHeight()
{
    if (!isActive())
        return;
    // The field grows downwards with its text.
    const double height = m_textView->document()->documentLayout()->documentSize().height()
        * QFontMetricsF(m_textView->font()).lineSpacing();
    // A plain text document gives its height in lines, not pixels, hence the factor above. Two
    // lines with a spacing of 15 make 30; a frame width of 1 and a margin of 4 add 2 + 8, so the
    // field becomes 40 high.
    const int frame = 2 * m_textView->frameWidth() + int(m_textView->document()->documentMargin() * 2);
    m_textView->resize(m_textView->width(), int(std::ceil(height)) + frame);
}

void CollectionEditContoller::follow()
{
    const std::optional<int> shown = row();
    if (!shown)
        return;
    const std::optional<QRectF> frame = m_view->itemFrame(*shown);
    if (!frame)
        return;
    // Item frames are in content coordinates, but the field is a child of the viewport, so the
    // scroll position is subtracted.
    const QRectF name = CollectionItem::nameRect(frame->translated(0, -m_view->verticalScrollBar()->value()));
    // The height of 30 is provisional. The width has to be in place before fitHeight runs, as it
    // decides how many lines the name wraps into.
    m_textView->setGeometry(QRect(int(name.left()), int(name.top()) - 3, int(name.width()), 30));
    fitHeight();
}

void CollectionEditContoller::commit(bool select)
{
    // Hiding the field in end takes its focus and asks for a commit again; both conditions stop
    // that second one.
    if (!isActive() || m_ending)
        return;
    const QPointer<States> states(m_view->states());
    // The raw text: the plain one turns a no-break space into a space, which would rename.
    QString typed = m_textView->document()->toRawText();
    typed.replace(QChar::ParagraphSeparator, u'\n');
    const MyTextField::RenameRequest request = MyTextField::requestRename(
        states, m_itemURL, m_oldString.value_or(QString()), typed, [select] { return select; });
    if (request == MyTextField::RenameRequest::Refused) {
        // The item keeps its name; the folder reads what was held back.
        end(true);
        return;
    }
    // Without a refusal the folder is read here only if updates are still held back.
    end(false);
}

void CollectionEditContoller::cancel()
{
    if (isActive())
        end(false);
}

void CollectionEditContoller::end(bool resumeAlways)
{
    m_ending = true;
    m_itemURL.reset();
    m_oldString.reset();
    // Read before hide(), which takes the focus away. The grid gets the focus only if the editor
    // still had it, so a click into another widget keeps its effect.
    const bool hadFocus = m_textView->hasFocus();
    m_textView->hide();
    m_view->isEditing = false;
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
    m_view->viewport()->update();
    // If updates are already accepted again, the folder is not read a second time unless
    // resumeAlways asks for it.
    if (States* states = m_view->states(); states && (resumeAlways || !states->fileViewAcceptsUpdates)) {
        states->fileViewAcceptsUpdates = true;
        // Changes held back during the edit are read now, once.
        if (const DirItemPtr& dir = states->currDir())
            DirMonitor2::fireShared(dir->destinationUrl, EntryChanges {});
    }
    m_ending = false;
}
