#pragma once

#include "model/search/Criterion.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;

// One criterion row of the metadata search panel: an attribute (one of the six common ones, or
// one picked from a group of further attributes), a condition offered for that attribute and the
// value editor of the condition. Edits its `Criterion` in place; interface thread only.
class SpotlightRow : public QWidget
{
    Q_OBJECT
public:
    explicit SpotlightRow(const Criterion& criterion, QWidget* parent = nullptr);

    const Criterion& criterion() const { return m_criterion; }
    void setCanRemove(bool canRemove);

    // The six attributes the picker offers first, in order.
    static const QList<std::pair<QString, QString>>& commonSearchAttributes();
    static bool isCommonAttribute(const QString& name);
    // The conditions offered for an attribute, in order; never empty.
    static QList<Condition> conditionsForAttribute(const QString& attribute);
    // The value a condition starts with: now for the date conditions, an empty text for the text
    // conditions and "is today", none for the rest.
    static std::optional<CriterionValue> defaultConditionValue(Condition condition);
    // The group words of the attribute picker ("file", "common", "image", "audio", "video") with
    // their entries, and a group's attributes sorted by label as (name, label).
    static const QList<std::pair<QString, QString>>& groupWords();
    static QList<std::pair<QString, QString>> groupItems(const QString& groupWord);

    // `sel1` when it is a common attribute, else `sel2`.
    QString attributeKey() const;
    const QString& sel1() const { return m_sel1; }
    const QString& sel2() const { return m_sel2; }
    const QString& typeBaseId() const { return m_typeBaseId; }
    const QString& typeSubtypeId() const { return m_typeSubtypeId; }
    const QString& typeCustomId() const { return m_typeCustomId; }

    // The pickers' reactions, as a choice in them runs them.
    void selectionChanged(const QString& sel1);
    void groupSelectionChanged(const QString& sel2);
    void conditionChanged(Condition condition);
    void kindBaseChanged(const QString& baseId);
    void kindSubtypeChanged(const QString& subtypeId);

    QComboBox* attributePicker() const { return m_attribute; }
    QComboBox* groupPicker() const { return m_group; }
    QComboBox* conditionPicker() const { return m_condition; }
    QLineEdit* textField() const { return m_text; }
    // The row leaves the focus where it is when it first shows (the user types elsewhere).
    void keepFocusAway() { m_appeared = true; }
    QComboBox* kindGroupMenu() const { return m_kindGroup; }
    QComboBox* kindTypeMenu() const { return m_kindType; }
    QLineEdit* kindCustomField() const { return m_kindCustom; }
    QLineEdit* numberField() const { return m_number; }
    QLineEdit* secondNumberField() const { return m_number2; }
    QDateEdit* dateField() const { return m_date; }
    QDateEdit* secondDateField() const { return m_date2; }
    QLineEdit* countField() const { return m_count; }
    QComboBox* unitPicker() const { return m_unit; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }

    static QString numberText(const std::optional<CriterionValue>& value);
    static QString countText(const std::optional<CriterionValue>& value);

signals:
    void criterionChanged();
    void addRequested();
    void removeRequested();
    // Return in a value field.
    void submitted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void propertyChanged(const QString& attribute);
    void syncKindValue();
    void loadKindSelection();
    void update();
    void fillKindMenus();
    void focusTextFieldOnce();

    Criterion m_criterion;
    QString m_sel1;
    QString m_sel2;
    QString m_typeBaseId;
    QString m_typeSubtypeId;
    QString m_typeCustomId;
    bool m_appeared = false;
    bool m_kindShown = false;
    bool m_textShown = false;

    QComboBox* m_attribute;
    QComboBox* m_group;
    QComboBox* m_condition;
    QLineEdit* m_text;
    QComboBox* m_kindGroup;
    QComboBox* m_kindType;
    QLineEdit* m_kindCustom;
    QLineEdit* m_number;
    QLabel* m_numberDash;
    QLineEdit* m_number2;
    QDateEdit* m_date;
    QLabel* m_dateDash;
    QDateEdit* m_date2;
    QLineEdit* m_count;
    QComboBox* m_unit;
    QToolButton* m_add;
    QToolButton* m_remove;
};
