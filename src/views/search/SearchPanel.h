#pragma once

#include "model/dirs/DirItem.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class States;

// The strip above a window's file list while it searches by name: what is searched for, where (a
// folder, the whole computer or a top-level place of the sidebar), whether a search runs, stop and
// restart, the switch to the metadata search, and a notice that the results are a snapshot.
class SearchPanel : public QWidget
{
    Q_OBJECT
public:
    // `offersMetadataSearch`: the window has a metadata search to switch to.
    SearchPanel(States* global, bool offersMetadataSearch, QWidget* parent = nullptr);

    // Fills the location list from the window's folder and the sidebar, and chooses the location
    // the window last searched on a device, else its folder: a change that asks for a search.
    void onAppear();
    // The location chosen now.
    const DirItemPtr& searchDir() const { return m_searchDir; }
    const DirItemList& locations() const { return m_locations; }
    void setSearchDir(const DirItemPtr& location);

    bool searchInProgress() const { return m_searchInProgress; }
    void setSearchInProgress(bool value);

    QLabel* termsLabel() const { return m_terms; }
    QComboBox* locationPicker() const { return m_picker; }
    QToolButton* restartButton() const { return m_restart; }
    QToolButton* stopButton() const { return m_stop; }
    QPushButton* switchButton() const { return m_switch; }
    QWidget* notice() const { return m_notice; }

    // The node that stands for the whole computer; one object for the life of the process.
    static const DirItemPtr& thisMacLocation();
    static bool isDeviceLocation(const DirItem& node);
    // The places both search panels offer: the window's folder, the whole computer, then the
    // sidebar's top-level places that can be listed.
    static DirItemList searchLocations(const States& global);
    static QIcon locationIcon(const DirItem& node);

signals:
    // Search `location` with the window's search text.
    void searchRequested(const DirItemPtr& location);
    // The stop button.
    void stopRequested();

private:
    void updateTerms();
    void updateState();
    void switchToSpotlight();

    QPointer<States> m_global;
    DirItemPtr m_searchDir;
    DirItemList m_locations;
    bool m_searchInProgress = false;
    bool m_offersMetadataSearch;
    QLabel* m_terms;
    QComboBox* m_picker;
    QProgressBar* m_spinner;
    QToolButton* m_restart;
    QToolButton* m_stop;
    QPushButton* m_switch;
    QWidget* m_notice;
};
