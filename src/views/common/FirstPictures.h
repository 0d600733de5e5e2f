#pragma once

#include "platform/ThemeIcons.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

// Keeps a new location's first rows off the screen until they show with their own theme pictures
// instead of stand-ins that change under the eye a moment later: a paint of the rows that drew a
// stand-in is covered again by its view, which is repainted once the pictures arrive. Only for a
// moment: a theme that is slow to answer shows the stand-ins after all. GUI thread.
class FirstPictures
{
public:
    explicit FirstPictures(QWidget* widget);

    // A new location's rows come: the next paints of rows wait for their pictures.
    void expect();
    // Taken before a paint of rows, and given to hides() after it.
    quint64 mark() const;
    // Made for a paint of rows: while the first rows are awaited their pictures are decoded there,
    // for a while, instead of behind stand-ins that a covered paint and another one later would take.
    ThemeIcons::DecodingHere decodeHere() const;
    // Whether what the paint since `mark` drew must be covered: it drew some rows (`paintedRows`)
    // with a stand-in while the first rows are awaited. A paint of rows with none ends the wait.
    bool hides(quint64 mark, bool paintedRows);

private:
    QPointer<QWidget> m_widget;
    QTimer m_limit;
    bool m_expecting = false;
};
