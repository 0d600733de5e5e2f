/*
 * Edits one search criterion, keeping m_criterion and the row's widgets in step. Edits in a value
 * field are written to m_criterion and announced with criterionChanged, without refilling that
 * field. A new attribute or condition passes through propertyChanged or conditionChanged, which
 * adjust the values to fit and end in update(), where the menus are refilled and the matching
 * value editor is shown. For kinds, the choice lives in three identifiers (base, subtype and
 * custom); syncKindValue turns them into the criterion's value and loadKindSelection does the
 * reverse.
 */
#include "views/search/SpotlightRow.h"

#include "model/search/CriteriaQuery.h"
#include "model/search/QueryDescription.h"

#include "model/info/KnownKinds.h"
#include "model/info/MetadataAttributes.h"
#include "model/info/VolumeInfo.h"
#include "platform/UniformType.h"

#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

const QString nameAttribute = QStringLiteral("kMDItemFSName");
const QString kindAttribute = QStringLiteral("kMDItemContentTypeTree");
// Marks the "Other..." entry in the subtype menu and in m_typeSubtypeId. It is no type identifier:
// syncKindValue puts the typed text in its place.
const QString customKind = QStringLiteral("__custom__");

// The group without a base holds the types listed under "Other". Null when the table has no such
// group.
const KnownTypeGroup* firstGroupWithoutBase()
{
    for (const KnownTypeGroup& group : knownTypeGroups()) {
        if (!group.base)
            return &group;
    }
    return nullptr;
}

QString firstBaseIdentifier()
{
    return knownBaseKinds().isEmpty() ? QString() : knownBaseKinds().first().identifier;
}

QString firstTypeWithoutBase()
{
    const KnownTypeGroup* group = firstGroupWithoutBase();
    return group && !group->subtypes.isEmpty() ? group->subtypes.first().identifier : QString();
}

// An empty identifier stands for "Other", as in the menu's item data. Null means that the base has
// no group of subtypes, and fillKindMenus then hides the second menu.
const KnownTypeGroup* selectedGroup(const QString& baseId)
{
    if (baseId.isEmpty())
        return firstGroupWithoutBase();
    for (const KnownTypeGroup& group : knownTypeGroups()) {
        if (group.base && group.base->identifier == baseId)
            return &group;
    }
    return nullptr;
}

// isBetweenDates is left out because it needs both pickers; callers test for it separately.
bool isSingleDateCondition(Condition condition)
{
    return condition == Condition::isBefore || condition == Condition::isAfter
        || condition == Condition::isOnDate || condition == Condition::isNotOnDate;
}

// isBetween is left out because it uses a second number; update() adds it where the editor is
// chosen.
bool isSingleNumberCondition(Condition condition)
{
    switch (condition) {
    case Condition::equals:
    case Condition::doesNotEqual:
    case Condition::isGreaterThan:
    case Condition::isLessThan:
    case Condition::isAtLeast:
    case Condition::isAtMost:
        return true;
    default:
        return false;
    }
}

// The index of the item standing for `data`; separators stand for nothing.
int indexOfData(const QComboBox* box, const QString& data)
{
    for (int i = 0; i < box->count(); ++i) {
        const QVariant item = box->itemData(i);
        // The validity test matters for empty data. In the kind menu a separator stands just
        // before "Other", whose data is an empty string; an invalid variant also reads as an empty
        // string, so without the test a search for "Other" would stop at the separator.
        if (item.isValid() && item.toString() == data)
            return i;
    }
    return -1;
}

QFont menuFont(const QWidget* widget)
{
    QFont font = widget->font();
    // One point smaller than the widget's font but not below 9: 13 becomes 12, and 9 stays 9.
    font.setPointSize(std::max(9, font.pointSize() - 1));
    return font;
}

// Text that is no number gives no value, so emptying or misspelling a number field clears the
// criterion's value instead of keeping the last good one.
std::optional<CriterionValue> parsedNumber(const QString& text)
{
    if (const std::optional<double> number = doubleFromString(text))
        return CriterionValue::number(*number);
    return std::nullopt;
}

// Makes the container of one value editor. The layout is handed back through the pointer, which
// the constructor reuses from one editor to the next, so an editor's fields must be added before
// the next call.
QWidget* editorBox(QWidget* parent, int left, int right, QHBoxLayout** layout)
{
    auto* box = new QWidget(parent);
    *layout = new QHBoxLayout(box);
    (*layout)->setContentsMargins(left, 0, right, 0);
    (*layout)->setSpacing(0);
    return box;
}

QDateEdit* datePicker(QWidget* parent)
{
    auto* picker = new QDateEdit(QDate::currentDate(), parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return picker;
}

} // namespace

const QList<std::pair<QString, QString>>& SpotlightRow::commonSearchAttributes()
{
    // The leading :: reaches the free function; without it this method would call itself.
    return ::commonSearchAttributes();
}

// Also tells the two meanings of m_sel1 apart: a common attribute is searched for directly,
// anything else is a group word that needs the second menu.
bool SpotlightRow::isCommonAttribute(const QString& name)
{
    for (const auto& [attribute, label] : commonSearchAttributes()) {
        if (attribute == name)
            return true;
    }
    return false;
}

// The order is that of the menu, and the first entry is what propertyChanged falls back to when
// the old condition is not offered: isString for kinds, isToday for dates, equals for numbers and
// contains for other text. A list must therefore not be empty.
QList<Condition> SpotlightRow::conditionsForAttribute(const QString& attribute)
{
    static const QList<Condition> kinds {Condition::isString, Condition::isNotString};
    static const QList<Condition> dates {Condition::isToday, Condition::isWithinLast, Condition::isAfter,
        Condition::isBefore, Condition::isOnDate, Condition::isNotOnDate, Condition::isBetweenDates};
    static const QList<Condition> numbers {Condition::equals, Condition::doesNotEqual,
        Condition::isGreaterThan, Condition::isLessThan, Condition::isAtLeast, Condition::isAtMost,
        Condition::isBetween};
    static const QList<Condition> texts {Condition::contains, Condition::doesNotContain,
        Condition::startsWith, Condition::endsWith, Condition::isString, Condition::isNotString};
    if (attribute == kindAttribute)
        return kinds;
    if (dateAttributeKeys().contains(attribute))
        return dates;
    if (numericAttributeKeys().contains(attribute))
        return numbers;
    return texts;
}

// The value a condition starts with, which also tells conditionChanged what type of value it
// takes. Number conditions and isWithinLast have none, so their fields start empty.
std::optional<CriterionValue> SpotlightRow::defaultConditionValue(Condition condition)
{
    if (isTextCondition(condition) || condition == Condition::isToday)
        return CriterionValue::string(QString());
    if (isSingleDateCondition(condition) || condition == Condition::isBetweenDates)
        return CriterionValue::date(QDateTime::currentDateTime());
    return std::nullopt;
}

// The first of each pair is the key that groupItems compares with and that m_sel1 stores; only the
// second is shown. A new group needs an entry here and a branch there.
const QList<std::pair<QString, QString>>& SpotlightRow::groupWords()
{
    static const QList<std::pair<QString, QString>> words {
        {QStringLiteral("file"), tr("Other file property")},
        {QStringLiteral("common"), tr("Other common property")},
        {QStringLiteral("image"), tr("Image property")},
        {QStringLiteral("audio"), tr("Audio property")},
        {QStringLiteral("video"), tr("Video property")},
    };
    return words;
}

QList<std::pair<QString, QString>> SpotlightRow::groupItems(const QString& groupWord)
{
    const AttributeLabelTable* table = nullptr;
    // Set for the groups whose tables overlap with the first menu, so that a common attribute is
    // not offered in both places.
    bool excludingCommonAttributes = false;
    if (groupWord == u"file") {
        table = &fileSystemAttributeLabels();
        excludingCommonAttributes = true;
    } else if (groupWord == u"common") {
        table = &commonAttributeLabels();
        excludingCommonAttributes = true;
    } else if (groupWord == u"image") {
        table = &imageAttributeLabels();
    } else if (groupWord == u"audio") {
        table = &audioAttributeLabels();
    } else if (groupWord == u"video") {
        table = &videoAttributeLabels();
    }
    QList<std::pair<QString, QString>> items;
    if (!table)
        return items;
    for (const MetadataAttributeLabel& row : table->rows()) {
        if (!excludingCommonAttributes || !isCommonAttribute(row.name))
            items.append({row.name, row.label});
    }
    QCollator collator;
    // Numeric mode sorts digits by their value, so a label ending in 2 comes before one ending in
    // 10. Labels that compare equal keep the table's order.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
        [&](const auto& a, const auto& b) { return collator.compare(a.second, b.second) < 0; });
    return items;
}

QString SpotlightRow::numberText(const std::optional<CriterionValue>& value)
{
    const double* number = value ? value->asNumber() : nullptr;
    if (!number)
        return {};
    // 5 is written as "5" and becomes "5.0" below; 2.5 stays as it is, and so does a text with an
    // exponent. Infinity and NaN get no suffix.
    QString text = QString::number(*number, 'g', QLocale::FloatingPointShortest);
    // The shortest text that reads back as the same number, always marked as one with a fraction.
    if (std::isfinite(*number) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString SpotlightRow::countText(const std::optional<CriterionValue>& value)
{
    const double* number = value ? value->asNumber() : nullptr;
    // Nothing sound to show for a count that no whole number holds.
    if (!number || !std::isfinite(*number) || std::abs(*number) >= 9.2e18)
        return {};
    return QString::number(qint64(std::trunc(*number)));
}

SpotlightRow::SpotlightRow(const Criterion& criterion, QWidget* parent)
    : QWidget(parent)
    , m_criterion(criterion)
    , m_sel1(nameAttribute)
    , m_sel2(nameAttribute)
    , m_typeBaseId(firstBaseIdentifier())
{
    // A criterion that does not start at the name (one read back) shows its own attribute.
    if (isCommonAttribute(m_criterion.property)) {
        m_sel1 = m_criterion.property;
    } else if (!m_criterion.property.isEmpty()) {
        // Looks for the group that lists the attribute. The first match in groupWords order wins,
        // and m_sel1 then holds the group's word while m_sel2 holds the attribute.
        for (const auto& [word, label] : groupWords()) {
            const auto items = groupItems(word);
            if (std::any_of(items.begin(), items.end(),
                    [&](const auto& item) { return item.first == m_criterion.property; })) {
                m_sel1 = word;
                m_sel2 = m_criterion.property;
                break;
            }
        }
    }

    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 15, 0);
    // Pop-up menus carry no bezel of their own here: a small gap keeps them apart.
    row->setSpacing(6);
    const QFont small = menuFont(this);

    // Holds two sorts of item data: attribute names above the separator and group words below it.
    // selectionChanged receives either one.
    m_attribute = new QComboBox(this);
    m_attribute->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_attribute->setFont(small);
    for (const auto& [name, label] : commonSearchAttributes())
        m_attribute->addItem(label, name);
    m_attribute->insertSeparator(m_attribute->count());
    for (const auto& [word, label] : groupWords())
        m_attribute->addItem(label, word);

    m_group = new QComboBox(this);
    m_group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_group->setFont(small);
    m_condition = new QComboBox(this);
    m_condition->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_condition->setFont(small);

    QHBoxLayout* box = nullptr;
    QWidget* textEditor = editorBox(this, 8, 8, &box);
    m_text = new QLineEdit(textEditor);
    m_text->setMinimumWidth(160);
    box->addWidget(m_text);

    QWidget* kindEditor = editorBox(this, 0, 0, &box);
    box->setSpacing(6);
    m_kindGroup = new QComboBox(kindEditor);
    m_kindGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kindGroup->setFont(small);
    for (const KnownType& base : knownBaseKinds())
        m_kindGroup->addItem(base.name, base.identifier);
    m_kindGroup->insertSeparator(m_kindGroup->count());
    // The empty data matches an empty m_typeBaseId, which stands for the types without a base.
    m_kindGroup->addItem(tr("Other"), QString());
    m_kindType = new QComboBox(kindEditor);
    m_kindType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kindType->setFont(small);
    m_kindCustom = new QLineEdit(kindEditor);
    m_kindCustom->setPlaceholderText(QStringLiteral("com.example.type"));
    m_kindCustom->setMinimumWidth(160);
    box->addWidget(m_kindGroup);
    box->addWidget(m_kindType);
    box->addSpacing(2);
    box->addWidget(m_kindCustom, 1);

    QWidget* numberEditor = editorBox(this, 8, 8, &box);
    m_number = new QLineEdit(numberEditor);
    m_number->setMinimumWidth(40);
    m_numberDash = new QLabel(QStringLiteral("–"), numberEditor);
    m_numberDash->setFont(small);
    m_numberDash->setContentsMargins(4, 0, 4, 0);
    m_number2 = new QLineEdit(numberEditor);
    m_number2->setMinimumWidth(40);
    box->addWidget(m_number, 1);
    box->addWidget(m_numberDash);
    box->addWidget(m_number2, 1);

    QWidget* dateEditor = editorBox(this, 0, 0, &box);
    m_date = datePicker(dateEditor);
    m_dateDash = new QLabel(QStringLiteral("–"), dateEditor);
    m_dateDash->setFont(small);
    m_dateDash->setContentsMargins(10, 0, 4, 0);
    m_date2 = datePicker(dateEditor);
    box->addWidget(m_date);
    box->addWidget(m_dateDash);
    box->addWidget(m_date2);

    // Editor for isWithinLast: the count is kept in the criterion's value and the unit in value2.
    QWidget* withinEditor = editorBox(this, 4, 0, &box);
    box->setSpacing(6);
    m_count = new QLineEdit(withinEditor);
    m_count->setFixedWidth(40);
    m_unit = new QComboBox(withinEditor);
    m_unit->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_unit->setFont(small);
    for (const DateUnit unit : allDateUnits())
        m_unit->addItem(title(unit), rawValue(unit));
    box->addWidget(m_count);
    box->addWidget(m_unit);

    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    // Without an icon in the theme the button would be blank, so it shows a sign instead.
    if (m_remove->icon().isNull())
        m_remove->setText(QStringLiteral("−"));
    m_remove->setToolTip(tr("Remove this criterion"));
    m_add = new QToolButton(this);
    m_add->setAutoRaise(true);
    m_add->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    if (m_add->icon().isNull())
        m_add->setText(QStringLiteral("+"));
    m_add->setToolTip(tr("Add a criterion"));

    // Only the text and number fields take the row's spare width.
    for (QWidget* fitted : {kindEditor, dateEditor, withinEditor})
        fitted->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(m_attribute);
    row->addWidget(m_group);
    row->addWidget(m_condition);
    row->addWidget(textEditor, 1);
    row->addWidget(kindEditor);
    row->addWidget(numberEditor, 1);
    row->addWidget(dateEditor);
    row->addWidget(withinEditor);
    row->addStretch(0);
    row->addWidget(m_remove);
    row->addWidget(m_add);

    // The menus are connected through activated, which only the user's choices send. update() can
    // therefore clear and refill them without running these handlers.
    connect(m_attribute, &QComboBox::activated, this,
        [this](int index) { selectionChanged(m_attribute->itemData(index).toString()); });
    connect(m_group, &QComboBox::activated, this,
        [this](int index) { groupSelectionChanged(m_group->itemData(index).toString()); });
    connect(m_condition, &QComboBox::activated, this, [this](int index) {
        const Condition chosen = Condition(m_condition->itemData(index).toInt());
        // Picking the condition already in force does nothing; conditionChanged would empty a
        // number that was typed.
        if (chosen != m_criterion.condition)
            conditionChanged(chosen);
    });
    connect(m_kindGroup, &QComboBox::activated, this,
        [this](int index) { kindBaseChanged(m_kindGroup->itemData(index).toString()); });
    connect(m_kindType, &QComboBox::activated, this,
        [this](int index) { kindSubtypeChanged(m_kindType->itemData(index).toString()); });
    // textEdited is not sent by setText, so fillKindMenus can write the field without coming back
    // here.
    connect(m_kindCustom, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_typeCustomId = text;
        syncKindValue();
    });
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_criterion.value = CriterionValue::string(text);
        emit criterionChanged();
    });
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_criterion.value = parsedNumber(text);
        emit criterionChanged();
    });
    // Shares the criterion's value with m_number. The two fields belong to different editors, and
    // update() shows at most one of these at a time.
    connect(m_count, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_criterion.value = parsedNumber(text);
        emit criterionChanged();
    });
    connect(m_number2, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_criterion.value2 = parsedNumber(text);
        emit criterionChanged();
    });
    const auto storeDate = [this](std::optional<CriterionValue>& slot, const QDate& date) {
        // The picker chooses a day; the time of day it had stays.
        QDateTime moment = slot && slot->asDate() ? *slot->asDate() : QDateTime::currentDateTime();
        moment.setDate(date);
        slot = CriterionValue::date(moment);
        emit criterionChanged();
    };
    // dateChanged is also sent when code sets the date, unlike the signals used for the other
    // fields; update() blocks it for that reason.
    connect(m_date, &QDateEdit::dateChanged, this,
        [this, storeDate](const QDate& date) { storeDate(m_criterion.value, date); });
    connect(m_date2, &QDateEdit::dateChanged, this,
        [this, storeDate](const QDate& date) { storeDate(m_criterion.value2, date); });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<DateUnit> unit = dateUnitFromRawValue(m_unit->itemData(index).toString()))
            m_criterion.value2 = CriterionValue::unit(*unit);
        emit criterionChanged();
    });
    for (QLineEdit* field : {m_text, m_kindCustom, m_number, m_number2, m_count})
        connect(field, &QLineEdit::returnPressed, this, &SpotlightRow::submitted);
    connect(m_add, &QToolButton::clicked, this, &SpotlightRow::addRequested);
    connect(m_remove, &QToolButton::clicked, this, &SpotlightRow::removeRequested);

    // Comes last because it touches every widget made above. For a kind criterion without a value
    // it also fills in a default and emits criterionChanged, which no owner can be connected to
    // yet.
    update();
}

void SpotlightRow::setCanRemove(bool canRemove)
{
    m_remove->setVisible(canRemove);
}

// The attribute in force: the first menu's when it names one, else the second menu's.
QString SpotlightRow::attributeKey() const
{
    return isCommonAttribute(m_sel1) ? m_sel1 : m_sel2;
}

void SpotlightRow::selectionChanged(const QString& sel1)
{
    m_sel1 = sel1;
    // Choosing a group keeps the last attribute picked in the second menu. On a new row, choosing
    // the image group leaves the property at the file name until an image attribute is picked.
    const QString property = isCommonAttribute(sel1) ? sel1 : m_sel2;
    m_criterion.property = property;
    propertyChanged(property);
}

void SpotlightRow::groupSelectionChanged(const QString& sel2)
{
    m_sel2 = sel2;
    m_criterion.property = sel2;
    propertyChanged(sel2);
}

void SpotlightRow::propertyChanged(const QString& attribute)
{
    const QList<Condition> offered = conditionsForAttribute(attribute);
    // A condition the new attribute also offers is kept together with its value. Going from the
    // name with contains to a date attribute, contains is not offered, so the row moves to isToday
    // with an empty text and no second value.
    const bool conditionChangesToo = !offered.contains(m_criterion.condition);
    if (conditionChangesToo) {
        m_criterion.condition = offered.first();
        m_criterion.value = defaultConditionValue(m_criterion.condition);
        m_criterion.value2.reset();
    }
    // Type identifiers contain a dot, so a text without one, such as "report" or the empty
    // default, was not chosen as a kind. It is replaced by the first base kind; this has to follow
    // the reset above, which may just have stored that empty text.
    if (attribute == kindAttribute && m_criterion.value && m_criterion.value->asString()
        && !m_criterion.value->asString()->contains(u'.')) {
        m_typeBaseId = firstBaseIdentifier();
        m_typeSubtypeId.clear();
        syncKindValue();
    }
    // conditionChanged refreshes the row and emits on its own. It keeps a kind set just above,
    // because both the default and that kind are strings.
    if (conditionChangesToo) {
        conditionChanged(m_criterion.condition);
        return;
    }
    update();
    emit criterionChanged();
}

void SpotlightRow::conditionChanged(Condition condition)
{
    m_criterion.condition = condition;
    const std::optional<CriterionValue> start = defaultConditionValue(condition);
    // A value survives when it has the type the new condition starts with: isBefore to isAfter
    // keeps the date, contains to endsWith keeps the text. Conditions without a default never
    // match, so switching between two number conditions empties both fields.
    const bool sameCase = start && m_criterion.value
        && ((start->asString() && m_criterion.value->asString())
            || (start->asDate() && m_criterion.value->asDate()));
    if (!sameCase) {
        m_criterion.value = start;
        m_criterion.value2.reset();
    }
    // The range needs a second date even when the first one was kept, as when coming from isAfter.
    if (condition == Condition::isBetweenDates && !(m_criterion.value2 && m_criterion.value2->asDate()))
        m_criterion.value2 = CriterionValue::date(QDateTime::currentDateTime());
    update();
    emit criterionChanged();
}

void SpotlightRow::kindBaseChanged(const QString& baseId)
{
    m_typeBaseId = baseId;
    // A base starts at "Any", which is the empty subtype. "Other" has no such entry, so its first
    // type is selected.
    if (!baseId.isEmpty()) {
        m_typeSubtypeId.clear();
        m_typeCustomId.clear();
    } else {
        m_typeSubtypeId = firstTypeWithoutBase();
    }
    syncKindValue();
}

void SpotlightRow::kindSubtypeChanged(const QString& subtypeId)
{
    m_typeSubtypeId = subtypeId;
    syncKindValue();
    // "Other..." asks for an identifier to be typed.
    if (subtypeId == customKind)
        m_kindCustom->setFocus(Qt::OtherFocusReason);
}

// Derives the criterion's value from the three identifiers, the most specific first: typed text,
// subtype, base, then the first type without a base. Whoever changes one of them calls this to
// store, show and announce the result.
void SpotlightRow::syncKindValue()
{
    QString identifier;
    if (m_typeSubtypeId == customKind)
        identifier = m_typeCustomId;
    else if (!m_typeSubtypeId.isEmpty())
        identifier = m_typeSubtypeId;
    else if (!m_typeBaseId.isEmpty())
        identifier = m_typeBaseId;
    else
        identifier = firstTypeWithoutBase();
    m_criterion.value = CriterionValue::string(identifier);
    fillKindMenus();
    emit criterionChanged();
}

// Finds the menu entries for the identifier in the criterion. The order of the lookups decides
// where an identifier listed more than once appears: base kinds first, then subtypes of a base,
// then the types without one.
void SpotlightRow::loadKindSelection()
{
    const QString* text = m_criterion.value ? m_criterion.value->asString() : nullptr;
    if (!text || text->isEmpty()) {
        m_typeBaseId = firstBaseIdentifier();
        m_typeSubtypeId.clear();
        // Nothing is chosen yet, so the first base kind becomes the value. The criterion itself
        // changes here, and criterionChanged is emitted while the row is being refreshed.
        syncKindValue();
        return;
    }
    const QString& identifier = *text;
    for (const KnownType& base : knownBaseKinds()) {
        if (base.identifier == identifier) {
            m_typeBaseId = identifier;
            m_typeSubtypeId.clear();
            return;
        }
    }
    for (const KnownTypeGroup& group : knownTypeGroups()) {
        if (!group.base)
            continue;
        for (const KnownType& type : group.subtypes) {
            if (type.identifier == identifier) {
                m_typeBaseId = group.base->identifier;
                m_typeSubtypeId = identifier;
                return;
            }
        }
    }
    if (const KnownTypeGroup* other = firstGroupWithoutBase()) {
        for (const KnownType& type : other->subtypes) {
            if (type.identifier == identifier) {
                m_typeBaseId.clear();
                m_typeSubtypeId = identifier;
                return;
            }
        }
    }
    // An identifier in none of the tables is shown as typed text. The base must be empty for this,
    // because only the group without a base offers "Other...".
    m_typeBaseId.clear();
    m_typeSubtypeId = customKind;
    m_typeCustomId = identifier;
}

void SpotlightRow::fillKindMenus()
{
    m_kindGroup->setCurrentIndex(indexOfData(m_kindGroup, m_typeBaseId));
    const KnownTypeGroup* group = selectedGroup(m_typeBaseId);
    m_kindType->clear();
    if (group && !group->subtypes.isEmpty()) {
        // Sorts a copy, so the shared table keeps its own order, on which firstTypeWithoutBase
        // depends.
        QList<KnownType> types = group->subtypes;
        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(types.begin(), types.end(),
            [&](const KnownType& a, const KnownType& b) { return collator.compare(a.name, b.name) < 0; });
        // "Any" means the base kind itself, so it is offered only where there is one.
        if (group->base) {
            m_kindType->addItem(tr("Any"), QString());
            m_kindType->insertSeparator(m_kindType->count());
        }
        for (const KnownType& type : types)
            m_kindType->addItem(type.name, type.identifier);
        if (!group->base) {
            m_kindType->insertSeparator(m_kindType->count());
            m_kindType->addItem(tr("Other..."), customKind);
        }
        m_kindType->setCurrentIndex(indexOfData(m_kindType, m_typeSubtypeId));
    }
    m_kindType->setVisible(group && !group->subtypes.isEmpty());
    m_kindCustom->setVisible(m_typeSubtypeId == customKind);
    // Writing the same text again would move the cursor to the end while the user types in the
    // middle, since each keystroke leads here through syncKindValue.
    if (m_kindCustom->text() != m_typeCustomId)
        m_kindCustom->setText(m_typeCustomId);
}

// Brings the widgets in line with the selection and the criterion. It hides QWidget::update(), so
// a call in this class refreshes the row's contents and does not merely ask for a repaint.
void SpotlightRow::update()
{
    m_attribute->setCurrentIndex(indexOfData(m_attribute, m_sel1));
    const bool grouped = !isCommonAttribute(m_sel1);
    m_group->setVisible(grouped);
    if (grouped) {
        m_group->clear();
        for (const auto& [name, label] : groupItems(m_sel1))
            m_group->addItem(label, name);
        // The last attribute picked in another group is no item of this one: nothing is marked.
        m_group->setCurrentIndex(indexOfData(m_group, m_sel2));
    }
    // The offered conditions depend on the attribute, so the menu is rebuilt before the current
    // one is looked up by its number.
    m_condition->clear();
    for (const Condition condition : conditionsForAttribute(attributeKey()))
        m_condition->addItem(title(condition), int(condition));
    m_condition->setCurrentIndex(m_condition->findData(int(m_criterion.condition)));

    const Condition condition = m_criterion.condition;
    // Kinds use text conditions too, so the attribute decides between the menus and the plain
    // field; the two are never shown together.
    const bool kindEditor = isTextCondition(condition) && attributeKey() == kindAttribute;
    const bool textEditor = isTextCondition(condition) && !kindEditor;
    const bool numberEditor = isSingleNumberCondition(condition) || condition == Condition::isBetween;
    const bool dateEditor = isSingleDateCondition(condition) || condition == Condition::isBetweenDates;
    const bool withinEditor = condition == Condition::isWithinLast;

    if (textEditor) {
        const QString* text = m_criterion.value ? m_criterion.value->asString() : nullptr;
        // A type identifier left by the kind editor is no name to search for.
        if (!m_textShown && text && !text->isEmpty() && UniformType::fromIdentifier(*text)) {
            m_criterion.value = CriterionValue::string(QString());
            text = m_criterion.value->asString();
        }
        m_text->setText(text ? *text : QString());
    }
    if (kindEditor) {
        // Loaded only when the editor comes into view; after that the three identifiers lead. With
        // "Other..." chosen and nothing typed yet, the value is empty, and loading again on a
        // change from isString to isNotString would throw the choice back to the first base kind.
        if (!m_kindShown)
            loadKindSelection();
        fillKindMenus();
    }
    // Remembered for the next call, and set only after the tests above have used the previous
    // state.
    m_kindShown = kindEditor;
    m_textShown = textEditor;
    if (numberEditor) {
        m_number->setText(numberText(m_criterion.value));
        m_number2->setText(numberText(m_criterion.value2));
    }
    m_number2->setVisible(condition == Condition::isBetween);
    m_numberDash->setVisible(condition == Condition::isBetween);
    if (dateEditor) {
        // setDate would otherwise run storeDate, which writes the shown day into the criterion and
        // emits criterionChanged. A missing date is shown as today, and that day would be stored
        // although nobody picked it.
        const QSignalBlocker block1(m_date);
        const QSignalBlocker block2(m_date2);
        const auto dateOf = [](const std::optional<CriterionValue>& value) {
            return value && value->asDate() ? value->asDate()->date() : QDate::currentDate();
        };
        m_date->setDate(dateOf(m_criterion.value));
        m_date2->setDate(dateOf(m_criterion.value2));
    }
    m_date2->setVisible(condition == Condition::isBetweenDates);
    m_dateDash->setVisible(condition == Condition::isBetweenDates);
    if (withinEditor) {
        m_count->setText(countText(m_criterion.value));
        const DateUnit* unit = m_criterion.value2 ? m_criterion.value2->asUnit() : nullptr;
        // Days are shown when value2 holds no unit.
        m_unit->setCurrentIndex(m_unit->findData(rawValue(unit ? *unit : DateUnit::days)));
    }

    // The members point to the fields, so each editor's container is reached through the parent.
    // Conditions that need no value, such as isToday, leave the containers for numbers, dates and
    // counts hidden.
    m_text->parentWidget()->setVisible(textEditor);
    m_kindGroup->parentWidget()->setVisible(kindEditor);
    m_number->parentWidget()->setVisible(numberEditor);
    m_date->parentWidget()->setVisible(dateEditor);
    m_count->parentWidget()->setVisible(withinEditor);
    // The text field may come into view only now, after a change of attribute or condition, and
    // not when the row was first shown.
    focusTextFieldOnce();
}

void SpotlightRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusTextFieldOnce();
}

// Puts the cursor in the text field when the row first appears with one. It does nothing while the
// row is hidden or another editor is in use, so it can be called after any refresh.
void SpotlightRow::focusTextFieldOnce()
{
    if (m_appeared || !isVisible() || !m_text->isVisibleTo(window()))
        return;
    m_text->setFocus(Qt::OtherFocusReason);
    // The flag is set on the next turn of the event loop, so further refreshes during the current
    // turn can still set the focus again. With the row as context, the call is dropped if the row
    // is deleted first.
    QTimer::singleShot(0, this, [this] { m_appeared = true; });
}
