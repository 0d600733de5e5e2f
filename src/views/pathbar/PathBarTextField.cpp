/*
 * Runs one typed-path session from showing the field to acting on its text. beginEditing fills the
 * field and prepares the suggestions, and later text changes go through textWasEdited to
 * requestValidity, which judges the text on a queue and brings the answer back to the main thread.
 * Return and a lost focus meet in tryToEnd, which acts on an answer for the current text or parks
 * the request in m_pendingEnd until one arrives. An answer counts only together with the text
 * stored beside it. endEditing closes the session first and navigates from a later turn of the
 * event loop.
 */
#include "views/pathbar/PathBarTextField.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/network/NetworkMounter.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/PathController.h"
#include "views/pathbar/PathSuggestionsDataSource.h"
#include "views/pathbar/SuggestionsTextField.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Usability tests run one after another, so a dead share holds one thread, not one per keystroke.
DispatchQueue& validityQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.path-validity"));
    return queue;
}

QString typedHomePath()
{
    return urlPath(DirTree::shared().mainHomeDir());
}

// An index outside the palette picks the last colour: with 8 colours, -1 and 8 both give entry 7.
QColor selectionThemeColor(qint64 index)
{
    const auto& colors = paletteColors();
    if (index < 0 || index >= static_cast<qint64>(colors.size()))
        index = static_cast<qint64>(colors.size()) - 1;
    return colors[static_cast<size_t>(index)].current();
}

} // namespace

PathBarTextField::PathBarTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setClearButtonEnabled(false);
    // Qt sends textEdited for the user's edits, not for setText, so filling or restoring the text
    // in code starts no check. Code that sets a text to be judged calls textWasEdited itself.
    connect(this, &QLineEdit::textEdited, this, &PathBarTextField::textWasEdited);
}

PathBarTextField::~PathBarTextField() = default;

bool PathBarTextField::beginEditing()
{
    if (!m_pathController || !m_pathController->global())
        return false;
    States* global = m_pathController->global();
    const DirItemPtr current = global->currDir();
    QString text = current ? current->path : QStringLiteral("/");
    // The slash makes the suggestions list what is inside the folder: "/home/a/" splits into that
    // folder and an empty prefix, while "/home/a" would search "/home/" for names starting with
    // "a". An archive's path stays as it is.
    if (!text.endsWith(QLatin1Char('/')) && !ArchiveFormats::fromUrl(localFileURL(text)))
        text += QLatin1Char('/');
    setText(text);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // Asks the window, not hasFocus(), which is false while the window is inactive even if this
    // field is the one to get the keyboard.
    if (window()->focusWidget() != this) {
        hide();
        return false;
    }
    m_editing = true;
    m_pendingEnd = PendingEnd::none;
    m_oldString = text;
    // The whole path selected, as the desktop's location fields open: typing replaces it, an arrow
    // key keeps it to edit.
    selectAll();
    // Shown as usable until the answer is known, so the field does not open pink.
    applyTint(true);
    requestValidity();

    Preferences& preferences = Preferences::shared();
    SuggestionsTextFieldDelegate* delegate = m_pathController->suggestionsTextFieldDelegate();
    QColor selection = selectionThemeColor(preferences.themeColorIndex());
    selection.setAlphaF(selection.alphaF() * 0.75f);
    delegate->selectionColor = selection;
    delegate->alignTop = preferences.pathBarPosition() == 2;
    if (SuggestionsWindowController* controller = delegate->configureController())
        controller->selectionColor = selection;
    PathSuggestionsDataSource* source = m_pathController->suggestionsDataSource();
    source->setHomePath(typedHomePath());
    // A device folder is passed as an empty string, which makes the source offer nothing for
    // relative text.
    source->setCurrentFolder(current && !current->isIDevice() ? current->path : QString());
    source->setLabelFont(pathBarFont(font(), 12));
    source->resetListing();

    QPointer<PathBarTextField> self(this);
    // Runs once control is back in the event loop. Editing may have ended or the controller gone
    // by then, so both are tested again.
    QTimer::singleShot(0, this, [self, text] {
        if (!self || !self->m_editing || !self->m_pathController)
            return;
        self->m_pathController->suggestionsDataSource()->setInputString(text);
        SuggestionsTextFieldDelegate* delegate = self->m_pathController->suggestionsTextFieldDelegate();
        if (SuggestionsWindowController* controller = delegate->configureController())
            controller->showSuggestions(delegate->alignTop);
    });
    return true;
}

std::optional<bool> PathBarTextField::hasValidInput() const
{
    // An answer for "/home" says nothing about "/homes": until the new text is judged the result
    // is empty, not false.
    if (!m_answer || m_answeredText != text())
        return std::nullopt;
    return m_answer->valid;
}

void PathBarTextField::requestValidity()
{
    const QString shown = text();
    // A text already judged is not read again: the tint is set and no signal is sent.
    if (m_answer && m_answeredText == shown) {
        applyTint(m_answer->valid);
        return;
    }
    // Each read takes a new number and an answer with an older one is dropped. If "/a" is read as
    // 1 and "/ab" as 2, the answer for "/a" finds 2 and changes nothing.
    const quint64 generation = ++m_validityGeneration;
    QString folder;
    if (m_pathController && m_pathController->global() && m_pathController->global()->currDir()
        && !m_pathController->global()->currDir()->isIDevice())
        folder = m_pathController->global()->currDir()->path;
    const QString home = typedHomePath();
    // The worker gets copies of the text, folder and home path, all read here on the main thread.
    // The field itself is touched again only back on the main queue, where it may already be gone.
    QPointer<PathBarTextField> self(this);
    validityQueue().async([self, generation, shown, folder, home] {
        const PathBarTarget target = evaluatePathBarText(shown, folder, home, currentShareMounts());
        DispatchQueue::main().async([self, generation, shown, target] {
            if (!self || self->m_validityGeneration != generation)
                return;
            self->m_answeredText = shown;
            self->m_answer = target;
            self->applyTint(target.valid);
            emit self->validityAnswered(target.valid);
            // The answer is stored before the parked Return or focus loss is retried, so tryToEnd
            // now finds it.
            if (self->m_pendingEnd != PendingEnd::none)
                self->tryToEnd(self->m_pendingEnd);
        });
    });
}

void PathBarTextField::applyTint(bool valid)
{
    QPalette tinted = palette();
    // Mixed from the application's palette, not the field's own, which may already be tinted:
    // repeated calls would otherwise drift towards pink. A base channel of 1.0 and a pink one of
    // 0.6 give 0.75 + 0.15 = 0.9.
    const QColor base = QPalette().color(QPalette::Base);
    if (valid) {
        tinted.setColor(QPalette::Base, base);
    } else {
        const QColor pink = paletteColors()[4].current();
        tinted.setColor(QPalette::Base,
            QColor::fromRgbF(base.redF() * 0.75f + pink.redF() * 0.25f,
                base.greenF() * 0.75f + pink.greenF() * 0.25f, base.blueF() * 0.75f + pink.blueF() * 0.25f));
    }
    setPalette(tinted);
}

void PathBarTextField::textWasEdited()
{
    if (!m_editing)
        return;
    requestValidity();
    if (m_pathController)
        m_pathController->suggestionsTextFieldDelegate()->controlTextDidChange();
}

void PathBarTextField::keyPressEvent(QKeyEvent* event)
{
    if (m_editing && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        tryToEnd(PendingEnd::returnKey);
        return;
    }
    if (m_editing && event->key() == Qt::Key_Escape) {
        cancelEditing();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PathBarTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu taking the focus for a while does not end editing.
    if (!m_editing || event->reason() == Qt::ActiveWindowFocusReason
        || event->reason() == Qt::PopupFocusReason)
        return;
    tryToEnd(PendingEnd::focusLost);
}

void PathBarTextField::tryToEnd(PendingEnd how)
{
    if (!m_editing)
        return;
    // An emptied field counts as unchanged: the opening path returns and is judged like any other
    // text.
    if (text().isEmpty() && m_oldString)
        setText(*m_oldString);
    if (!m_answer || m_answeredText != text()) {
        // requestValidity cannot take its early return here, as its test is the opposite of this
        // one, so an answer for this text will come and retry the end.
        m_pendingEnd = how;
        requestValidity();
        return;
    }
    m_pendingEnd = PendingEnd::none;
    // Return on an unusable text matches neither branch: the field stays open and tinted for
    // correction.
    if (m_answer->valid)
        endEditing(m_answer);
    else if (how == PendingEnd::focusLost)
        cancelEditing(); // a click elsewhere gives up an unusable text
}

void PathBarTextField::endEditing(const std::optional<PathBarTarget>& target)
{
    // Cleared before anything below moves the focus. Hiding the field sends focusOutEvent, which
    // then stops at its own m_editing test instead of ending the session a second time.
    m_editing = false;
    m_pendingEnd = PendingEnd::none;
    if (m_pathController)
        m_pathController->suggestionsTextFieldDelegate()->controlTextDidEndEditing();
    // Before hiding: a hidden focused field would hand the keyboard to the next widget, the sidebar.
    if (hasFocus())
        emit keyboardReturned();
    // The request to show the field is cleared along with hiding it. While it stays set, any
    // further change of the state makes PathController reveal the field again.
    hide();
    if (m_pathController && m_pathController->global())
        m_pathController->global()->setGoToFolder(false);
    emit editingFinishedAndHidden();
    if (target && target->valid) {
        QPointer<PathBarTextField> self(this);
        // Copied because `target` may refer to m_answer, which can be replaced before the timer
        // fires.
        const PathBarTarget go = *target;
        QTimer::singleShot(0, this, [self, go] {
            if (self)
                self->goToInput(go);
        });
    }
}

void PathBarTextField::cancelEditing()
{
    if (m_oldString)
        setText(*m_oldString);
    // No target means no navigation: the same closing steps run and the window stays where it is.
    endEditing(std::nullopt);
}

void PathBarTextField::goToInput(const PathBarTarget& target)
{
    if (!m_pathController || !m_pathController->global() || !target.valid)
        return;
    States* global = m_pathController->global();
    // Any kind other than local is handled as a share to mount.
    if (target.input.kind == PathBarInput::Kind::local) {
        global->setReplacePath(standardizedPath(target.resolvedPath));
        return;
    }
    global->didRequestMount = true;
    // The mounter shows the share in this window once it is there, and says why when it cannot be.
    NetworkMounter::shared().mount(
        target.input.url, std::nullopt, global, NetworkMounter::reportFailureThenMap());
}
