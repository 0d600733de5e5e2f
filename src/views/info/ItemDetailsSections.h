#pragma once

#include "views/info/InfoSection.h"

#include <functional>

class QVBoxLayout;
class TitledText;

// A divider between sections, shown while `applies` says so for the item (always without one).
class InfoDividerSection : public InfoSection
{
    Q_OBJECT

public:
    explicit InfoDividerSection(QWidget* parent = nullptr, std::function<bool(const InfoItem&)> applies = {});
    void showItem(const InfoItem& item, bool sameItem) override;

private:
    std::function<bool(const InfoItem&)> m_applies;
};

// The item's dates: created, added to its folder, last modified and last accessed, each when known,
// in the date style of the settings; for an item in the Trash also when it was deleted and the place
// it came from.
class ItemDates : public InfoSection
{
    Q_OBJECT

public:
    explicit ItemDates(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    // The rows shown, as (title, text).
    QList<std::pair<QString, QString>> rows() const;

private:
    QVBoxLayout* m_column;
};

// An application's version and build, under a divider, when it declares them.
class ItemVersion : public InfoSection
{
    Q_OBJECT

public:
    explicit ItemVersion(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;

private:
    TitledText* m_version;
    TitledText* m_build;
};
