/*
 * Builds the path bar's parts, wires them together and keeps them in step with the window's state.
 * Each change of the state passes through statesChanged, which updates the row and, if asked for,
 * reveals the typed field. Accepted suggestions come back through a handler that puts them into
 * the field. The parts are Qt children of this widget and live as long as it does.
 */
#include "views/pathbar/PathController.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/States.h"
#include "platform/Volumes.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/MyPathControl.h"
#include "views/pathbar/PathBarTextField.h"
#include "views/pathbar/PathSuggestionsDataSource.h"
#include "views/pathbar/SuggestionsTextField.h"

#include <QTimer>

PathController::PathController(States* global, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
{
    // The mount table's watcher lives on the GUI thread; the row's builds read it from queues.
    Volumes::shared();
    m_pathControl = new MyPathControl(global, this, this);
    m_textField = new PathBarTextField(this);
    m_suggestionsDataSource = new PathSuggestionsDataSource(this);
    m_suggestionsTextFieldDelegate = new SuggestionsTextFieldDelegate(this);

    m_textField->setPathController(this);
    m_textField->setFont(pathBarFont(font(), 12));
    m_suggestionsTextFieldDelegate->setTargetTextField(m_textField);
    m_suggestionsTextFieldDelegate->setSuggestionsDataSource(m_suggestionsDataSource);
    QPointer<PathBarTextField> field(m_textField);
    m_suggestionsTextFieldDelegate->setConfirmationHandler(
        [field](const std::optional<Suggestion>& suggestion) {
            // Confirming without a chosen suggestion leaves the typed text alone.
            if (!field || !suggestion)
                return;
            field->setText(suggestion->data.toString());
            // setText does not emit textEdited, so the new text is reported by hand. That judges
            // it and refreshes the suggestions.
            field->textWasEdited();
        });
    m_textField->clear();
    m_textField->hide();

    // Fixed vertically, the bar keeps the 30 pixels of its size hint while its width follows the
    // window.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_pathControl, &MyPathControl::openInNewWindowRequested, this,
        &PathController::openInNewWindowRequested);
    connect(
        m_pathControl, &MyPathControl::openInNewTabRequested, this, &PathController::openInNewTabRequested);
    if (global)
        connect(global, &States::changed, this, &PathController::statesChanged);
    // The signal reports later changes only, so the state as it is now is read once here.
    statesChanged();
}

PathController::~PathController() = default;

QSize PathController::sizeHint() const
{
    return {400, barHeight};
}

QSize PathController::minimumSizeHint() const
{
    return {60, barHeight};
}

void PathController::statesChanged()
{
    if (!m_global)
        return;
    const DirItemPtr current = m_global->currDir();
    m_pathControl->updatePath(current ? std::optional<QUrl>(current->destinationUrl) : std::nullopt);
    if (m_global->goToFolder()) {
        QPointer<PathController> self(this);
        // Delayed because this also runs from the constructor, before the bar has been placed in
        // its window.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_pathControl->revealTextField(0);
        });
    }
}

void PathController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void PathController::placeChildren()
{
    const int w = width();
    const int h = height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At 400 by 30 the row is 394 by 26 and the field 384 by 22. Right to left, the row's 6 pixel
    // gap moves to the right edge. Widths below the margins give 0, not a negative size.
    m_pathControl->setGeometry(rtl ? 0 : 6, 2, std::max(0, w - 6), std::max(0, h - 4));
    m_textField->setGeometry(8, 4, std::max(0, w - 16), std::max(0, h - 8));
}

// Null once the state object is destroyed, so callers test it.
States* PathController::global() const
{
    return m_global;
}
