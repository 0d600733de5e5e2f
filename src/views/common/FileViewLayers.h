#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

class FilesEmptyState;
class LoadingIndicator;
class QWidget;
class States;
class TargetBorderView;

// What shows over a file view: the empty folder's message, the loading indicator while the folder is
// read with nothing listed yet, and the border of a menu or drop on the folder itself. Main thread.
class FileViewLayers
{
public:
    // `emptySymbol` is the picture of the empty folder's message.
    FileViewLayers(States* states, const QString& emptySymbol, QWidget* parent);

    // Items shown while the rest is read are not covered.
    void update(bool empty);
    // The message and the indicator cover `content`, the border the whole `frame`.
    void setGeometry(const QRect& content, const QRect& frame);

    FilesEmptyState* emptyState() const { return m_emptyState; }
    LoadingIndicator* loadingIndicator() const { return m_loading; }
    TargetBorderView* border() const { return m_border; }

private:
    QPointer<States> m_states;
    FilesEmptyState* m_emptyState;
    LoadingIndicator* m_loading;
    TargetBorderView* m_border;
};
