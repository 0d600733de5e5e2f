#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// How a row is drawn: taken from the control's palette and settings at each paint.
struct PathDrawStyle
{
    QFont font;
    QColor textColor;
    QColor highlightColor; // already with its alpha
    QPixmap chevron; // none: no chevrons are drawn
    bool rightToLeft = false;
};

// One level of the path: title, icon, whether its folder has subfolders (only the last level is
// asked), its measured size and whether it is highlighted. Main thread.
class MyPathComponentCell
{
public:
    MyPathComponentCell(const QUrl& url, const QString& title, const QIcon& icon);

    const QUrl& url() const { return m_url; }
    const QString& title() const { return m_title; }
    const QIcon& icon() const { return m_icon; }

    // Absent until the subfolder test has answered; absent and true draw a chevron.
    std::optional<bool> hasSubDirs;
    bool highlighted = false;

    // Measured once: icon, title, and room for the chevron.
    QSizeF cellSize(const QFontMetricsF& metrics);
    const std::optional<QSizeF>& cachedSize() const { return m_cachedSize; }

    void draw(QPainter& painter, const QRectF& rect, const PathDrawStyle& style) const;

    static constexpr qreal iconSize = 16;

private:
    QUrl m_url;
    QString m_title;
    QIcon m_icon;
    std::optional<QSizeF> m_cachedSize;
};

// The row of a path control: its components, laid out along the control, and the rectangle each was
// last laid out in, which clicks, menus and drops hit-test. Main thread.
class MyPathCell
{
public:
    std::vector<std::unique_ptr<MyPathComponentCell>>& components() { return m_components; }
    const std::vector<std::unique_ptr<MyPathComponentCell>>& components() const { return m_components; }
    void setComponents(std::vector<std::unique_ptr<MyPathComponentCell>> components);
    MyPathComponentCell* lastComponent() const;

    const QHash<const MyPathComponentCell*, QRectF>& drawnRects() const { return m_drawnRects; }

    // Places the components in `frame`. A row wider than the visible part keeps its last components
    // flush with the trailing edge and cuts the first ones off at the leading edge; a component wider
    // than the visible part is narrowed to it (its title is elided).
    void layout(const QRectF& frame, const QRectF& visible, bool rightToLeft, const QFontMetricsF& metrics);
    // Draws the components where `layout` put them, clipped to the visible part.
    void draw(QPainter& painter, const QRectF& visible, const PathDrawStyle& style) const;

    // The first component whose drawn rectangle holds the point.
    MyPathComponentCell* hitTest(const QPointF& point) const;
    // Whether x lies in the component's chevron zone (a little wider than the glyph).
    bool pointIsOnChevron(const MyPathComponentCell* cell, qreal x, bool rightToLeft) const;

    static constexpr qreal lastComponentExtra = 6;

private:
    std::vector<std::unique_ptr<MyPathComponentCell>> m_components;
    QHash<const MyPathComponentCell*, QRectF> m_drawnRects;
};

// The chevron glyph in the text colour of the palette, made once per colour, direction and scale.
// Main thread.
QPixmap chevronImage(const QColor& color, bool rightToLeft, qreal devicePixelRatio);

// The path bar's fonts: the widget's font scaled as a text of `points` is to the desktop's standard
// 13-point text, so the bar follows the desktop's font size.
QFont pathBarFont(const QFont& base, qreal points);
