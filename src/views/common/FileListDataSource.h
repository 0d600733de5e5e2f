#pragma once

#include "views/common/IndexPath.h"

#include <QPointer>

#include <optional>
#include <vector>

class FileRowModel;

// A grouped file view's (the list's, the grid's) reading of the window's rows: the sections (one per group,
// or one for all items) and the conversions between a model row, an index path (section, item) and a flat
// position (the place in display order over all groups, counting items only). Made again after each change of
// the rows; a lookup is arithmetic over the sections.
class FileListDataSource
{
public:
    using IndexPath = ::IndexPath;

    struct Section
    {
        // The header's row; -1 when not grouped.
        int headerRow = -1;
        int firstRow = 0;
        int count = 0;
        // The flat position of its first item.
        int firstPosition = 0;
    };

    void rebuild(const FileRowModel* rows);

    const std::vector<Section>& sections() const { return m_sections; }
    bool isGrouped() const { return m_grouped; }
    int itemCount() const { return m_itemCount; }
    std::vector<int> sectionCounts() const;

    std::optional<IndexPath> indexPath(int row) const;
    std::optional<int> row(IndexPath path) const;
    std::optional<int> flatPosition(int row) const;
    std::optional<int> rowAtPosition(int position) const;
    std::optional<IndexPath> indexPathAtPosition(int position) const;

private:
    std::vector<Section> m_sections;
    bool m_grouped = false;
    int m_itemCount = 0;
};
