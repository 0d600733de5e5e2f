#pragma once

#include "model/info/InfoTasks.h"
#include "views/info/InfoSection.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <optional>

class QComboBox;
class QPushButton;

// The open-with section of one item: the applications that open it and the ones remembered for its
// type in a picker (the desktop's default marked), "Open" with the picked one, "Other App..." with
// any application (then asked whether to remember it), and "Set as Default..." for the item's MIME
// type. For local documents only: not for folders, links or applications. Main thread.
class OpenWith : public InfoSection
{
    Q_OBJECT

public:
    explicit OpenWith(QWidget* parent = nullptr);

    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

    // Reads the lists again and selects `preferred` when it is listed.
    void loadApplications(const std::optional<QUrl>& preferred = std::nullopt);

    const QList<QUrl>& apps() const { return m_apps; }
    const QList<QUrl>& rememberedApps() const { return m_rememberedApps; }
    const std::optional<QUrl>& selectedApp() const { return m_selectedApp; }
    const std::optional<QUrl>& defaultApp() const { return m_defaultApp; }
    // Nothing can open the item: the section shows nothing.
    bool isEmptied() const { return m_hidden; }
    QComboBox* picker() const { return m_picker; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* otherButton() const { return m_other; }
    QPushButton* defaultButton() const { return m_setDefault; }

signals:
    // A load finished and the section shows its result.
    void applicationsLoaded();
    // The default application was asked again after "Set as Default...".
    void defaultAppRefreshed();

private:
    void showLists();
    void selectInPicker();
    void updateButtons();
    void openSelected();
    void openWithOther();
    void setSelectedAsDefault();

    FileItemPtr m_file;
    QUrl m_url;
    bool m_applies = false;
    QList<QUrl> m_apps;
    QList<QUrl> m_rememberedApps;
    std::optional<QUrl> m_selectedApp;
    std::optional<QUrl> m_defaultApp;
    QHash<QUrl, QString> m_names;
    bool m_hidden = false;
    KeyedTask m_load;
    KeyedTask m_defaultChange;
    QComboBox* m_picker;
    QPushButton* m_open;
    QPushButton* m_other;
    QPushButton* m_setDefault;
};
