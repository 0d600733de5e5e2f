/*
 * Edits the colour and label of a tab live: each change goes straight through the bindings, so OK
 * has nothing left to write. The constructor remembers the values it found, and cancel() writes
 * them back before closing. Every button except Reset closes the sheet, and done() then lowers the
 * window's flag.
 */
#include "sheets/TabCustomizationSheet.h"

#include "sheets/ColorPalettes.h"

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
        // These keys are not passed on, so they trigger neither the dialog's default button nor
        // its own Escape handling.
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

// The numbers are in display order, and each from 0 to 7 occurs once; showColor also uses the list
// to tell which stored numbers are valid.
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

    QList<int> order;
    for (const qint64 number : colorOrder())
        order.append(int(number));
    m_colors = new SmallColorPalette(order, 0, this);
    layout->addWidget(m_colors);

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
    // Shown before the signals are connected, so opening the sheet writes nothing back. A stored 9
    // appears as 0, yet m_oldColor keeps 9 for Cancel.
    showColor(m_oldColor);

    // textEdited reports only the user's typing, not setText or clear, which is why reset() writes
    // the title itself.
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) { m_bindings.setTitle(text); });
    connect(m_colors, &SmallColorPalette::colorIndexChanged, this,
        [this](int number) { m_bindings.setColor(number); });
    connect(resetButton, &QPushButton::clicked, this, &TabCustomizationSheet::reset);
    connect(cancelButton, &QPushButton::clicked, this, &TabCustomizationSheet::cancel);
    connect(okButton, &QPushButton::clicked, this, &TabCustomizationSheet::closeSheet);
    m_label->setFocus();
}

QList<QAbstractButton*> TabCustomizationSheet::colorButtons() const
{
    return m_colors->circles();
}

// The test is made on the full 64-bit value before narrowing; otherwise 4294967301 would typically
// turn into 5 and pass as a valid colour.
void TabCustomizationSheet::showColor(qint64 color)
{
    // A stored number outside the palette shows as no colour.
    m_colors->setColorIndex(colorOrder().contains(color) ? int(color) : 0);
}

// The remembered values stay untouched, so Cancel still brings back the old colour and title after
// a reset.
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
    // The flag is written only while it is still up, so a sheet closed because the flag fell does
    // not set it again.
    if (m_global && m_global->showTabCustomization())
        m_global->setShowTabCustomization(false);
}
