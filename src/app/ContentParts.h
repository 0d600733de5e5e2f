#pragma once

#include "model/prefs/PaletteColors.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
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

// The window's count of items and of selected items.
class FolderStatusLine : public QWidget
{
    Q_OBJECT

public:
    explicit FolderStatusLine(States* states, QWidget* parent = nullptr);
    QString text() const;

private:
    void refresh();

    QPointer<States> m_states;
    QLabel* m_label;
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
    QLabel* m_text;
    QPushButton* m_retry;
    QPushButton* m_hide;
};
