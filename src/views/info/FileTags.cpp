/*
 * Shows and edits a file's colour tags, text tags, star rating and comment. takeOver copies the
 * values from the file item into members, and showValues draws the dots, tags and stars from those
 * members. The tag and rating edits share one path: write through FileItem, and on success change
 * the member, lower the item's actualized flag and redraw. The comment stands apart, as its text
 * lives in the line edit and is written on Return. reloadItem reads the values from the file
 * again, while showItem uses what the item already holds.
 */
#include "views/info/FileTags.h"

#include "views/common/ViewHelpers.h"
#include "views/info/SingleFileInfoView.h"
#include "views/info/TagButtons.h"
#include "views/info/TagCloudView.h"
#include "model/files/FinderComments.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/States.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The helpers here are free functions without a tr() of their own, so the context is named
// explicitly to find the same translations as the class.
QString tagsText(const char* source)
{
    return QCoreApplication::translate("FileTags", source);
}

QLabel* rowLabel(const char* source, QWidget* parent)
{
    auto* label = new QLabel(tagsText(source), parent);
    label->setFont(infoFont(12));
    return label;
}

// A colour tag's circle: filled when the item carries the colour, else its outline over a 10 % fill.
class ColorDot : public QAbstractButton
{
public:
    ColorDot(int number, QColor color, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        // A click must not change the look by itself. The dot isn't checkable, and setFilled is
        // called from showValues, so the dot shows what was written and not what was pressed.
        setCheckable(false);
        setFixedSize(12, 12);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches it and Space presses it; a click leaves the keyboard where it was.
        setFocusPolicy(Qt::TabFocus);
        // showValues reads this number back to find the dot's state, so the dots need no separate
        // map.
        setProperty("colorNumber", number);
    }
    void setFilled(bool filled)
    {
        m_filled = filled;
        // As the button has no checked state, the accessible description is what tells a screen
        // reader whether the colour is set.
        setAccessibleDescription(filled ? QStringLiteral("on") : QStringLiteral("off"));
        update();
    }
    bool isFilled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel keeps the outline, one pixel wide, inside the widget: at 12
        // pixels the circle runs from 0.5 to 11.5 and isn't cut off at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
        } else {
            QColor veil = m_color;
            veil.setAlphaF(0.1f);
            painter.setPen(QPen(m_color, 1));
            painter.setBrush(veil);
        }
        painter.drawEllipse(box);
        if (hasFocus())
            drawFocusFrame(painter, this, rect());
    }

private:
    QColor m_color;
    bool m_filled = false;
};

// Places ten points 36 degrees apart, alternating between the outer and the inner radius. The
// first is at -90 degrees, which is straight up as y grows downwards. A 13 by 13 box gives radii
// of 6.5 and 2.925. The lower tips reach only about 0.81 of the radius, so the star is moved down
// by 0.08 of it, here 0.52, to look centred.
QPainterPath starPath(const QRectF& box)
{
    QPainterPath path;
    const QPointF c = box.center();
    const double outer = std::min(box.width(), box.height()) / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle) + outer * 0.08);
        i ? path.lineTo(p) : path.moveTo(p);
    }
    path.closeSubpath();
    return path;
}

// A star of the rating row (filled or outlined), or the clear button's star with a slash.
class StarButton : public QAbstractButton
{
public:
    enum class Shape { Star, Clear };
    StarButton(Shape shape, QWidget* parent)
        : QAbstractButton(parent)
        , m_shape(shape)
    {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }
    void setFilled(bool filled)
    {
        m_filled = filled;
        update();
    }
    bool isFilled() const { return m_filled; }
    void setDimmed(bool dimmed)
    {
        m_dimmed = dimmed;
        update();
    }
    // Called with true when the pointer enters and false when it leaves. It may be empty, so both
    // event handlers test it before the call.
    std::function<void(bool)> hover;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = themeColor();
        if (m_dimmed)
            color.setAlphaF(0.4f);
        // Takes 2.5 from each side, which leaves a 13 by 13 box in the 18 by 18 button and room
        // for the pen and the focus frame.
        const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        painter.setPen(QPen(color, 1.2));
        painter.setBrush(m_filled ? QBrush(color) : Qt::NoBrush);
        painter.drawPath(starPath(box));
        if (m_shape == Shape::Clear) {
            painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(box.topLeft() + QPointF(1, 0), box.bottomRight() - QPointF(1, 0));
        }
        if (hasFocus())
            drawFocusFrame(painter, this, rect());
    }
    void enterEvent(QEnterEvent* event) override
    {
        if (hover)
            hover(true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        if (hover)
            hover(false);
        QAbstractButton::leaveEvent(event);
    }

private:
    Shape m_shape;
    bool m_filled = false;
    bool m_dimmed = false;
};

// "plus.circle.fill" in the tag grey.
QIcon addTagIcon()
{
    // Drawn at 36 pixels and then marked with a ratio of 2, so it counts as 18 by 18 points and
    // stays sharp on dense screens. The ratio is set after painting; set before, it would scale
    // the coordinates used below.
    QPixmap picture(QSize(36, 36));
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.45f, 0.45f, 0.45f));
    painter.drawEllipse(QRectF(1, 1, 34, 34));
    QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(10, 18), QPointF(26, 18));
    painter.drawLine(QPointF(18, 10), QPointF(18, 26));
    // The painter has to let go of the pixmap before it is changed and copied into the icon.
    painter.end();
    picture.setDevicePixelRatio(2);
    return QIcon(picture);
}

} // namespace

// The order of the dots from left to right. colorDot relies on m_dots being filled in this same
// order, so a number's index here is also its index there.
const QList<int>& FileTags::colorOrder()
{
    static const QList<int> order {6, 7, 5, 2, 4, 3, 1};
    return order;
}

// Builds the whole section once, including the popover, which stays hidden until toggleAddTag.
// Later calls only fill in values, and the two tag clouds make their buttons through the functions
// given to them here.
FileTags::FileTags(QWidget* parent)
    : InfoSection(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    outer->addWidget(makeInfoDivider(this));

    // Colour tags.
    auto* colors = new QHBoxLayout;
    colors->setSpacing(10);
    colors->addWidget(rowLabel("Color tags: ", this));
    colors->addStretch(1);
    const QHash<QString, QColor>& palette = TagVocabulary::tagColorByNumberText();
    for (int number : colorOrder()) {
        auto* dot = new ColorDot(number, palette.value(QString::number(number)), this);
        dot->setToolTip(TagVocabulary::labelNames().value(number));
        // Asks for the opposite of what the dot shows at the moment of the click, so the lambda
        // holds the dot and not a state that could grow old.
        connect(dot, &QAbstractButton::clicked, this,
            [this, dot, number] { setColor(number, !dot->isFilled()); });
        colors->addWidget(dot);
        m_dots << dot;
    }
    outer->addLayout(colors);

    // Text tags, with the button that offers more.
    auto* tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(rowLabel("Text tags: ", this), 0, Qt::AlignTop);
    m_addTag = new QToolButton(this);
    m_addTag->setAutoRaise(true);
    m_addTag->setIcon(addTagIcon());
    m_addTag->setIconSize(QSize(17, 17));
    m_addTag->setToolTip(tagsText("Add"));
    m_addTag->setAccessibleName(tagsText("Add"));
    connect(m_addTag, &QToolButton::clicked, this, &FileTags::toggleAddTag);
    tags->addWidget(m_addTag, 0, Qt::AlignTop);
    m_cloud = new TagCloudView(
        [this](const QString& tag, QWidget* parent) {
            auto* button = new RemoveTextTagButton(tag, parent);
            // The tag is captured by value, because the reference passed to this function need not
            // last until the click.
            connect(button, &QAbstractButton::clicked, this, [this, tag] { removeTag(tag); });
            return button;
        },
        this);
    tags->addWidget(m_cloud, 1, Qt::AlignTop);
    outer->addLayout(tags);

    // Rating.
    auto* rating = new QHBoxLayout;
    rating->setSpacing(0);
    rating->addWidget(rowLabel("Rating: ", this));
    rating->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        auto* star = new StarButton(StarButton::Shape::Star, this);
        star->setAccessibleName(QString::number(i + 1));
        // Entering the third star, where i is 2, previews three stars; leaving goes back to the
        // rating. m_starRating is read at the time of leaving, so a rating clicked in between
        // stays on show.
        star->hover = [this, i](bool inside) { setStarHover(inside ? i + 1 : m_starRating); };
        connect(star, &QAbstractButton::clicked, this, [this, i] { setRating(i + 1); });
        rating->addWidget(star);
        m_stars << star;
    }
    auto* bar = new QFrame(this);
    bar->setFrameShape(QFrame::VLine);
    bar->setForegroundRole(QPalette::Mid);
    bar->setFixedHeight(16);
    rating->addSpacing(4);
    rating->addWidget(bar);
    rating->addSpacing(4);
    auto* clear = new StarButton(StarButton::Shape::Clear, this);
    clear->setToolTip(tagsText("Clear"));
    // Pointing at the clear button previews zero stars, which is what a click would leave.
    clear->hover = [this](bool inside) { setStarHover(inside ? 0 : m_starRating); };
    connect(clear, &QAbstractButton::clicked, this, [this] { setRating(0); });
    rating->addWidget(clear);
    m_clearRating = clear;
    outer->addLayout(rating);

    // Comment: written on Return only.
    auto* comment = new QHBoxLayout;
    comment->addWidget(rowLabel("Comment: ", this));
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setFont(infoFont(12));
    connect(m_comment, &QLineEdit::returnPressed, this, &FileTags::saveComment);
    comment->addWidget(m_comment, 1);
    outer->addLayout(comment);

    // The add-tag popover under the add button.
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setFrameShape(QFrame::StyledPanel);
    auto* popover = new QVBoxLayout(m_popover);
    popover->setContentsMargins(10, 10, 10, 10);
    m_offered = new TagCloudView(
        [this](const QString& tag, QWidget* parent) {
            auto* button = new AddTextTagButton(tag, parent);
            connect(button, &QAbstractButton::clicked, this, [this, tag] {
                addTag(tag);
                m_popover->hide();
            });
            return button;
        },
        m_popover);
    m_offered->setFixedWidth(240);
    popover->addWidget(m_offered);
    auto* typed = new QHBoxLayout;
    typed->addWidget(new QLabel(tagsText("New tag:"), m_popover));
    m_newTag = new QLineEdit(m_popover);
    m_newTag->setMinimumWidth(120);
    typed->addWidget(m_newTag, 1);
    auto* add = new QPushButton(tagsText("Add"), m_popover);
    add->setDefault(true);
    typed->addWidget(add);
    popover->addLayout(typed);
    connect(m_newTag, &QLineEdit::returnPressed, this, &FileTags::addTypedTag);
    connect(add, &QPushButton::clicked, this, &FileTags::addTypedTag);
}

// Hides the section for no file or a file on a device. For an item that is already on show, it
// keeps the current values, so a comment being typed isn't overwritten by a repeated call.
void FileTags::showItem(const InfoItem& item, bool sameItem)
{
    const bool applies = item.file && !item.file->isOnIDevice;
    // Has to be worked out before setVisible changes the answer. isVisibleTo asks whether the
    // section itself was hidden, so a hidden panel around it doesn't count as a new showing.
    const bool taken = sameItem && m_item.file && isVisibleTo(parentWidget());
    m_item = item;
    setVisible(applies);
    if (!applies)
        return;
    // Showing reads nothing from disk: the values the item holds, when it is shown anew.
    if (!taken)
        takeOver();
}

// Unlike showItem, this reads the tags, rating and comment again and replaces what is shown,
// including comment text that wasn't saved.
void FileTags::reloadItem(const InfoItem& item)
{
    m_item = item;
    setVisible(item.file && !item.file->isOnIDevice);
    // Without a file the section was just hidden, so this return also keeps the dereference below
    // from meeting a null pointer.
    if (!isVisibleTo(parentWidget()))
        return;
    FileItem& file = *m_item.file;
    // The flag is down during the three reads and goes up once they are done. The edits in this
    // class lower the same flag after a write.
    file.actualized = false;
    file.readTags();
    file.readStarRating();
    file.readFinderComment();
    file.actualized = true;
    takeOver();
}

// Needs a non-null m_item.file. The hover value starts out equal to the rating, so the stars show
// the rating until the pointer reaches them.
void FileTags::takeOver()
{
    const FileItem& file = *m_item.file;
    m_starRating = file.starRating;
    m_starHover = file.starRating;
    m_comment->setText(file.finderComment());
    m_textTags.clear();
    for (const QString& tag : file.tags()) {
        if (!TagVocabulary::hasLineBreak(tag))
            m_textTags << tag;
    }
    m_colorTagNumbers = file.colorTagNumbers();
    showValues();
}

// Draws from the members alone and reads neither the item nor the disk, so each edit can call it
// right after changing a member.
void FileTags::showValues()
{
    for (QWidget* dot : std::as_const(m_dots))
        static_cast<ColorDot*>(dot)->setFilled(
            m_colorTagNumbers.contains(dot->property("colorNumber").toInt()));
    // A file may carry the same tag twice. The cloud gets each name once, in the order of first
    // appearance, while m_textTags keeps the duplicates.
    QStringList unique;
    for (const QString& tag : std::as_const(m_textTags)) {
        if (!unique.contains(tag))
            unique << tag;
    }
    m_cloud->setTags(unique);
    // Filling follows the hover value, not the rating: at 3 the stars with index 0, 1 and 2 are
    // filled.
    for (int i = 0; i < m_stars.size(); ++i)
        static_cast<StarButton*>(m_stars[i])->setFilled(i < m_starHover);
    // The clear button fades while there is no rating to clear.
    static_cast<StarButton*>(m_clearRating)->setDimmed(m_starRating == 0);
}

QString FileTags::comment() const
{
    return m_comment->text();
}

// Colour 5 is third in the order and gives the dot at index 2; a number that isn't in the order
// gives null.
QWidget* FileTags::colorDot(int number) const
{
    const qsizetype index = colorOrder().indexOf(number);
    return index < 0 ? nullptr : m_dots.value(index);
}

// Counts from zero, so 2 is the third star. A position outside the row gives null, as QList::value
// returns a default there.
QWidget* FileTags::star(int position) const
{
    return m_stars.value(position);
}

QWidget* FileTags::clearRatingButton() const
{
    return m_clearRating;
}

bool FileTags::isAddingTag() const
{
    return m_popover->isVisible();
}

// The member changes only after the file was changed, so a refused write leaves the dot as it was.
// Adding a colour that is already held doesn't store it twice.
void FileTags::setColor(int number, bool add)
{
    if (!m_item.file || !m_item.global)
        return;
    if (!FileItem::changeColorTag(
            {ColorTagChange {m_item.file->url, add, std::nullopt}}, number, *m_item.global))
        return;
    if (add && !m_colorTagNumbers.contains(number))
        m_colorTagNumbers << number;
    else if (!add)
        m_colorTagNumbers.removeAll(number);
    m_item.file->actualized = false;
    showValues();
}

void FileTags::addTag(const QString& typed)
{
    // Names are kept without surrounding spaces; a blank one, or one with a line break (read back
    // as a colour), is no tag.
    const QString tag = typed.trimmed();
    // The tests run on the trimmed name, so " work " is stored as "work" and a name made of spaces
    // is dropped without touching the file.
    if (tag.isEmpty() || TagVocabulary::hasLineBreak(tag) || !m_item.file || !m_item.global)
        return;
    if (!FileItem::changeTextTag({TextTagChange {m_item.file->url, true}}, tag, *m_item.global))
        return;
    if (!m_textTags.contains(tag))
        m_textTags << tag;
    m_item.file->actualized = false;
    showValues();
}

// Takes out each copy of the name, so a tag the file listed twice disappears from the cloud with
// one click.
void FileTags::removeTag(const QString& tag)
{
    if (!m_item.file || !m_item.global)
        return;
    if (!FileItem::changeTextTag({TextTagChange {m_item.file->url, false}}, tag, *m_item.global))
        return;
    m_textTags.removeAll(tag);
    m_item.file->actualized = false;
    showValues();
}

// Takes 1 to 5 from the stars and 0 from the clear button. The rating member moves only after a
// successful write, which also decides whether the clear button is dimmed.
void FileTags::setRating(int rating)
{
    if (!m_item.file || !m_item.global)
        return;
    if (!FileItem::changeStarRating({StarRatingChange {m_item.file->url, rating}}, *m_item.global))
        return;
    m_starRating = rating;
    m_item.file->actualized = false;
    showValues();
}

// Changes the preview alone; neither the rating nor the file is touched.
void FileTags::setStarHover(int hover)
{
    m_starHover = hover;
    showValues();
}

// Unlike the other edits, this one goes ahead without m_item.global and passes it on as it is. The
// line edit already shows the new text, so no redraw is needed.
void FileTags::saveComment()
{
    if (!m_item.file)
        return;
    setFinderComment(m_item.file->url, m_comment->text(), m_item.global);
    m_item.file->actualized = false;
}

void FileTags::toggleAddTag()
{
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    // Known names the item does not carry, as the tag search lists them (case counts).
    QStringList offered;
    // With "Work" on the item, a known name "work" is still offered, as the comparison respects
    // case. Each offered name appears once.
    for (const QString& name : TagVocabulary::allTagNames()) {
        if (!m_textTags.contains(name) && !offered.contains(name))
            offered << name;
    }
    m_offered->setTags(offered);
    // An empty cloud is hidden, so that the popover shrinks to the row for typing a new tag.
    m_offered->setVisible(!offered.isEmpty());
    m_newTag->clear();
    m_popover->adjustSize();
    // Centres the popover under the button: widths of 20 and 260 give an offset of -120. The new
    // size must be set before this, because the width enters the sum.
    m_popover->move(
        m_addTag->mapToGlobal(QPoint(m_addTag->width() / 2 - m_popover->width() / 2, m_addTag->height())));
    m_popover->show();
    // The focus is set once the popover is shown, so that typing goes straight into the field.
    m_newTag->setFocus();
}

// Serves both Return and the Add button. The text is copied before the field is cleared, and the
// popover closes whether or not addTag accepts the name.
void FileTags::addTypedTag()
{
    const QString typed = m_newTag->text();
    m_newTag->clear();
    m_popover->hide();
    addTag(typed);
}
