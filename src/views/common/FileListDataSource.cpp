/*
 * Turns the model's rows into sections once and then converts between rows, index paths and flat
 * positions by searching those sections. Sections stand in ascending order of first row and first
 * position, which the binary searches rely on. A row or position that holds no item, such as a
 * header's row, gives no value.
 */
#include "views/common/FileListDataSource.h"

#include "model/listing/FileRowModel.h"

#include <algorithm>

void FileListDataSource::rebuild(const FileRowModel* rows)
{
    m_sections.clear();
    m_itemCount = 0;
    m_grouped = rows && rows->isGrouped();
    if (!rows)
        return;
    const int total = rows->rowCount();
    if (!m_grouped) {
        // One section takes all rows, even when there are none, so row and position are the same
        // number here.
        m_sections.push_back({-1, 0, total, 0});
        m_itemCount = total;
        return;
    }
    const QList<int> headers = rows->headerRows();
    for (qsizetype i = 0; i < headers.size(); ++i) {
        // Headers at rows 0 and 4 of 7 rows give first rows 1 and 5, counts 3 and 2, and first
        // positions 0 and 3.
        const int first = headers[i] + 1;
        const int next = i + 1 < headers.size() ? headers[i + 1] : total;
        m_sections.push_back({headers[i], first, std::max(next - first, 0), m_itemCount});
        m_itemCount += m_sections.back().count;
    }
}

std::vector<int> FileListDataSource::sectionCounts() const
{
    std::vector<int> counts;
    counts.reserve(m_sections.size());
    for (const Section& section : m_sections)
        counts.push_back(section.count);
    return counts;
}

std::optional<FileListDataSource::IndexPath> FileListDataSource::indexPath(int row) const
{
    // The last section that starts at or before the row.
    const auto it = std::partition_point(
        m_sections.begin(), m_sections.end(), [row](const Section& s) { return s.firstRow <= row; });
    if (it == m_sections.begin())
        return std::nullopt;
    const Section& section = *(it - 1);
    // Refuses the header that follows the section: with headers at 0 and 4, row 4 falls to the
    // first section, whose rows end at 3.
    if (row >= section.firstRow + section.count)
        return std::nullopt;
    return IndexPath {int(it - 1 - m_sections.begin()), row - section.firstRow};
}

std::optional<int> FileListDataSource::row(IndexPath path) const
{
    if (path.section < 0 || path.section >= int(m_sections.size()) || path.item < 0
        || path.item >= m_sections[path.section].count)
        return std::nullopt;
    return m_sections[path.section].firstRow + path.item;
}

std::optional<int> FileListDataSource::flatPosition(int row) const
{
    const auto path = indexPath(row);
    if (!path)
        return std::nullopt;
    return m_sections[path->section].firstPosition + path->item;
}

std::optional<FileListDataSource::IndexPath> FileListDataSource::indexPathAtPosition(int position) const
{
    if (position < 0 || position >= m_itemCount)
        return std::nullopt;
    // An empty section shares its first position with the next one, and taking the last match
    // skips it: counts 2, 0, 3 put position 2 in the third section.
    const auto it = std::partition_point(m_sections.begin(), m_sections.end(),
        [position](const Section& s) { return s.firstPosition <= position; });
    const Section& section = *(it - 1);
    return IndexPath {int(it - 1 - m_sections.begin()), position - section.firstPosition};
}

std::optional<int> FileListDataSource::rowAtPosition(int position) const
{
    const auto path = indexPathAtPosition(position);
    return path ? row(*path) : std::nullopt;
}
