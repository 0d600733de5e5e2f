#pragma once

#include "views/info/InfoSection.h"
#include "sheets/IconSelector.h"

#include <QPointer>

#include <optional>

class QFrame;
class QLabel;
class QToolButton;

// The row of a local folder that gives it a custom icon, an emoji or a symbol, through the icon
// picker, or clears it. The icon is read in the background when the folder is shown; a change is
// written to the folder at once and asks the panel to reload.
class CustomFolderIcon : public InfoSection
{
    Q_OBJECT

public:
    explicit CustomFolderIcon(QWidget* parent = nullptr);

    void showItem(const InfoItem& item, bool sameItem) override;
    void reloadItem(const InfoItem& item) override;
    void clearItem() override;

    const std::optional<QString>& customIcon() const { return m_customIcon; }
    QToolButton* customizeButton() const { return m_button; }
    // The picker while it is open.
    IconSelector* picker() const { return m_selector; }
    bool isCustomizing() const { return m_popover && m_popover->isVisible(); }
    void setCustomizing(bool open);

    // What the picker chose: written to the folder unless it is the icon it has; a write the file
    // system refuses changes nothing and says nothing.
    void applyCustomIcon(const std::optional<QString>& icon);

signals:
    void customIconLoaded();

private:
    void loadCustomIcon();
    void showIcon();

    InfoItem m_item;
    QLabel* m_current;
    QToolButton* m_button;
    QPointer<QFrame> m_popover;
    QPointer<IconSelector> m_selector;
    std::optional<QString> m_customIcon;
    quint64 m_generation = 0;
};
