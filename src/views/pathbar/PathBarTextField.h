#pragma once

#include "views/pathbar/PathBarInput.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>

class PathController;

// The typed path field laid over the path control. It starts with the current folder's path,
// completes through the suggestions pop-up, is tinted while its text names nothing that can be
// opened, and on Return goes to the typed folder or archive, or mounts a typed share. Escape gives
// up. Whether a text is usable is read off the GUI thread; Return on a text whose answer is pending
// acts when the answer comes. Main thread only.
class PathBarTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PathBarTextField(QWidget* parent = nullptr);
    ~PathBarTextField() override;

    void setPathController(PathController* controller) { m_pathController = controller; }
    PathController* pathController() const { return m_pathController; }
    const std::optional<QString>& oldString() const { return m_oldString; }

    // Shows the field with the current folder's path and takes the keyboard focus; false when the
    // focus could not be taken.
    bool beginEditing();
    bool isEditing() const { return m_editing; }

    // The answer for the text shown now: none while it is being read.
    std::optional<bool> hasValidInput() const;
    // Acts on a usable text: the window goes to the folder or archive, or the share is mounted.
    void goToInput(const PathBarTarget& target);
    // The text changed, by typing or by an accepted suggestion.
    void textWasEdited();
    // Escape: the text shown when editing began comes back and the field hides.
    void cancelEditing();

signals:
    // The usability answer for the text shown now arrived (the tint follows it).
    void validityAnswered(bool valid);
    // Editing ended and the field hid.
    void editingFinishedAndHidden();
    // Editing ended while the field had the keyboard: the file view is to take it, not the widget
    // that follows the field.
    void keyboardReturned();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class PendingEnd { none, returnKey, focusLost };
    void requestValidity();
    void applyTint(bool valid);
    void tryToEnd(PendingEnd how);
    void endEditing(const std::optional<PathBarTarget>& target);

    QPointer<PathController> m_pathController;
    std::optional<QString> m_oldString;
    bool m_editing = false;
    // The answer for `m_answeredText`, kept until the text changes.
    QString m_answeredText;
    std::optional<PathBarTarget> m_answer;
    quint64 m_validityGeneration = 0;
    PendingEnd m_pendingEnd = PendingEnd::none;
};
