#pragma once

#include "sheets/IconCatalogues.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

// Chooses an icon: a symbol by name, or an emoji by category or name. The choice is written at once
// (the bare symbol name or emoji text; absent after Clear); the picker never closes itself.
class IconSelector : public QWidget
{
    Q_OBJECT

public:
    explicit IconSelector(std::optional<QString> selectedIcon, QWidget* parent = nullptr);

    const std::optional<QString>& selectedIcon() const { return m_selectedIcon; }
    // From the presenter's side: moves the highlight, not the mode or the scroll.
    void setSelectedIcon(const std::optional<QString>& icon);

    IconType iconType() const { return m_iconType; }
    void setIconType(IconType type);
    int selectedEmojiCategory() const { return m_category; }
    void setSelectedEmojiCategory(int index);
    const std::optional<QString>& scrollTarget() const { return m_scrollTarget; }

    QLineEdit* symbolSearch() const { return m_symbolSearch; }
    QLineEdit* emojiSearch() const { return m_emojiSearch; }
    QPushButton* clearButton() const { return m_clear; }
    QWidget* categoryBar() const { return m_categoryBar; }
    // The grid on screen, and the texts of its cells in order.
    QListView* grid() const;
    QStringList shownCells() const;
    // The cells of the grid on screen that are highlighted.
    QStringList highlightedCells() const;

    // The filters: symbols containing `search` (case ignored), emoji of the category or, while
    // searching, of every category whose names contain it.
    static QStringList filteredSymbols(const QStringList& symbols, const QString& search);
    static QList<EmojiEntry> filteredEmojis(
        const QList<EmojiCategory>& categories, int category, const QString& search);

signals:
    void selectedIconChanged(const std::optional<QString>& icon);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadIconData();
    void placeOnSelection();
    void choose(const std::optional<QString>& icon);
    void refill();
    void scrollToTarget();

    std::optional<QString> m_selectedIcon;
    IconType m_iconType = IconType::symbol;
    int m_category = 0;
    QStringList m_symbols;
    QList<EmojiCategory> m_categories;
    std::optional<QString> m_scrollTarget;
    QButtonGroup* m_modes = nullptr;
    QButtonGroup* m_categoryButtons = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_panes = nullptr;
    QLineEdit* m_symbolSearch = nullptr;
    QLineEdit* m_emojiSearch = nullptr;
    QWidget* m_categoryBar = nullptr;
    QListView* m_symbolGrid = nullptr;
    QListView* m_emojiGrid = nullptr;
    QStandardItemModel* m_symbolModel = nullptr;
    QStandardItemModel* m_emojiModel = nullptr;
};
