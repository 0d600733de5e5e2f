#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class SmallColorPalette;
class QLineEdit;
class States;

// The sheet that gives a tab a label and a colour of its own. It edits the tab's stored title and
// colour in place, so the tab shows each change at once; Cancel puts back what it found when it
// opened, Reset clears both and stays open. Closing writes false into the window's
// `showTabCustomization`. Main thread.
class TabCustomizationSheet : public QDialog
{
    Q_OBJECT

public:
    // Reads and writes of the tab's stored title and colour.
    struct Bindings
    {
        std::function<QString()> title;
        std::function<void(const QString&)> setTitle;
        std::function<qint64()> color;
        std::function<void(qint64)> setColor;
    };

    TabCustomizationSheet(States* global, Bindings bindings, QWidget* parent);

    QLineEdit* labelField() const { return m_label; }
    // The colour circles in their order (none, red, orange, yellow, green, blue, purple, grey).
    QList<QAbstractButton*> colorButtons() const;

    // The colour numbers in the order the circles show them.
    static const QList<qint64>& colorOrder();

    void reset();
    void cancel();
    void closeSheet();

protected:
    void done(int result) override;

private:
    void showColor(qint64 color);

    QPointer<States> m_global;
    Bindings m_bindings;
    QLineEdit* m_label;
    SmallColorPalette* m_colors;
    QString m_oldTitle;
    qint64 m_oldColor = 0;
};
