#pragma once

#include "search/Criterion.h"

#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// One criterion row of the metadata search panel: an attribute, a condition of the attribute's
// kind and the value editors that condition needs. Edits its `Criterion` in place.
class SpotlightRow : public QWidget
{
    Q_OBJECT
public:
    enum class AttributeKind { text, kind, number, date };

    explicit SpotlightRow(const Criterion& criterion, QWidget* parent = nullptr);

    const Criterion& criterion() const { return m_criterion; }
    void setCanRemove(bool canRemove);

    // The common search attributes the picker offers, in order.
    static const QList<std::pair<QString, QString>>& commonSearchAttributes();
    static AttributeKind kindOf(const QString& attribute);
    // The conditions a row offers for an attribute of that kind, in order.
    static QList<Condition> conditionsFor(AttributeKind kind);

    QComboBox* attributePicker() const { return m_attribute; }
    QComboBox* conditionPicker() const { return m_condition; }
    QLineEdit* textField() const { return m_text; }
    QComboBox* kindPicker() const { return m_kind; }
    QLineEdit* numberField() const { return m_number; }
    QLineEdit* secondNumberField() const { return m_number2; }
    QDateTimeEdit* dateField() const { return m_date; }
    QDateTimeEdit* secondDateField() const { return m_date2; }
    QComboBox* unitPicker() const { return m_unit; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void criterionChanged();
    void addRequested();
    void removeRequested();
    // Return in a value field.
    void submitted();

private:
    void attributeChosen();
    void conditionChosen();
    void readEditors();
    void showEditors();

    Criterion m_criterion;
    QComboBox* m_attribute;
    QComboBox* m_condition;
    QLineEdit* m_text;
    QComboBox* m_kind;
    QLineEdit* m_number;
    QLineEdit* m_number2;
    QDateTimeEdit* m_date;
    QDateTimeEdit* m_date2;
    QComboBox* m_unit;
    QWidget* m_and;
    QToolButton* m_add;
    QToolButton* m_remove;
};
