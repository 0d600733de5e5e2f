#pragma once

#include "views/pathbar/PathBarInput.h"
#include "views/pathbar/SuggestionsTextField.h"

#include <QFont>
#include <QString>

#include <memory>
#include <vector>

// The rows of the path field's pop-up: the folders and archives of the folder the typed text points
// into whose names begin with the last typed component (ignoring case), with completion texts in the
// notation the user typed. The folder is listed once, off the GUI thread, and kept with lower-cased
// names and measured labels in code-point order; a keystroke inside the same folder only filters it.
// Main thread; the listing runs on a queue of its own.
class PathSuggestionsDataSource : public SuggestionsDataSource
{
    Q_OBJECT
public:
    explicit PathSuggestionsDataSource(QObject* parent = nullptr);
    ~PathSuggestionsDataSource() override;

    // The home folder for "~", the window's folder for relative texts, the font rows are measured in.
    void setHomePath(const QString& home) { m_home = home; }
    void setCurrentFolder(const QString& folder) { m_currentFolder = folder; }
    void setLabelFont(const QFont& font) { m_font = font; }

    QString inputString() const override { return m_input; }
    void setInputString(const QString& text) override;
    int suggestionCount() const override;
    Suggestion suggestionAt(int row) const override;
    qreal maxLabelWidth() const override { return m_maxLabelWidth; }

    // Forgets the folder read last, so that the next text lists it anew (editing starts).
    void resetListing();
    // A listing is under way.
    bool isListing() const { return m_listingInFlight; }

    // One listed folder. Made off the GUI thread.
    struct Entry
    {
        QString name;
        QString lowerName;
        QString label; // name, with "/" after a folder
        bool isFolder = false;
        qreal labelWidth = 0;
    };
    struct Listing
    {
        QString folder; // the path listed, ending in "/"
        std::vector<Entry> entries; // in code-point order of the labels
        std::vector<ShareMount> shares;
    };
    // Lists and measures a folder: none when it cannot be read. Not on the GUI thread.
    static std::shared_ptr<const Listing> listFolder(const QString& folder, const QFont& font);

    // Which folder a text lists and which name prefix it filters with; none for texts that get no
    // rows (share URLs, an empty path).
    struct Query
    {
        QString folder;
        QString prefix;
    };
    std::optional<Query> queryFor(const QString& text) const;

private:
    void filter();

    QString m_input;
    QString m_home;
    QString m_currentFolder;
    QFont m_font;
    std::shared_ptr<const Listing> m_listing;
    std::vector<ShareMount> m_shares;
    std::vector<int> m_rows; // indices into the listing's entries
    bool m_rootOnly = false;
    qreal m_maxLabelWidth = 0;
    QString m_wantedFolder;
    bool m_listingInFlight = false;
    quint64 m_generation = 0;
};
