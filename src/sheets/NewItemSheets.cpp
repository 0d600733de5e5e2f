/*
 * Asks for the name of a new folder, file, clipboard file or document and hands it to a
 * FileOperation. A shared base builds the frame and takes the typed text through itemName,
 * isSingleComponent, create and send; the subclasses supply the target folder, the final name and
 * the operation to start. The request lives in States as a flag plus an optional folder, and
 * withdraw clears both if the sheet closes with the flag still set. A subclass constructor has to
 * create its own widgets first and call finishLayout last, since that runs the first update.
 */
#include "sheets/NewItemSheets.h"

#include "model/prefs/States.h"
#include "model/operations/ClipboardFiles.h"
#include "model/operations/FileOperation.h"
#include "platform/FileSystem.h"
#include "sheets/SheetParts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString displayNameOf(const DirItemPtr& node)
{
    if (!node)
        return QString();
    // As a person sees it: a byte that is no UTF-8 shows as U+FFFD.
    if (node->name)
        return displayedFileName(*node->name);
    // Skipping empty sections ignores a trailing slash: "/home/docs/" gives "docs". A bare "/" has
    // no section left and gives an empty string.
    return displayedFileName(
        decodedURLPath(node->originalUrl).section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty));
}

// The folder must not be null; create() checks target() before any send() gets here.
QUrl itemUrlIn(const DirItemPtr& folder, const QString& name)
{
    QUrl url = folder->destinationUrl;
    QString path = decodedURLPath(url);
    // Only a missing slash is added, so "/" and "a" give "/a", and "/home" and "a" give "/home/a".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    setDecodedURLPath(url, path + name);
    return url;
}

} // namespace

NewItemSheet::NewItemSheet(States* global, const Texts& texts, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
    , m_messageText(texts.message)
{
    setWindowTitle(texts.title);
    setWindowModality(Qt::WindowModal);
    m_column = SheetParts::makeColumn(this, 320);
    SheetParts::addHeader(m_column, this, texts.symbol, texts.title);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_column->addWidget(m_message);
    m_name = new QLineEdit(texts.name, this);
    m_name->setPlaceholderText(texts.placeholder);
    m_column->addWidget(m_name);
    m_refusal = new QLabel(this);
    m_refusal->setWordWrap(true);
    m_refusal->setForegroundRole(QPalette::PlaceholderText);
    m_refusal->hide();
    m_column->addWidget(m_refusal);
    m_name->setFocus();
}

void NewItemSheet::finishLayout()
{
    // With no leading buttons, the returned list holds Cancel at 0 and OK at 1.
    const QList<QPushButton*> buttons = SheetParts::addButtonRow(m_column, this, {}, {tr("Cancel"), tr("OK")});
    m_ok = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &NewItemSheet::create);
    // update is virtual, so this connection reaches the subclass's override although it names the
    // base method.
    connect(m_name, &QLineEdit::textChanged, this, &NewItemSheet::update);
    if (m_global)
        connect(m_global, &States::changed, this, &NewItemSheet::update);
    // The caller is a subclass constructor, so its override of update runs here and reads widgets
    // such as m_moveNote, m_formats or m_extension; they must exist by now.
    update();
}

bool NewItemSheet::isSingleComponent(const QString& name)
{
    // Joined to a folder, ".." would point at its parent and "a/b" into a subfolder, while a null
    // character ends a path in system calls. Names that merely start with a dot, such as
    // ".hidden", pass.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void NewItemSheet::update()
{
    // m_ok is null until finishLayout has added the buttons.
    if (!m_global || !m_ok)
        return;
    m_message->setText(m_messageText.arg(displayNameOf(target())));
    // The check is made on the finished name, not the typed text: "a" with the format "png" is
    // judged as "a.png".
    const QString name = itemName(m_name->text());
    const bool acceptable = isSingleComponent(name);
    // An empty name only disables OK; it gets no message, as the user may simply not have typed
    // yet.
    if (acceptable || name.isEmpty())
        m_refusal->clear();
    else if (name.contains(QLatin1Char('/')))
        m_refusal->setText(tr("A name can\u2019t contain \u201C/\u201D."));
    else
        m_refusal->setText(tr("\u201C%1\u201D can\u2019t be used as a name.").arg(name));
    m_refusal->setVisible(!m_refusal->text().isEmpty());
    m_ok->setEnabled(acceptable && !m_submitted);
    m_name->setEnabled(!m_submitted);
    // The refusal row comes and goes and the message may wrap differently, so the height is fitted
    // again.
    adjustSize();
}

void NewItemSheet::create()
{
    const QString name = itemName(m_name->text());
    // This method is public and can be called without the button, so the conditions behind the
    // enabled OK are tested again. The target is tested too, because the send() methods
    // dereference it.
    if (!m_global || m_submitted || !isSingleComponent(name) || !target())
        return;
    // The operation closes the sheet once it has tried; until then nothing is sent twice.
    m_submitted = true;
    update();
    // This comes after m_submitted is set, because send() may call allowAnotherTry before it
    // returns; setting the flag afterwards would undo that and leave the sheet locked.
    send(name);
}

void NewItemSheet::selectStemOnFirstFocus()
{
    m_selectsStem = true;
    m_name->installEventFilter(this);
}

bool NewItemSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (m_selectsStem && watched == m_name && event->type() == QEvent::FocusIn && !m_stemSelected) {
        // Set at once, not in the timer, so a later return to the field keeps the user's own
        // cursor and selection.
        m_stemSelected = true;
        // After the field's own focus handling (which may select it whole).
        QTimer::singleShot(0, this, [this] {
            const QString text = m_name->text();
            const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
            // "Untitled.txt" has its last dot at 8, so the first 8 characters are selected;
            // "archive.tar.gz" selects "archive.tar". Without a dot the whole text is selected.
            m_name->setSelection(0, int(dot >= 0 ? dot : text.size()));
        });
    }
    // The event is only observed; passing it to the base lets the field handle its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void NewItemSheet::allowAnotherTry()
{
    m_submitted = false;
    update();
}

// Accepting and rejecting both end here. A flag that is already down means the request was dealt
// with elsewhere, so withdraw is skipped.
void NewItemSheet::done(int result)
{
    QDialog::done(result);
    if (m_global && isRequested())
        withdraw();
}

// New Folder ---------------------------------------------------------------------------------------

NewFolderSheet::NewFolderSheet(States* global, QWidget* parent)
    : NewItemSheet(global,
          {QStringLiteral("folder.badge.plus"), tr("New Folder"),
              tr("A new folder will be created inside \u201C%1\u201D"), tr("New Folder"), tr("Untitled folder")},
          parent)
{
    m_moveNote = new QLabel(tr("The selected items will be moved to the newly created folder."), this);
    m_moveNote->setWordWrap(true);
    m_column->addWidget(m_moveNote);
    finishLayout();
}

DirItemPtr NewFolderSheet::target() const
{
    if (!m_global)
        return nullptr;
    // A folder set by the command wins over the window's current one. The result can be null,
    // which create() refuses.
    return m_global->newFolderAtDir ? m_global->newFolderAtDir : m_global->currDir();
}

// Dereferences m_global unchecked, as do its counterparts in the other sheets and the withdraw
// methods; done() tests the pointer before calling them.
bool NewFolderSheet::isRequested() const
{
    return m_global->newFolder();
}

void NewFolderSheet::send(const QString& name)
{
    States* global = m_global;
    // Without items to move, the folder is made by URL inside target(). With items, it is made by
    // path inside the window's current folder, and newFolderAtDir is not consulted.
    if (global->urlsToAdd.isEmpty()) {
        const QUrl url = itemUrlIn(target(), name);
        FileOperation::performOnNewOperation(global, [url](FileOperation& operation) { operation.createFolder(url); });
        return;
    }
    const DirItemPtr current = global->currDir();
    if (!current)
        return;
    // Copied before the member is cleared, so the operation still receives the items.
    const QList<QUrl> urls = global->urlsToAdd;
    const QString path = current->path + QLatin1Char('/') + name;
    global->urlsToAdd.clear();
    global->sendChange();
    FileOperation::performOnNewOperation(
        global, [urls, path](FileOperation& operation) { operation.createFolderWithSelection(urls, path); });
}

void NewFolderSheet::withdraw()
{
    // A folder left here would become the target of the next New Folder request. The flag is
    // lowered last, when the rest of the request is already gone.
    m_global->newFolderAtDir = nullptr;
    m_global->urlsToAdd.clear();
    m_global->setNewFolder(false);
}

void NewFolderSheet::update()
{
    NewItemSheet::update();
    if (m_global)
        m_moveNote->setVisible(!m_global->urlsToAdd.isEmpty());
}

// New File -----------------------------------------------------------------------------------------

NewFileSheet::NewFileSheet(States* global, QWidget* parent)
    : NewItemSheet(global,
          {QStringLiteral("doc.badge.plus"), tr("New Empty File"),
              tr("A new empty file will be created inside \u201C%1\u201D"), tr("File Name"), tr("Untitled.txt")},
          parent)
{
    // The base constructor has already asked for focus, but a field in a sheet not yet on screen
    // gets its focus event only once the sheet is shown, so this filter is installed in time.
    selectStemOnFirstFocus();
    finishLayout();
}

DirItemPtr NewFileSheet::target() const
{
    if (!m_global)
        return nullptr;
    return m_global->newFileAtDir ? m_global->newFileAtDir : m_global->currDir();
}

bool NewFileSheet::isRequested() const
{
    return m_global->newFile();
}

void NewFileSheet::send(const QString& name)
{
    // The URL is worked out now and captured by value, so the operation does not depend on the
    // sheet or on a later change of folder.
    const QUrl url = itemUrlIn(target(), name);
    FileOperation::performOnNewOperation(
        m_global, [url](FileOperation& operation) { operation.createFileFromTemplate(url); });
}

void NewFileSheet::withdraw()
{
    m_global->newFileAtDir = nullptr;
    m_global->setNewFile(false);
}

// New File from Clipboard -------------------------------------------------------------------------

NewClipboardFileSheet::NewClipboardFileSheet(States* global, QWidget* parent)
    : NewItemSheet(global,
          {QStringLiteral("clipboard"), tr("New File from Clipboard"),
              tr("A new file with clipboard contents will be created inside \u201C%1\u201D"), tr("File Name"),
              QStringLiteral("Untitled.txt")},
          parent)
{
    // The format picker stands beside the name.
    const int at = m_column->indexOf(nameField());
    // The position was read before the removal, since indexOf gives -1 for a widget no longer in
    // the layout and the new row would then land at the end.
    m_column->removeWidget(nameField());
    auto* row = new QHBoxLayout;
    row->addWidget(nameField(), 1);
    m_formats = new QComboBox(this);
    m_formats->setFixedWidth(90);
    m_formats->hide();
    row->addWidget(m_formats);
    m_column->insertLayout(at, row);
    m_emptyNote = new QLabel(tr("The clipboard is empty or holds content that cannot be saved to a file."), this);
    m_emptyNote->setWordWrap(true);
    m_emptyNote->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_emptyNote->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_emptyNote->setFont(caption);
    m_emptyNote->hide();
    m_column->addWidget(m_emptyNote);
    selectStemOnFirstFocus();
    finishLayout();
}

void NewClipboardFileSheet::showEvent(QShowEvent* event)
{
    // Runs each time the sheet is shown, so the name and formats follow the clipboard of that
    // moment and replace any earlier text.
    loadClipboard();
    NewItemSheet::showEvent(event);
}

void NewClipboardFileSheet::loadClipboard()
{
    // Both results are dropped first, so afterwards at most one is set: formats for an image, or
    // an extension for other contents. With neither, canCreate() is false.
    m_formats->clear();
    m_clipboardExtension.reset();
    if (pasteboardImage()) {
        // The entry shows ".png" while its data holds "png"; itemName and send read the data.
        for (const QString& format : clipboardImageFormatNames())
            m_formats->addItem(QLatin1Char('.') + format, format);
        nameField()->setText(tr("Untitled"));
    } else {
        m_clipboardExtension = pasteboardFileExtension();
        nameField()->setText(m_clipboardExtension ? tr("Untitled") + QLatin1Char('.') + *m_clipboardExtension
                                                  : tr("Untitled"));
    }
    m_formats->setVisible(m_formats->count() > 0);
    // Called explicitly because setText emits nothing when the text stays the same, as when
    // "Untitled.txt" is set again for a "txt" clipboard.
    update();
}

bool NewClipboardFileSheet::canCreate() const
{
    return m_formats->count() > 0 || m_clipboardExtension.has_value();
}

void NewClipboardFileSheet::update()
{
    NewItemSheet::update();
    if (!okButton())
        return;
    m_emptyNote->setVisible(!canCreate());
    // Has to follow the base update, which enables OK by the name alone.
    if (!canCreate())
        okButton()->setEnabled(false);
}

// newFileAtDir is shared with NewFileSheet; only the flags newFile and newClipboardFile tell the
// two requests apart.
DirItemPtr NewClipboardFileSheet::target() const
{
    if (!m_global)
        return nullptr;
    return m_global->newFileAtDir ? m_global->newFileAtDir : m_global->currDir();
}

bool NewClipboardFileSheet::isRequested() const
{
    return m_global->newClipboardFile();
}

// With "jpg" picked, "photo" becomes "photo.jpg" and "photo.png" becomes "photo.png.jpg": a typed
// extension is not replaced.
QString NewClipboardFileSheet::itemName(const QString& typed) const
{
    // The picked format's extension follows the name as typed.
    if (m_formats->count() > 0)
        return typed + QLatin1Char('.') + m_formats->currentData().toString();
    return typed;
}

void NewClipboardFileSheet::send(const QString& name)
{
    // create() has already marked the sheet as submitted, so leaving without an operation must
    // release it again.
    if (!canCreate()) {
        allowAnotherTry();
        return;
    }
    if (m_formats->count() > 0) {
        const QString format = m_formats->currentData().toString();
        const QUrl url = itemUrlIn(target(), name);
        bool started = false;
        // The callback writes to the local started, which is read right after the call; this
        // relies on performOnNewOperation running it before returning.
        FileOperation::performOnNewOperation(m_global, [&](FileOperation& operation) {
            started = operation.createImageFileFromClipboard(url, format);
        });
        if (!started)
            allowAnotherTry();
        return;
    }
    const QUrl url = itemUrlIn(target(), name);
    // loadClipboard kept only the extension, so the data itself is fetched here.
    const QByteArray bytes = pasteboardFileData().value_or(QByteArray());
    FileOperation::performOnNewOperation(
        m_global, [url, bytes](FileOperation& operation) { operation.createFileFromClipboard(url, bytes); });
}

void NewClipboardFileSheet::withdraw()
{
    m_global->newFileAtDir = nullptr;
    m_global->setNewClipboardFile(false);
}

// New Document -----------------------------------------------------------------------------------

NewDocSheet::NewDocSheet(States* global, QWidget* parent)
    : NewItemSheet(global,
          {QStringLiteral("doc.badge.plus"), tr("New Empty Document"),
              tr("A new empty document will be created inside \u201C%1\u201D"), tr("File Name"), tr("Untitled")},
          parent)
{
    const int at = m_column->indexOf(nameField());
    m_column->removeWidget(nameField());
    auto* row = new QHBoxLayout;
    row->addWidget(nameField(), 1);
    m_extension = new QLabel(this);
    row->addWidget(m_extension);
    m_column->insertLayout(at, row);
    finishLayout();
}

DirItemPtr NewDocSheet::target() const
{
    if (!m_global)
        return nullptr;
    return m_global->newDocAtDir ? m_global->newDocAtDir : m_global->currDir();
}

bool NewDocSheet::isRequested() const
{
    return m_global->newDoc();
}

// For the format "docx", "Report" becomes "Report.docx". update() builds the label beside the
// field from the same value, so the user sees what will be appended.
QString NewDocSheet::itemName(const QString& typed) const
{
    return typed + QLatin1Char('.') + (m_global ? m_global->newDocFormat.value_or(QString()) : QString());
}

void NewDocSheet::update()
{
    if (m_global)
        m_extension->setText(QLatin1Char('.') + m_global->newDocFormat.value_or(QString()));
    // Comes after the label is set, so the adjustSize in the base measures the new text.
    NewItemSheet::update();
}

void NewDocSheet::send(const QString& name)
{
    // The name already carries its extension, and target() was found non-null by create().
    const QString path = target()->path + QLatin1Char('/') + name;
    FileOperation::performOnNewOperation(m_global, [path](FileOperation& operation) { operation.createEmptyFile(path); });
}

void NewDocSheet::withdraw()
{
    // The format and newDocApp belong to this one request and are dropped with its folder, so the
    // next command does not inherit them.
    m_global->newDocAtDir = nullptr;
    m_global->newDocFormat.reset();
    m_global->newDocApp.reset();
    m_global->setNewDoc(false);
}
