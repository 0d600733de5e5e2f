#pragma once

#include "model/dirs/DirItem.h"
#include "model/search/Criterion.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SpotlightRow;
class SpotlightSearch;
class States;

// The bar above a window's file list while it runs a metadata search: rows of criteria, where to
// search, Search, Save Search and the switch to the name search, and a notice about what is searched.
class MetadataSearchPanel : public QWidget
{
    Q_OBJECT
public:
    MetadataSearchPanel(States* global, SpotlightSearch* engine, QWidget* parent = nullptr);

    // How long edits of the criteria pause before they are searched.
    static constexpr int livePauseMs = 300;

    // One row for the window's search text, the window's folder as location: a change of location
    // that searches at once (a device folder goes over to the name search).
    void onAppear();
    void setSearchDir(const DirItemPtr& location);
    const DirItemPtr& searchDir() const { return m_searchDir; }

    QList<Criterion> criteria() const;
    const QList<SpotlightRow*>& rows() const { return m_rows; }
    void addCriterion(const Criterion& criterion = Criterion::makeDefault());
    void removeCriterion(SpotlightRow* row);
    // Runs the complete criteria's query over the location; nothing when there is none.
    void search();
    // Asks for a name and writes the search into the Saved Searches folder; a failure is shown.
    void saveSearch();
    // The name the save dialog proposes: the words searched for.
    QString proposedSaveName() const;
    // Writes the search to `filePath`; the reason it failed, else empty.
    QString writeSearchTo(const QString& filePath) const;

    QComboBox* locationPicker() const { return m_picker; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* switchButton() const { return m_switch; }
    QWidget* notice() const { return m_notice; }
    QLabel* noticeText() const { return m_noticeText; }

private:
    void setCriteria(const QList<Criterion>& criteria);
    void showTextInForce();
    void criteriaChanged();
    void updateState();
    void switchToFullScan();

    QPointer<States> m_global;
    QPointer<SpotlightSearch> m_engine;
    DirItemPtr m_searchDir;
    DirItemList m_locations;
    QList<SpotlightRow*> m_rows;
    QVBoxLayout* m_rowLayout;
    QComboBox* m_picker;
    QProgressBar* m_spinner;
    QPushButton* m_search;
    QPushButton* m_save;
    QPushButton* m_switch;
    QWidget* m_notice;
    QLabel* m_noticeText;
    QTimer* m_livePause = nullptr;
    bool m_showingOwnText = false;
};
