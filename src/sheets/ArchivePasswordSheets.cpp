/*
 * Two window-modal dialogs that ask for an archive password and act on the answer through the
 * window's `States`. The first serves a locked archive: OK either starts an extraction or leaves
 * the password in the state and signals that browsing should be tried again. The second takes a
 * new password twice and starts the compression. In both, Escape and closing the window arrive at
 * `reject()`, which hands over to `cancel()`, and `m_finished` lets one outcome through. The
 * second reads its items and format from the state before `finish()` empties them, so that order
 * matters.
 */
#include "sheets/ArchivePasswordSheets.h"

#include "model/operations/ArchiveCreation.h"
#include "model/operations/FileOperation.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "sheets/SheetParts.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QLineEdit* makeSecretField(QWidget* sheet, const QString& placeholder)
{
    auto* field = new QLineEdit(sheet);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setObjectName(QStringLiteral("password"));
    return field;
}

QLabel* makeWrappedLabel(const QString& text, QWidget* sheet)
{
    auto* label = new QLabel(text, sheet);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Archive Locked ----------------------------------------------------------------------------------

ArchivePasswordSheet::ArchivePasswordSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("Archive Locked"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 320);
    SheetParts::addHeader(column, this, QStringLiteral("lock.doc"), tr("Archive Locked"));
    column->addWidget(
        makeWrappedLabel(tr("The archive is corrupted, empty, or protected with a password."), this));
    // Asked again after a wrong password: what went wrong is said under the message.
    if (m_global && !m_global->archivePasswordProblem.isEmpty()) {
        QLabel* problem = makeWrappedLabel(m_global->archivePasswordProblem, this);
        problem->setObjectName(QStringLiteral("problem"));
        column->addWidget(problem);
    }
    m_password = makeSecretField(this, tr("Archive password"));
    column->addWidget(m_password);
    QLabel* note = makeWrappedLabel(
        tr("<small><b>NOTE: </b>Password-protected archives are often used to distribute malware. Before "
           "proceeding, make sure you received this archive from a trusted source.</small>"),
        this);
    note->setTextFormat(Qt::RichText);
    note->setObjectName(QStringLiteral("note"));
    column->addWidget(note);
    const QList<QPushButton*> buttons = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("OK")});
    // The list is read in the order the titles were passed: 0 is Cancel, 1 is OK. Reordering the
    // titles means changing both indexes.
    m_ok = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &ArchivePasswordSheet::cancel);
    connect(m_ok, &QPushButton::clicked, this, &ArchivePasswordSheet::confirm);
    connect(m_password, &QLineEdit::returnPressed, this, &ArchivePasswordSheet::confirm);
    m_password->setFocus();
}

void ArchivePasswordSheet::showEvent(QShowEvent* event)
{
    // Raised again after a wrong try: the field starts empty each time.
    m_password->clear();
    // Without this, a sheet shown a second time would ignore OK, Cancel and Escape alike, since
    // `confirm()` and `cancel()` return at once while the flag is up.
    m_finished = false;
    QDialog::showEvent(event);
}

void ArchivePasswordSheet::confirm()
{
    // Return in the field calls this directly and may also press a default button, so a second
    // call can follow the first. Exchanging the flag in the test itself makes that call do nothing
    // instead of extracting twice.
    if (std::exchange(m_finished, true))
        return;
    QDialog::accept();
    if (m_global) {
        m_global->archivePasswordProblem.clear();
        const QString typed = m_password->text();
        if (!m_global->archivePasswordForBrowsing) {
            // Nothing recorded to extract: the sheet only closes.
            if (m_global->archiveURL) {
                // An empty field is passed on as no password at all, not as an empty one.
                // `archiveURL` and `unarchiveTo` stay set on this road; `cancel()` is what drops
                // them.
                FileOperation::create(m_global)->extractArchive(*m_global->archiveURL, m_global->unarchiveTo,
                    typed.isEmpty() ? std::nullopt : std::optional<QString>(typed));
            }
        } else {
            // The password is stored before the retry value is flipped, so whatever reacts to the
            // flip finds it in place. Flipping, rather than setting true, makes the value differ
            // from the last one on each try: false, true, false.
            m_global->setArchivePasswordValue(typed);
            m_global->archivePasswordForBrowsing = false;
            m_global->setRetryArchiveBrowse(!m_global->retryArchiveBrowse());
        }
        m_global->setArchivePassword(false);
    }
    m_password->clear();
}

void ArchivePasswordSheet::cancel()
{
    if (std::exchange(m_finished, true))
        return;
    // The base class is named on purpose. A plain `reject()` would come back here through the
    // override, stop at the raised flag and leave the sheet open.
    QDialog::reject();
    if (m_global) {
        m_global->archivePasswordProblem.clear();
        m_global->archivePasswordForBrowsing = false;
        m_global->setArchivePasswordValue(QString());
        // Cancelling drops the pending request as well as the password: with `archiveURL` reset, a
        // later `confirm()` on the extraction road has nothing to extract.
        m_global->archiveURL.reset();
        m_global->unarchiveTo.clear();
        m_global->setArchivePassword(false);
    }
    m_password->clear();
}

void ArchivePasswordSheet::reject()
{
    // Escape and closing the window are Cancel.
    cancel();
}

// Set Archive Password ----------------------------------------------------------------------------

NewArchivePasswordSheet::NewArchivePasswordSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("Set Archive Password"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 320);
    SheetParts::addHeader(column, this, QStringLiteral("lock"), tr("Set Archive Password"));
    // The text is worked out once, here, so `urlsToAdd` and `archivePasswordFmt` must be set in
    // the state before the sheet is constructed.
    QLabel* text = makeWrappedLabel(message(), this);
    text->setObjectName(QStringLiteral("message"));
    column->addWidget(text);
    m_password = makeSecretField(this, tr("Password"));
    column->addWidget(m_password);
    m_verify = makeSecretField(this, tr("Verify"));
    column->addWidget(m_verify);
    m_mismatch = makeWrappedLabel(tr("The passwords do not match."), this);
    // Its room is kept while it is hidden, so that the sheet does not change size when it shows.
    QSizePolicy kept = m_mismatch->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_mismatch->setSizePolicy(kept);
    m_mismatch->hide();
    column->addWidget(m_mismatch);
    const QList<QPushButton*> buttons = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("OK")});
    m_ok = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &NewArchivePasswordSheet::cancel);
    connect(m_ok, &QPushButton::clicked, this, &NewArchivePasswordSheet::confirm);
    // Return in the first field only moves on: reaching the sheet, it would press OK before the
    // second password is typed.
    m_password->installEventFilter(this);
    connect(m_verify, &QLineEdit::returnPressed, this, &NewArchivePasswordSheet::confirm);
    // `textEdited` fires for the user's changes only, not for text set from code. The warning
    // therefore goes at the first correction in either field and comes back only if `confirm()`
    // finds a difference again.
    for (QLineEdit* field : {m_password, m_verify})
        connect(field, &QLineEdit::textEdited, m_mismatch, &QWidget::hide);
    m_password->setFocus();
}

bool NewArchivePasswordSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_password && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_verify->setFocus(Qt::TabFocusReason);
            // Returning true ends the key press here: neither the field nor the dialog sees it.
            // Both the main Return key and the keypad's Enter are caught.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QUrl> NewArchivePasswordSheet::newArchiveURL(
    const std::optional<ArchiveFormat>& format, const QList<QUrl>& items)
{
    if (!format || items.isEmpty())
        return std::nullopt;
    const QString extension = ArchiveFormats::fileExtension(*format);
    if (items.size() == 1) {
        // With the extension "zip", "/tmp/photos.tar.gz" has its last slash at 4 and last dot at
        // 15, giving "/tmp/photos.tar.zip". In "/tmp/.bashrc" the dot at 5 is not past slash + 1,
        // so the name stays whole: "/tmp/.bashrc.zip". A dot in a folder's name lies before the
        // slash and is ignored too.
        const QString path = QDir::cleanPath(localFilePath(items.first()));
        const qsizetype slash = path.lastIndexOf(u'/');
        const qsizetype dot = path.lastIndexOf(u'.');
        // Only the last extension goes, and a leading dot names the file rather than starting one.
        const QString stem = dot > slash + 1 ? path.left(dot) : path;
        return localFileURL(stem + u'.' + extension);
    }
    const std::optional<QUrl> common = commonParentURL(items);
    if (!common)
        return std::nullopt;
    // Items whose common folder is "/tmp/work" give "/tmp/work/work.zip". For the root the
    // separator is not added again, so the path is "/Archive.zip" and not "//Archive.zip".
    const QString folder = QDir::cleanPath(localFilePath(*common));
    // Items sharing only the root: the archive is named for what it holds, not for "/".
    const QString name = folder == u"/" ? tr("Archive") : folder.section(u'/', -1);
    return localFileURL((folder == u"/" ? folder : folder + u'/') + name + u'.' + extension);
}

// Shows the last path component of the same target that `confirm()` computes. With no state,
// format or items there is no target, and the name between the quotes is empty.
QString NewArchivePasswordSheet::message() const
{
    const std::optional<QUrl> target
        = m_global ? newArchiveURL(m_global->archivePasswordFmt(), m_global->urlsToAdd) : std::nullopt;
    return tr("\u201C%1\u201D will be created with password protection.")
        .arg(target ? QDir::cleanPath(localFilePath(*target)).section(u'/', -1) : QString());
}

void NewArchivePasswordSheet::confirm()
{
    // Only tested here, not raised as in the other sheet: a mismatch has to leave the flag down so
    // that the user can correct the password and press OK again.
    if (m_finished)
        return;
    if (m_password->text() != m_verify->text()) {
        m_mismatch->show();
        m_verify->selectAll();
        m_verify->setFocus();
        return;
    }
    m_finished = true;
    if (m_global) {
        const std::optional<ArchiveFormat> format = m_global->archivePasswordFmt();
        // Computed again from the state rather than kept from the constructor. This has to come
        // before `finish()`, which empties both the items and the format.
        const std::optional<QUrl> target = newArchiveURL(format, m_global->urlsToAdd);
        if (format && target) {
            const QString typed = m_password->text();
            FileOperation::create(m_global)->compress(
                m_global->urlsToAdd, *target, typed.isEmpty() ? std::nullopt : std::optional<QString>(typed));
            // Remembered only once a compression has been started; cancelling, or having no
            // target, leaves the earlier format in place.
            Preferences::shared().setLastCompressionFormat(*format);
        }
    }
    finish(true);
}

void NewArchivePasswordSheet::cancel()
{
    if (std::exchange(m_finished, true))
        return;
    finish(false);
}

void NewArchivePasswordSheet::reject()
{
    cancel();
}

// The common end of both outcomes. It calls the base class's `accept()` or `reject()` by name, as
// the override would lead back to `cancel()`, and resets the shared request last, after the sheet
// has closed.
void NewArchivePasswordSheet::finish(bool confirmed)
{
    m_password->clear();
    if (confirmed)
        QDialog::accept();
    else
        QDialog::reject();
    if (m_global) {
        m_global->urlsToAdd.clear();
        m_global->setArchivePasswordFmt(std::nullopt);
    }
}
