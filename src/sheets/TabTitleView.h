#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// The accessory of a tab: its custom title in bold 11 pt and, when the tab has a colour, a 14 pt
// circle of that colour at the trailing end. It sizes itself from the title and the colour; a title
// longer than the room the tab gives ends in an ellipsis. Main thread.
class TabTitleView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double circleDiameter = 14.0;
    static constexpr double edgeGap = 4.5;

    explicit TabTitleView(QWidget* parent = nullptr);

    // The clear colour means no colour.
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QString title() const { return m_title; }
    void setTitle(const QString& title);

    bool hasColor() const { return m_color.isValid() && m_color != QColor(Qt::transparent); }
    // The gap between the label's end and the trailing edge: 4.5 without a colour, 18.5 with one.
    double labelTrailingInset() const;
    // Where the circle is drawn, in the view's coordinates; empty without a colour.
    QRectF circleRect() const;
    QLabel* label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The shared bold 11 pt font of tab titles.
    static const QFont& tabTitleFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutLabel();

    QColor m_color = QColor(Qt::transparent);
    QString m_title;
    QLabel* m_label;
};

// The colour of a tab's colour index: 1 to 7 are the label colours (grey, green, purple, blue,
// yellow, red, orange); every other index is no colour (the clear colour).
QColor tabColorForIndex(qint64 index);
