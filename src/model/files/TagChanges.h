#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One item's part of a tag, colour or rating change (see FileItem::changeColorTag and its siblings).

struct ColorTagChange
{
    QUrl url;
    // True adds the colour, false removes it.
    bool add = false;
    // The label number to apply afterwards: absent from the user interface; in the steps an undo
    // replays, the item's earlier label number (absent when its record had none).
    std::optional<int> label;
};

// Posted on the default centre after this application wrote plain tags, wherever the items lie;
// "urls" holds their file URLs.
inline const QString textTagsWrittenNotification = QStringLiteral("ArvenzoTextTagsWritten");

struct TextTagChange
{
    QUrl url;
    bool add = false;
};

struct StarRatingChange
{
    QUrl url;
    int rating = 0;
};
