#include "sheets/TabCustomizationSheet.h"

#include "sheets/TabTitleView.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "sheets/SheetParts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One circle of the palette: filled with its colour, ringed while chosen; "no colour" is a slashed
// circle.
class TabColorCircle : public QAbstractButton
{
public:
    TabColorCircle(qint64 number, QWidget* parent)
        : QAbstractButton(parent)
        , m_number(number)
    {
        setCheckable(true);
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (m_number == 0) {
            const QIcon slash = ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("circle.slash")));
            if (!slash.isNull() && !slash.pixmap(14, 14).isNull()) {
                slash.paint(&painter, circle.toRect());
            } else {
                painter.setPen(QPen(palette().color(QPalette::WindowText), 1.2));
                painter.drawEllipse(circle);
                painter.drawLine(circle.bottomLeft() + QPointF(2, -2), circle.topRight() + QPointF(-2, 2));
            }
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tabColorForIndex(m_number));
            painter.drawEllipse(circle);
        }
        if (isChecked()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    qint64 m_number;
};

// Return and Escape in the label field close the sheet keeping the edits.
class TabLabelField : public QLineEdit
{
public:
    TabLabelField(std::function<void()> close, QWidget* parent)
        : QLineEdit(parent)
        , m_close(std::move(close))
    { }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
            m_close();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> m_close;
};

} // namespace

const QList<qint64>& TabCustomizationSheet::colorOrder()
{
    static const QList<qint64> order {0, 6, 7, 5, 2, 4, 3, 1};
    return order;
}

TabCustomizationSheet::TabCustomizationSheet(States* global, Bindings bindings, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
    , m_bindings(std::move(bindings))
{
    setWindowTitle(tr("Customize This Tab"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* layout = SheetParts::makeColumn(this, 320);
    SheetParts::addHeader(layout, this, QStringLiteral("heart.rectangle"), tr("Customize This Tab"));

    auto* circles = new QHBoxLayout;
    circles->setSpacing(4);
    m_colors = new QButtonGroup(this);
    m_colors->setExclusive(true);
    for (const qint64 number : colorOrder()) {
        auto* circle = new TabColorCircle(number, this);
        m_colors->addButton(circle, static_cast<int>(number));
        circles->addWidget(circle);
    }
    circles->addStretch(1);
    layout->addLayout(circles);

    m_label = new TabLabelField([this] { closeSheet(); }, this);
    m_label->setPlaceholderText(tr("Label"));
    layout->addWidget(m_label);

    const QList<QPushButton*> buttons
        = SheetParts::addButtonRow(layout, this, {tr("Reset")}, {tr("Cancel"), tr("OK")});
    QPushButton* resetButton = buttons[0];
    QPushButton* cancelButton = buttons[1];
    QPushButton* okButton = buttons[2];

    // What the sheet found when it came on screen, for Cancel.
    m_oldColor = m_bindings.color();
    m_oldTitle = m_bindings.title();
    m_label->setText(m_oldTitle);
    showColor(m_oldColor);

    connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) { m_bindings.setTitle(text); });
    connect(m_colors, &QButtonGroup::idClicked, this, [this](int number) { m_bindings.setColor(number); });
    connect(resetButton, &QPushButton::clicked, this, &TabCustomizationSheet::reset);
    connect(cancelButton, &QPushButton::clicked, this, &TabCustomizationSheet::cancel);
    connect(okButton, &QPushButton::clicked, this, &TabCustomizationSheet::closeSheet);
    m_label->setFocus();
}

QList<QAbstractButton*> TabCustomizationSheet::colorButtons() const
{
    QList<QAbstractButton*> buttons;
    for (const qint64 number : colorOrder())
        buttons << m_colors->button(static_cast<int>(number));
    return buttons;
}

void TabCustomizationSheet::showColor(qint64 color)
{
    // A stored number outside the palette shows as no colour.
    QAbstractButton* circle = m_colors->button(colorOrder().contains(color) ? static_cast<int>(color) : 0);
    circle->setChecked(true);
}

void TabCustomizationSheet::reset()
{
    m_bindings.setTitle(QString());
    m_bindings.setColor(0);
    m_label->clear();
    showColor(0);
}

void TabCustomizationSheet::cancel()
{
    m_bindings.setColor(m_oldColor);
    m_bindings.setTitle(m_oldTitle);
    closeSheet();
}

void TabCustomizationSheet::closeSheet()
{
    accept();
}

void TabCustomizationSheet::done(int result)
{
    QDialog::done(result);
    if (m_global && m_global->showTabCustomization())
        m_global->setShowTabCustomization(false);
}
