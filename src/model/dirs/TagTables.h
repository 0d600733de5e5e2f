#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the sidebar needs to recognise colour tags: the label names (0 to 7), the colour names in many
// languages, the colours, and the text tags in use. Any thread, except textTags (main thread).
namespace TagTables {

inline const QString userTagsAttributeName = QStringLiteral("com.apple.metadata:_kMDItemUserTags");

const QStringList& labelNames();
// 0 → the name of label 0; n → the label name, a line break and n.
const QStringList& localizedLabelNames();
const std::array<QStringList, 8>& knownColorNames();
// "1" to "7" → the colour of that label.
const QHash<QString, QColor>& tagColorByNumber();
// The text tags in use, sorted; filled by the tag search.
QStringList& textTags();

} // namespace TagTables
