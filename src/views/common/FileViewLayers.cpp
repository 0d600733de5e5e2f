/*
 * Stacks three sibling overlays on one parent widget; update() picks which of message and
 * indicator shows, and setGeometry() places them.
 */
#include "views/common/FileViewLayers.h"

#include "model/prefs/States.h"
#include "views/common/FilesEmptyState.h"
#include "views/common/LoadingIndicator.h"
#include "views/common/TargetBorderView.h"

FileViewLayers::FileViewLayers(States* states, const QString& emptySymbol, QWidget* parent)
    : m_states(states)
    , m_emptyState(new FilesEmptyState(states, emptySymbol, parent))
    , m_loading(new LoadingIndicator(parent))
    , m_border(new TargetBorderView(parent))
{ }

void FileViewLayers::update(bool empty)
{
    // Without states this stays false, so an empty view goes straight to the message.
    const bool loading = m_states && m_states->itemCount() == -1 && empty;
    // With a count of 0 but the listing still under way, neither message nor indicator shows.
    m_emptyState->setVisible(empty && !loading && !(m_states && m_states->listingUnderWay()));
    m_loading->setVisible(loading);
    m_emptyState->raise();
    m_loading->raise();
    // Raised last, so the border ends up above both.
    m_border->raise();
}

void FileViewLayers::setGeometry(const QRect& content, const QRect& frame)
{
    m_emptyState->setGeometry(content);
    m_loading->setGeometry(content);
    m_border->setGeometry(frame);
    m_border->raise();
}
