#pragma once

#include "model/prefs/PaletteColors.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QWidget>

class MenuState;
class QLabel;
class QPushButton;
class QToolButton;
class States;

// The small parts of a browser window's content that are not views of their own.

// A flat background tinted from the top (clear) to the bottom (the theme colour at `opacity`),
// multiplied over the window colour.
class TintedBackground : public QWidget
{
    Q_OBJECT

public:
    explicit TintedBackground(double opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};

// The window's status bar: on the right the count of items, of selected items and their size (or
// "Loading..." while the location is read); on the left toggles of the window's view options, each
// mirrored into the menus' state. Its context menu hides it.
class FolderStatusLine : public QWidget
{
    Q_OBJECT

public:
    explicit FolderStatusLine(States* states, MenuState* menuState = nullptr, QWidget* parent = nullptr);
    QString text() const;

    // The toggles, by option: "hidden", "thumbnails", "traits", "liveText", "dateOnly", "fileInfo".
    QToolButton* toggle(const QString& option) const { return m_toggles.value(option); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();
    QString countText() const;
    void showText(const QString& text);
    void refreshToggles();
    void flip(const QString& option);

    QPointer<States> m_states;
    QPointer<MenuState> m_menuState;
    QLabel* m_label;
    QMap<QString, QToolButton*> m_toggles;
};

// The banner shown while the change monitor is down: why, a retry and a way to hide it here.
class MonitorFailureBanner : public QWidget
{
    Q_OBJECT

public:
    explicit MonitorFailureBanner(QWidget* parent = nullptr);
    void setFailure(const QString& text);
    QString text() const;
    QPushButton* hideButton() const { return m_hide; }
    QPushButton* retryButton() const { return m_retry; }

signals:
    void hideClicked();
    void retryClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_symbol;
    QLabel* m_text;
    QPushButton* m_retry;
    QPushButton* m_hide;
};
