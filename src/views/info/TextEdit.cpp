/*
 * Loads a small text file on a background queue, shows it for editing and writes it back through a
 * file operation. showItem() picks the file and calls load(), whose result returns to the main
 * queue and sets the editor, m_savedText and the encoding that save() writes with. Edits are not
 * flagged but found by comparing the editor with m_savedText, so loading and saving both move that
 * text. Each load and clearItem() raise m_generation, and a callback that carries an older number
 * changes nothing. showState() derives the visible controls from these fields.
 */
#include "views/info/TextEdit.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "model/info/TextFileReading.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/States.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Inclusive, and used twice: showItem() tests the known size against it, and the reader gets it
// again when the file is read.
constexpr qint64 editableSizeLimit = 99999;

// Needs a non-null pointer, as rethrowing a null one is undefined; save() calls it only after
// testing the failure.
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

TextEdit::TextEdit(QWidget* parent)
    : InfoSection(parent)
    , m_editor(new QPlainTextEdit(this))
    , m_note(new QLabel(tr("Unknown encoding. Editing is disabled."), this))
    , m_buttons(new QWidget(this))
    , m_error(new QLabel(tr("Error saving file"), m_buttons))
    , m_save(new QPushButton(tr("Save"), m_buttons))
{
    setObjectName(QStringLiteral("textEdit"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_editor->setObjectName(QStringLiteral("editor"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(infoFont(11).pointSizeF());
    m_editor->setFont(font);
    m_editor->setMinimumHeight(200);
    m_editor->setMaximumHeight(350);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab goes on to the panel's next control, so that the keyboard can leave the editor.
    m_editor->setTabChangesFocus(true);
    column->addWidget(m_editor);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setFont(infoFont(11));
    m_note->setEnabled(false);
    column->addWidget(m_note);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setFont(infoFont(10));
    row->addWidget(m_error);
    row->addStretch(1);
    auto* cancelButton = new QPushButton(tr("Cancel"), m_buttons);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    row->addWidget(cancelButton);
    row->addWidget(m_save);
    column->addWidget(m_buttons);
    // setPlainText() fires this as well, so during a load showState() runs once before m_savedText
    // has caught up. The call at the end of the load settles the buttons.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &TextEdit::showState);
    connect(cancelButton, &QPushButton::clicked, this, &TextEdit::cancel);
    connect(m_save, &QPushButton::clicked, this, &TextEdit::save);
    askDiscard = [this] {
        return QMessageBox::question(this, tr("The file changed on disk"),
                   tr("“%1” was changed by another program. Discard your edits and show its new text?")
                       .arg(m_file ? m_file->url.fileName() : QString()),
                   QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Discard;
    };
    hide();
}

// Typing back to the saved text makes the editor clean again. Read-only text never counts as
// edited, so save() does nothing for it.
bool TextEdit::isDirty() const
{
    return !m_readOnly && m_editor->toPlainText() != m_savedText;
}

QString TextEdit::text() const
{
    return m_editor->toPlainText();
}

void TextEdit::clearItem()
{
    // Disowns a running load and the callback of a running save, which then emits no signal
    // either. The save operation itself is not stopped.
    ++m_generation;
    m_loading = false;
    m_saveAfterLoad = false;
    m_file.reset();
    hide();
}

void TextEdit::showItem(const InfoItem& item, bool sameItem)
{
    const FileItemPtr& file = item.file;
    // 99999 bytes still pass, 100000 do not. A file that is not local passes only if it is on a
    // device, the case load() reads through a copy.
    const bool editable = file && !item.currFolder && file->isText() && !file->isDirectory
        && (file->url.isLocalFile() || file->isOnIDevice) && file->fileSize() >= 0
        && file->fileSize() <= editableSizeLimit && !file->isAwaitingDownload() && !file->isAudio
        && !file->isVideo;
    if (!editable) {
        clearItem();
        return;
    }
    // Compares the files, not the pointers: when the same file comes again unchanged, the editor,
    // its edits and a running load are left alone.
    if (sameItem && m_file && *m_file == *file)
        return;
    if (m_global)
        disconnect(m_global, nullptr, this, nullptr);
    m_global = item.global;
    if (m_global) {
        // The panel lowers the request as soon as it is raised: both changes ask for one reload.
        connect(m_global, &States::selectionNeedsUpdateChanged, this, [this] {
            if (m_reloadQueued)
                return;
            m_reloadQueued = true;
            // Runs once control is back in the event loop, after both changes. The flag falls
            // before reload(), so a request raised from there on queues another one.
            QTimer::singleShot(0, this, [this] {
                m_reloadQueued = false;
                reload();
            });
        });
    }
    m_file = file;
    m_encoding = "UTF-8";
    // Cleared before the editor: the textChanged that follows then compares empty with empty and
    // keeps the buttons hidden.
    m_savedText.clear();
    m_editor->setPlainText(QString());
    show();
    load(true);
}

void TextEdit::reload()
{
    if (m_file)
        load(false);
}

// Needs m_file to be set. With `fresh` the result replaces the editor's text without asking, as
// for a newly shown file; without it, edits are kept or asked about.
void TextEdit::load(bool fresh)
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_errorSaving = false;
    showState();
    const QUrl url = m_file->url;
    const QPointer<TextEdit> self = this;
    // The worker uses only its copies of the url and flags. It hands `self` on without touching
    // it, and the pointer is tested on the main queue, where widgets may be used.
    DispatchQueue::global().async([self, generation, url, fresh] {
        TextFileContents contents;
        bool copied = true;
        if (url.isLocalFile()) {
            contents = readTextFile(localFilePath(url), editableSizeLimit);
        } else {
            // A device file is read from a private copy, removed again at once.
            try {
                contents = withTmpFileFromAFC(
                    url, [](const QString& copy) { return readTextFile(copy, editableSizeLimit); });
            } catch (const std::exception& error) {
                // Only chooses the prefix of the diagnostic below.
                copied = false;
                contents.error = QString::fromUtf8(error.what());
            }
        }
        DispatchQueue::main().async([self, generation, contents, fresh, copied] {
            // A load for another file, or one a newer load replaced, writes nothing.
            if (!self || self->m_generation != generation || !self->m_file)
                return;
            self->m_loading = false;
            if (contents.outcome != TextFileContents::Outcome::Read)
                writeDiagnostic((copied ? QStringLiteral("TEXT READING ERROR: ")
                                        : QStringLiteral("TEXT READING ERROR (AFC): "))
                    + contents.error);
            if (!contents.asciiError.isEmpty())
                writeDiagnostic(QStringLiteral("TEXT READING ATTEMPT 2 ERROR: ") + contents.asciiError);
            if (contents.outcome == TextFileContents::Outcome::Failed) {
                // With edits in the editor, a failed reload leaves them on screen. Otherwise the
                // section hides and the file is marked as not being text, which showItem() asks
                // about.
                if (fresh || !self->isDirty()) {
                    self->m_savedText.clear();
                    self->m_editor->setPlainText(QString());
                    self->m_file->setIsText(false);
                    self->hide();
                }
                self->m_saveAfterLoad = false;
                return;
            }
            // Must be worked out before m_savedText and m_readOnly change below, since isDirty()
            // reads both.
            const bool dirty = !fresh && self->isDirty();
            // With "a" saved and "ab" in the editor, finding "a" on disk asks nothing and keeps
            // "ab"; finding "c" asks.
            if (dirty && contents.text != self->m_savedText) {
                // The file changed under the edits: the user decides.
                if (self->askDiscard && self->askDiscard()) {
                    self->m_saveAfterLoad = false;
                    self->m_editor->setPlainText(contents.text);
                }
            } else if (!dirty) {
                self->m_editor->setPlainText(contents.text);
            }
            // Moves to the disk's text even when the user keeps the edits: "ab" is then compared
            // with "c", so it stays dirty, and a further reload that finds "c" does not ask again.
            self->m_savedText = contents.text;
            self->m_encoding = contents.encoding;
            self->m_readOnly = contents.outcome == TextFileContents::Outcome::AsciiOnly;
            self->m_editor->setReadOnly(self->m_readOnly);
            self->showState();
            emit self->loaded();
            // Comes last, when m_loading is down and the encoding is the new one. save() returns
            // by itself if the load left nothing to write.
            if (self->m_saveAfterLoad) {
                self->m_saveAfterLoad = false;
                self->save();
            }
        });
    });
}

void TextEdit::save()
{
    if (!m_file || !isDirty())
        return;
    if (m_loading) {
        // The running load tells the encoding the text is written in.
        m_saveAfterLoad = true;
        showState();
        return;
    }
    const quint64 generation = m_generation;
    // The callback makes exactly this text the saved one, so whatever is typed while the operation
    // runs still counts as an edit.
    const QString text = m_editor->toPlainText();
    const QPointer<TextEdit> self = this;
    m_save->setEnabled(false);
    FileOperation::create(m_global)->changeFileContents(
        m_file->url, text, m_encoding, [self, generation, text](std::exception_ptr failure) {
            // A load started since, or a cleared item, ends the callback here, without a saved()
            // signal.
            if (!self || self->m_generation != generation)
                return;
            self->m_save->setEnabled(true);
            if (failure) {
                writeDiagnostic(QStringLiteral("TEXT SAVING ERROR: ") + describe(failure));
                self->m_errorSaving = true;
            } else {
                // What was written is what the file holds: the reload the change brings finds it clean.
                self->m_savedText = text;
                self->m_errorSaving = false;
            }
            self->showState();
            emit self->saved(!failure);
        });
}

void TextEdit::cancel()
{
    // Goes back to the text last loaded or saved, without reading the file.
    m_editor->setPlainText(m_savedText);
    showState();
}

void TextEdit::showState()
{
    // Read-only text takes no more room than it needs.
    m_editor->setMinimumHeight(m_readOnly ? 0 : 200);
    m_note->setVisible(m_readOnly);
    m_buttons->setVisible(isDirty());
    // The label sits inside m_buttons, so a failed save shows only while there are edits.
    m_error->setVisible(m_errorSaving);
    m_save->setEnabled(!m_saveAfterLoad);
}
