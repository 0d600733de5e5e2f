/*
 * Draws the row of tag colour buttons, wraps it in a menu item and sends a clicked colour as a
 * command. A click moves the button's cell to its next state first, then travels from the button
 * through the view's signal to the item, which stores the button as the command's argument and
 * hands itself to the menu showing it. In the other direction, setTagRowStates counts the items
 * that carry each colour and sets the cells from that.
 */
#include "views/menus/TagMenuView.h"

#include "model/files/SmallDrawings.h"
#include "model/files/TagVocabulary.h"
#include "model/utilities/Localization.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QPainter>
#include <QWidgetAction>

namespace {

constexpr int buttonSide = 24;
constexpr int imageSide = 15;
constexpr int leadingGap = 9;

QImage tagImage(const QColor& color, int style)
{
    // The image is made in device pixels but painted in points: at a ratio of 2 it has 30 by 30
    // pixels, and the painter still works in a 15 by 15 area.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QImage image(QSize(imageSide, imageSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawTagCircles(painter, {color}, style, 14, false, 0, QApplication::isRightToLeft());
    return image;
}

} // namespace

int MyButtonCell::nextState()
{
    // Saved before the change, so a click on a mixed button leaves previousState at -1 and state
    // at 1.
    previousState = state;
    state = state == on ? off : on;
    return state;
}

TagMenuButton::TagMenuButton(int colorNumber, QWidget* parent)
    : QAbstractButton(parent)
    , m_colorNumber(colorNumber)
{
    setObjectName(QStringLiteral("tagButton%1").arg(colorNumber));
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(TagVocabulary::labelNames().value(colorNumber));
    resize(buttonSide, buttonSide);
}

void TagMenuButton::setState(int state)
{
    // The cell holds the three-way state and the checked flag only whether it is `on`. Going from
    // off to mixed leaves that flag unchanged, so the repaint has to be asked for separately.
    m_cell.state = state;
    setChecked(state == MyButtonCell::on);
    update();
}

void TagMenuButton::nextCheckState()
{
    // QAbstractButton calls this before it emits `clicked`, so receivers of the click find the new
    // state in the cell and the old one in previousState.
    setState(m_cell.nextState());
}

void TagMenuButton::paintEvent(QPaintEvent*)
{
    // Drawn when the menu first shows the row: every window's menus hold one, most never opened.
    if (m_offImage.isNull()) {
        const QColor color = TagVocabulary::tagColorByNumberText().value(QString::number(m_colorNumber));
        m_offImage = tagImage(color, 2);
        m_onImage = tagImage(color, 0);
        m_mixedImage = tagImage(color, 1);
    }
    QPainter painter(this);
    const QImage& image = m_cell.state == MyButtonCell::mixed ? m_mixedImage
        : m_cell.state == MyButtonCell::on                    ? m_onImage
                                                              : m_offImage;
    if (underMouse()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight).lighter(170));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // Centres the 15 point image in the button: at 24 points the offset is 4.5 on both axes.
    const QPointF origin((width() - imageSide) / 2.0, (height() - imageSide) / 2.0);
    painter.drawImage(origin, image);
}

TagMenuView::TagMenuView(QWidget* parent)
    : QWidget(parent)
{
    for (const int number : {6, 7, 5, 2, 4, 3, 1}) {
        auto* button = new TagMenuButton(number, this);
        connect(button, &QAbstractButton::clicked, this, [this, button] { emit buttonClicked(button); });
        m_buttons.append(button);
    }
    // The hinted width is the leading gap and seven buttons: 9 + 7 * 24 = 177.
    setMinimumSize(sizeHint());
    resize(sizeHint());
}

void TagMenuView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    for (int i = 0; i < m_buttons.size(); ++i) {
        // At a width of 177 the first button lies at x = 9, or at 177 - 24 - 9 = 144 from right to
        // left, where the row runs backwards from the right edge.
        const int x = isRightToLeft() ? w - buttonSide * (i + 1) - leadingGap : leadingGap + buttonSide * i;
        m_buttons.at(i)->setGeometry(x, (height() - buttonSide) / 2, buttonSide, buttonSide);
    }
}

QAction* makeTagRowItem(QObject* parent)
{
    auto* row = new QWidgetAction(parent);
    row->setText(localizedString("Tags: ", QStringLiteral("Tags: ")));
    // The command's own properties, so that the menu validates the row and sends its clicks.
    QAction* sample = ValidatingMenu::makeCommandItem(row->text(), Command::toggleTag);
    for (const QByteArray& name : sample->dynamicPropertyNames())
        row->setProperty(name.constData(), sample->property(name.constData()));
    delete sample;
    ValidatingMenu::setTag(row, 1);
    auto* view = new TagMenuView;
    // The item takes ownership of the view, which was made without a parent.
    row->setDefaultWidget(view);
    QObject::connect(view, &TagMenuView::buttonClicked, row, [row](TagMenuButton* button) {
        // Must be set before the command is sent, and under the very name ValidatingMenu reads the
        // argument from.
        row->setProperty("arvenzoArgument", QVariant::fromValue<QObject*>(button));
        for (QObject* shower : row->associatedObjects()) {
            if (auto* menu = qobject_cast<ValidatingMenu*>(shower)) {
                menu->sendItemCommand(row);
                // The whole menu goes, as after any other choice.
                QWidget* top = menu;
                while (auto* above = qobject_cast<QMenu*>(top->parentWidget()))
                    top = above;
                top->close();
                break;
            }
        }
    });
    return row;
}

void setTagRowStates(QAction* row, const QList<QList<int>>& colorNumbersPerItem)
{
    auto* widgetRow = qobject_cast<QWidgetAction*>(row);
    auto* view = widgetRow ? qobject_cast<TagMenuView*>(widgetRow->defaultWidget()) : nullptr;
    if (!view)
        return;
    for (TagMenuButton* button : view->buttons()) {
        qsizetype having = 0;
        for (const QList<int>& numbers : colorNumbersPerItem)
            having += numbers.contains(button->colorNumber()) ? 1 : 0;
        // With three items of which two carry the colour, the button is mixed. `off` is tested
        // first, so an empty list, where 0 also equals the size, gives off rather than on.
        const int state = having == 0              ? MyButtonCell::off
            : having == colorNumbersPerItem.size() ? MyButtonCell::on
                                                   : MyButtonCell::mixed;
        button->setState(state);
    }
}
