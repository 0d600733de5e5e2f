#pragma once

#include "views/info/InfoSection.h"

#include <QMap>
#include <QSizeF>

#include <chrono>
#include <optional>

class QToolButton;
class QVBoxLayout;

// What a sound or film says about itself: its playing time, its picture size and its tags, loaded
// in the background for each item shown (a device file from a private copy). A new item clears the
// rows at once; the time and size stay until its load replaces them. A load for an item no longer
// shown writes nothing.
class MetadataView final : public InfoSection
{
    Q_OBJECT

public:
    explicit MetadataView(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

private:
    void load();
    void showValues();

    FileItemPtr m_file;
    quint64 m_generation = 0;
    QMap<QString, QString> m_metadataStrings;
    std::optional<std::chrono::milliseconds> m_duration;
    std::optional<QSizeF> m_size;
    QVBoxLayout* m_rows;
};

// Everything the readers know about a file's attributes, in collapsed groups: "More common
// metadata", "More image metadata", "More audio metadata", "More video metadata".
class MetadataView2 final : public InfoSection
{
    Q_OBJECT

public:
    explicit MetadataView2(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

private:
    void setSections(const QList<std::pair<QString, QMap<QString, QString>>>& sections);

    FileItemPtr m_file;
    quint64 m_generation = 0;
    QVBoxLayout* m_groups;
};
