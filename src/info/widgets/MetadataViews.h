#pragma once

#include "info/widgets/InfoSection.h"

#include <QMap>

class QToolButton;
class QVBoxLayout;

// What a sound or film says about itself: its playing time, its picture size and its tags, loaded
// in the background for each item shown. A load for an item no longer shown writes nothing.
class MetadataView final : public InfoSection
{
    Q_OBJECT

public:
    explicit MetadataView(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

private:
    void load();

    FileItemPtr m_file;
    quint64 m_generation = 0;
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
