#pragma once

#include "views/info/InfoSection.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class States;

// The info panel's description of one file or folder: the selected item, or the window's current
// folder when nothing is selected. A column of sections, each of which decides whether it applies;
// the view keeps its state across items and hands each section the item it shows.
//
// Sections are added in their order from top to bottom in the constructor (one line each, at the
// place the section belongs); `addSection` may also append one later.
class SingleFileInfoView : public QWidget
{
    Q_OBJECT

public:
    SingleFileInfoView(States* global, bool currFolder, QWidget* parent = nullptr);
    ~SingleFileInfoView() override;

    States* global() const { return m_global; }
    bool currFolder() const { return m_currFolder; }
    const FileItemPtr& file() const { return m_file; }
    InfoItem infoItem() const;

    // Shows `file`; the same item again (equal URLs) only refreshes the sections. Null clears them.
    void setFile(const FileItemPtr& file);
    // Shows the same item again: its values changed or the panel was asked to reload.
    void refresh();
    // The window asked for fresh details of the item: each section reads it again.
    void reload();
    // The view leaves the screen: running work stops.
    void clear();

    // Appends a section below the others and shows the current item in it.
    void addSection(InfoSection* section);
    const QList<InfoSection*>& sections() const { return m_sections; }
    template <typename T> T* section() const
    {
        for (InfoSection* s : m_sections) {
            if (auto* found = qobject_cast<T*>(s))
                return found;
        }
        return nullptr;
    }

    // View state shared by the sections.
    // A size calculation for the item has been requested (the kind line then shows "···").
    bool gotSize() const { return m_gotSize; }
    void setGotSize(bool value);

signals:
    // After the sections showed a new item or refreshed the same one.
    void itemShown();

private:
    void showInSections(bool sameItem);
    void scheduleRefresh();

    QPointer<States> m_global;
    bool m_currFolder;
    FileItemPtr m_file;
    int m_observerToken = 0;
    bool m_refreshQueued = false;
    bool m_gotSize = false;
    QVBoxLayout* m_column;
    QList<InfoSection*> m_sections;
};
