/*
 * Edits one search criterion through a row of widgets, of which only those that suit the chosen
 * attribute and condition are visible. The attribute determines a kind, the kind determines the
 * conditions on offer, and kind and condition together determine the editors. Choosing an
 * attribute or a condition updates m_criterion, then the visibility, then the values; a change in
 * an editor only reads the values again. That reading rebuilds both values from the widgets and
 * ends in criterionChanged().
 */
#include "search/widgets/SpotlightRow.h"

#include "search/QueryDescription.h"

#include "info/KnownKinds.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

const QList<std::pair<QString, QString>>& SpotlightRow::commonSearchAttributes()
{
    // The leading :: selects the free function; without it this method would call itself without
    // end.
    return ::commonSearchAttributes();
}

SpotlightRow::AttributeKind SpotlightRow::kindOf(const QString& attribute)
{
    if (attribute == u"kMDItemContentTypeTree")
        return AttributeKind::kind;
    if (attribute == u"kMDItemFSSize")
        return AttributeKind::number;
    if (attribute == u"kMDItemFSCreationDate" || attribute == u"kMDItemFSContentChangeDate")
        return AttributeKind::date;
    // An attribute not named above, an unknown one included, is edited as text.
    return AttributeKind::text;
}

// The first entry of each list matters, because attributeChosen() selects it when the kind
// changes. A row switched to a date therefore starts with isToday, which needs no value editor.
QList<Condition> SpotlightRow::conditionsFor(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::text:
        return {Condition::contains, Condition::doesNotContain, Condition::startsWith, Condition::endsWith,
            Condition::isString, Condition::isNotString};
    case AttributeKind::kind:
        return {Condition::isString, Condition::isNotString};
    case AttributeKind::number:
        return {Condition::equals, Condition::doesNotEqual, Condition::isGreaterThan, Condition::isLessThan,
            Condition::isAtLeast, Condition::isAtMost, Condition::isBetween};
    case AttributeKind::date:
        return {Condition::isToday, Condition::isWithinLast, Condition::isBefore, Condition::isAfter,
            Condition::isOnDate, Condition::isNotOnDate, Condition::isBetweenDates};
    }
    // Only a value outside the enum gets here.
    return {};
}

SpotlightRow::SpotlightRow(const Criterion& criterion, QWidget* parent)
    : QWidget(parent)
    , m_criterion(criterion)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 2, 15, 2);
    row->setSpacing(8);
    m_attribute = new QComboBox(this);
    // The label is what the user sees; the attribute's name goes along as item data, which is what
    // findData() and attributeChosen() work with.
    for (const auto& [name, label] : commonSearchAttributes())
        m_attribute->addItem(label, name);
    m_condition = new QComboBox(this);
    m_text = new QLineEdit(this);
    m_text->setMinimumWidth(180);
    m_kind = new QComboBox(this);
    for (const KnownType& kind : knownBaseKinds())
        m_kind->addItem(kind.name, kind.identifier);
    // Numbers as the C locale writes them, without units.
    auto* numbers = new QDoubleValidator(this);
    // Has to agree with the locale readEditors() parses with. Under a locale with a decimal comma
    // the field would accept "1,5", which the C locale does not read as a number.
    numbers->setLocale(QLocale::c());
    m_number = new QLineEdit(this);
    m_number->setValidator(numbers);
    m_number->setMaximumWidth(110);
    m_number2 = new QLineEdit(this);
    m_number2->setValidator(numbers);
    m_number2->setMaximumWidth(110);
    m_date = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_date->setCalendarPopup(true);
    m_date2 = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_date2->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_date2->setCalendarPopup(true);
    m_unit = new QComboBox(this);
    // The raw value is kept as item data, for readEditors() to turn back into a unit.
    for (const DateUnit unit : allDateUnits())
        m_unit->addItem(title(unit), rawValue(unit));
    m_and = new QLabel(tr("and"), this);
    m_add = new QToolButton(this);
    m_add->setText(QStringLiteral("+"));
    m_add->setToolTip(tr("Add a criterion"));
    m_remove = new QToolButton(this);
    m_remove->setText(QStringLiteral("−"));
    m_remove->setToolTip(tr("Remove this criterion"));
    row->addWidget(m_attribute);
    row->addWidget(m_condition);
    row->addWidget(m_text, 1);
    row->addWidget(m_kind);
    row->addWidget(m_number);
    row->addWidget(m_date);
    row->addWidget(m_and);
    row->addWidget(m_number2);
    row->addWidget(m_date2);
    row->addWidget(m_unit);
    row->addStretch(0);
    row->addWidget(m_remove);
    row->addWidget(m_add);

    // findData() answers -1 for an attribute the picker does not offer; the picker then shows its
    // first entry, while m_criterion keeps its property until the user chooses.
    m_attribute->setCurrentIndex(std::max(0, m_attribute->findData(m_criterion.property)));
    const QList<Condition> conditions = conditionsFor(kindOf(m_criterion.property));
    for (const Condition condition : conditions)
        m_condition->addItem(title(condition), int(condition));
    m_condition->setCurrentIndex(std::max(0, m_condition->findData(int(m_criterion.condition))));
    if (m_criterion.value && m_criterion.value->asString())
        m_text->setText(*m_criterion.value->asString());
    showEditors();

    // Connected last, so filling the widgets above emits nothing. activated() and textEdited()
    // report only what the user does, which lets attributeChosen() clear and refill the widgets
    // without setting off these slots again.
    connect(m_attribute, &QComboBox::activated, this, &SpotlightRow::attributeChosen);
    connect(m_condition, &QComboBox::activated, this, &SpotlightRow::conditionChosen);
    for (QLineEdit* field : {m_text, m_number, m_number2}) {
        connect(field, &QLineEdit::textEdited, this, &SpotlightRow::readEditors);
        // A field with a validator sends this only when its text is acceptable, so Return in an
        // empty number field submits nothing.
        connect(field, &QLineEdit::returnPressed, this, &SpotlightRow::submitted);
    }
    connect(m_kind, &QComboBox::activated, this, &SpotlightRow::readEditors);
    connect(m_unit, &QComboBox::activated, this, &SpotlightRow::readEditors);
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, &SpotlightRow::readEditors);
    connect(m_date2, &QDateTimeEdit::dateTimeChanged, this, &SpotlightRow::readEditors);
    // The row only asks; adding and removing rows is left to whoever listens.
    connect(m_add, &QToolButton::clicked, this, &SpotlightRow::addRequested);
    connect(m_remove, &QToolButton::clicked, this, &SpotlightRow::removeRequested);
}

void SpotlightRow::setCanRemove(bool canRemove)
{
    m_remove->setEnabled(canRemove);
}

void SpotlightRow::attributeChosen()
{
    const QString attribute = m_attribute->currentData().toString();
    // Taken before the property is overwritten, as the comparison below needs the old kind.
    const AttributeKind before = kindOf(m_criterion.property);
    m_criterion.property = attribute;
    // Within one kind the condition and the values stay: isBefore and its date carry over when the
    // user goes from the creation date to the change date.
    if (kindOf(attribute) != before) {
        // Another kind of attribute starts from its first condition and empty values.
        m_condition->clear();
        for (const Condition condition : conditionsFor(kindOf(attribute)))
            m_condition->addItem(title(condition), int(condition));
        m_condition->setCurrentIndex(0);
        // Read back from the picker, so that the criterion and the picker agree on the new
        // condition.
        m_criterion.condition = Condition(m_condition->currentData().toInt());
        m_text->clear();
        m_number->clear();
        m_number2->clear();
    }
    showEditors();
    // Also needed after a change within one kind, since this call is what emits
    // criterionChanged().
    readEditors();
}

void SpotlightRow::conditionChosen()
{
    // Stored first, because both calls below go by m_criterion and not by the picker.
    m_criterion.condition = Condition(m_condition->currentData().toInt());
    showEditors();
    readEditors();
}

void SpotlightRow::showEditors()
{
    const AttributeKind kind = kindOf(m_criterion.property);
    const Condition condition = m_criterion.condition;
    const bool between = condition == Condition::isBetween || condition == Condition::isBetweenDates;
    const bool withinLast = condition == Condition::isWithinLast;
    // Two date conditions do without a date: isToday needs no value, and isWithinLast takes a
    // number and a unit.
    const bool dateValue = kind == AttributeKind::date && !withinLast && condition != Condition::isToday;
    m_text->setVisible(kind == AttributeKind::text);
    m_kind->setVisible(kind == AttributeKind::kind);
    // One field serves two purposes: the value of a number attribute and the count of
    // isWithinLast.
    m_number->setVisible(kind == AttributeKind::number || withinLast);
    m_number2->setVisible(kind == AttributeKind::number && between);
    m_date->setVisible(dateValue);
    m_date2->setVisible(dateValue && between);
    // conditionsFor() offers a between condition for numbers and dates only, so the condition
    // alone is enough here.
    m_and->setVisible(between);
    m_unit->setVisible(withinLast);
}

void SpotlightRow::readEditors()
{
    const AttributeKind kind = kindOf(m_criterion.property);
    const Condition condition = m_criterion.condition;
    // Both values are emptied first, so nothing is left over from a condition that needed more:
    // going from isBetween to isAtLeast drops value2.
    m_criterion.value.reset();
    m_criterion.value2.reset();
    const auto number = [](QLineEdit* field) -> std::optional<CriterionValue> {
        bool ok = false;
        // An empty field or a half-typed "-" gives no value at all rather than 0.
        const double value = QLocale::c().toDouble(field->text().trimmed(), &ok);
        return ok ? std::optional(CriterionValue::number(value)) : std::nullopt;
    };
    switch (kind) {
    case AttributeKind::text:
        // Text counts as a value even when it is empty, unlike an empty number field.
        m_criterion.value = CriterionValue::string(m_text->text());
        break;
    case AttributeKind::kind:
        m_criterion.value = CriterionValue::string(m_kind->currentData().toString());
        break;
    case AttributeKind::number:
        m_criterion.value = number(m_number);
        if (condition == Condition::isBetween)
            m_criterion.value2 = number(m_number2);
        break;
    case AttributeKind::date:
        // isToday takes neither branch and leaves both values empty.
        if (condition == Condition::isWithinLast) {
            // Here value is the count and value2 its unit, not an upper limit as in the between
            // conditions.
            m_criterion.value = number(m_number);
            if (const std::optional<DateUnit> unit = dateUnitFromRawValue(m_unit->currentData().toString()))
                m_criterion.value2 = CriterionValue::unit(*unit);
        } else if (condition != Condition::isToday) {
            m_criterion.value = CriterionValue::date(m_date->dateTime());
            if (condition == Condition::isBetweenDates)
                m_criterion.value2 = CriterionValue::date(m_date2->dateTime());
        }
        break;
    }
    emit criterionChanged();
}
