/*
 * Tests one row of the metadata search: its attribute, condition and value editors, and the
 * Criterion that they read and write. Choosing an attribute decides which conditions are offered
 * and which editor is shown, and whatever still fits the new attribute is kept. The tests act on
 * the widgets through choose() and type(), then check the criterion and sometimes the query text
 * made from it by criterionQuery(). Most rows are not shown on screen, so visibility is checked
 * with isHidden() or isVisibleTo(). The focus test is the one that needs a real, active window.
 */
#include "views/search/SpotlightRow.h"

#include "model/search/CriteriaQuery.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

QStringList itemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        // Entries without data, such as separators, are left out, so the result holds just what
        // can be chosen.
        if (box->itemData(i).isValid())
            texts << box->itemText(i);
    }
    return texts;
}

QString valueText(const SpotlightRow& row)
{
    const std::optional<CriterionValue>& value = row.criterion().value;
    return value && value->asString() ? *value->asString() : QStringLiteral("<none>");
}

// Picks an item as a click in the menu does.
void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    // A failed assertion leaves this helper but not the calling test, which goes on with the old
    // choice. The message names the text that was not found.
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// setText() does not emit textEdited(), the signal of a user's typing, so it is emitted here.
void type(QLineEdit* field, const QString& text)
{
    field->setText(text);
    emit field->textEdited(text);
}

TEST(SpotlightRow, eachAttributeOffersTheConditionsOfItsClass)
{
    using C = Condition;
    const QList<C> texts {
        C::contains, C::doesNotContain, C::startsWith, C::endsWith, C::isString, C::isNotString};
    const QList<C> numbers {
        C::equals, C::doesNotEqual, C::isGreaterThan, C::isLessThan, C::isAtLeast, C::isAtMost, C::isBetween};
    const QList<C> dates {
        C::isToday, C::isWithinLast, C::isAfter, C::isBefore, C::isOnDate, C::isNotOnDate, C::isBetweenDates};
    // The comparison includes the order of the conditions, which is their order in the menu. An
    // attribute the program does not know, such as "kMDItemNoSuchThing", is treated as text, and
    // the content type is limited to "is" and "is not".
    const struct
    {
        const char* attribute;
        QList<C> conditions;
    } cases[] = {
        {"kMDItemFSName", texts},
        {"kMDItemTextContent", texts},
        {"kMDItemAuthors", texts},
        {"kMDItemNoSuchThing", texts},
        {"kMDItemContentTypeTree", {C::isString, C::isNotString}},
        {"kMDItemFSSize", numbers},
        {"kMDItemPixelWidth", numbers},
        {"kMDItemFSOwnerUserID", numbers},
        {"kMDItemFSCreationDate", dates},
        {"kMDItemDueDate", dates},
        {"kMDItemRecordingDate", dates},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpotlightRow::conditionsForAttribute(QString::fromLatin1(c.attribute)), c.conditions)
            << c.attribute;
}

TEST(SpotlightRow, aNewRowShowsTheNameWithTheTextConditions)
{
    SpotlightRow row(Criterion::makeDefault());
    EXPECT_EQ(row.attributePicker()->currentText(), QStringLiteral("Name"));
    EXPECT_TRUE(row.groupPicker()->isHidden());
    EXPECT_EQ(itemTexts(row.conditionPicker()),
        (QStringList {"contains", "does not contain", "starts with", "ends with", "is", "is not"}));
    EXPECT_FALSE(row.textField()->isHidden());
    EXPECT_EQ(row.textField()->text(), QString());
    EXPECT_EQ(itemTexts(row.attributePicker()),
        (QStringList {"Name", "Text content", "Kind", "File size", "Creation date", "Modification date",
            "Other file property", "Other common property", "Image property", "Audio property",
            "Video property"}));
    row.setCanRemove(false);
    EXPECT_TRUE(row.removeButton()->isHidden());
    row.setCanRemove(true);
    EXPECT_FALSE(row.removeButton()->isHidden());
}

TEST(SpotlightRow, aGroupOffersItsAttributesByLabelAndPickingOneSetsTheProperty)
{
    SpotlightRow row(Criterion::makeDefault());
    choose(row.attributePicker(), QStringLiteral("Other file property"));
    // Choosing a group opens the second picker but leaves the criterion alone. The property
    // changes once an item of the group is picked.
    EXPECT_EQ(row.criterion().property, QStringLiteral("kMDItemFSName"));
    EXPECT_FALSE(row.groupPicker()->isHidden());
    EXPECT_EQ(row.groupPicker()->currentIndex(), -1) << "the name is none of the group's items";
    EXPECT_EQ(itemTexts(row.groupPicker()),
        (QStringList {"Finder label", "Item count inside a folder", "Owner group ID", "Owner user ID"}));

    choose(row.groupPicker(), QStringLiteral("Owner user ID"));
    EXPECT_EQ(row.criterion().property, QStringLiteral("kMDItemFSOwnerUserID"));
    // The name's "contains" is not offered for a number, so the condition falls back to "equals",
    // the first in the list, and both values are cleared.
    EXPECT_EQ(row.criterion().condition, Condition::equals);
    EXPECT_FALSE(row.criterion().value);
    EXPECT_FALSE(row.criterion().value2);
    EXPECT_FALSE(row.numberField()->isHidden());

    // Another group keeps the attribute until one of its own is picked.
    choose(row.attributePicker(), QStringLiteral("Image property"));
    EXPECT_EQ(row.criterion().property, QStringLiteral("kMDItemFSOwnerUserID"));
    EXPECT_EQ(row.groupPicker()->currentIndex(), -1);
    EXPECT_EQ(row.groupPicker()->count(), 12);
    choose(row.groupPicker(), QStringLiteral("Layer names"));
    EXPECT_EQ(row.criterion().property, QStringLiteral("kMDItemLayerNames"));
    EXPECT_EQ(row.criterion().condition, Condition::contains);
    type(row.textField(), QStringLiteral("Background"));
    // Layer names are text, so the row goes back to "contains" and the typed word gets a star on
    // both sides in the query.
    EXPECT_EQ(criterionQuery(row.criterion()), QStringLiteral("kMDItemLayerNames == '*Background*'cd"));

    const auto common = SpotlightRow::groupItems(QStringLiteral("common"));
    EXPECT_EQ(common.size(), 49);
    // The text content has its own entry in the attribute picker, so the common group must not
    // offer it a second time.
    EXPECT_TRUE(std::none_of(
        common.begin(), common.end(), [](const auto& item) { return item.first == u"kMDItemTextContent"; }));
    EXPECT_EQ(SpotlightRow::groupItems(QStringLiteral("audio")).size(), 19);
    EXPECT_EQ(SpotlightRow::groupItems(QStringLiteral("video")).size(), 13);
    EXPECT_EQ(SpotlightRow::groupItems(QStringLiteral("video")).first().first, u"kMDItemAudioBitRate");
}

TEST(SpotlightRow, changingTheAttributeKeepsWhatTheNewOneStillOffers)
{
    SpotlightRow row(Criterion::makeDefault(QStringLiteral("report")));
    choose(row.attributePicker(), QStringLiteral("Text content"));
    // Name and text content offer the same conditions, so both the condition and the typed word
    // survive the change.
    EXPECT_EQ(row.criterion().condition, Condition::contains);
    EXPECT_EQ(valueText(row), QStringLiteral("report"));

    choose(row.attributePicker(), QStringLiteral("Creation date"));
    EXPECT_EQ(row.criterion().condition, Condition::isToday);
    EXPECT_EQ(valueText(row), QString()) << "the typed text is dropped";
    EXPECT_FALSE(row.textField()->isVisibleTo(&row));
    // The date field sits in a container, and it is the container that is hidden when the
    // condition needs no date.
    EXPECT_TRUE(row.dateField()->parentWidget()->isHidden());

    choose(row.conditionPicker(), QStringLiteral("is before"));
    ASSERT_TRUE(row.criterion().value && row.criterion().value->asDate());
    // The date is kept to compare with below: it must survive a change to another date attribute
    // and the changes to "is after" and "is between".
    const QDateTime before = *row.criterion().value->asDate();
    choose(row.attributePicker(), QStringLiteral("Modification date"));
    EXPECT_EQ(row.criterion().condition, Condition::isBefore);
    EXPECT_EQ(*row.criterion().value->asDate(), before);

    choose(row.conditionPicker(), QStringLiteral("is after"));
    EXPECT_EQ(*row.criterion().value->asDate(), before);
    choose(row.conditionPicker(), QStringLiteral("is between"));
    EXPECT_EQ(*row.criterion().value->asDate(), before);
    // A range needs a second date, so the row supplies one as soon as "is between" is chosen,
    // without anything being typed.
    ASSERT_TRUE(row.criterion().value2 && row.criterion().value2->asDate());
    EXPECT_FALSE(row.secondDateField()->isHidden());

    choose(row.attributePicker(), QStringLiteral("File size"));
    EXPECT_EQ(row.criterion().condition, Condition::equals);
    EXPECT_FALSE(row.criterion().value);
    EXPECT_FALSE(row.criterion().value2);
    type(row.numberField(), QStringLiteral("12"));
    choose(row.conditionPicker(), QStringLiteral("is greater than"));
    // Unlike the dates above, a number is not carried over: the typed 12 is gone after the change
    // from "equals" to "is greater than".
    EXPECT_FALSE(row.criterion().value) << "a numeric condition starts empty";
}

TEST(SpotlightRow, numberFieldsStoreOnlyWholeNumbersOfTheCLocale)
{
    SpotlightRow row(Criterion::makeDefault());
    choose(row.attributePicker(), QStringLiteral("File size"));
    // The whole text has to be a number as the C locale writes it. So "1.5" and "1e3" are stored
    // as 1.5 and 1000, while a comma, a leading space or a unit after the digits leaves the row
    // without a value.
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.5", 1.5},
        {"1e3", 1000},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 KB", std::nullopt},
        {"-4", -4},
    };
    for (const auto& c : cases) {
        type(row.numberField(), QString::fromLatin1(c.text));
        const std::optional<CriterionValue>& value = row.criterion().value;
        EXPECT_EQ(value ? std::optional(*value->asNumber()) : std::nullopt, c.value) << c.text;
    }
    // A whole number is shown with one decimal, "5.0", the same form it has in the query.
    EXPECT_EQ(SpotlightRow::numberText(CriterionValue::number(5)), QStringLiteral("5.0"));
    EXPECT_EQ(SpotlightRow::numberText(CriterionValue::number(0.1)), QStringLiteral("0.1"));
    EXPECT_EQ(SpotlightRow::numberText(std::nullopt), QString());

    choose(row.conditionPicker(), QStringLiteral("is between"));
    type(row.numberField(), QStringLiteral("100"));
    type(row.secondNumberField(), QStringLiteral("200"));
    // "Is between" becomes two comparisons, and both ends belong to the range.
    EXPECT_EQ(
        criterionQuery(row.criterion()), QStringLiteral("kMDItemFSSize >= 100.0 && kMDItemFSSize <= 200.0"));
}

TEST(SpotlightRow, theCountOfALookbackShowsItsWholePart)
{
    SpotlightRow row(Criterion::makeDefault());
    choose(row.attributePicker(), QStringLiteral("Modification date"));
    choose(row.conditionPicker(), QStringLiteral("is within last"));
    EXPECT_FALSE(row.countField()->parentWidget()->isHidden());
    EXPECT_EQ(row.unitPicker()->currentText(), QStringLiteral("days"));
    type(row.countField(), QStringLiteral("7.9"));
    // The criterion keeps the fraction as typed; it is dropped when the count is shown and when
    // the query is made.
    EXPECT_EQ(*row.criterion().value->asNumber(), 7.9);
    choose(row.unitPicker(), QStringLiteral("weeks"));
    EXPECT_EQ(*row.criterion().value2->asUnit(), DateUnit::weeks);
    // Of 7.9 weeks the whole 7 count: 7 times 604800 seconds is 4233600, and the minus sign places
    // the start that far before now.
    EXPECT_EQ(
        criterionQuery(row.criterion()), QStringLiteral("kMDItemFSContentChangeDate > $time.now(-4233600)"));
    // The fraction is cut off towards zero, so -2.7 gives "-2" and not "-3". Infinity, NaN and
    // 1e30, which is finite but too large for a 64-bit integer, give an empty text, as does a
    // missing value.
    const struct
    {
        std::optional<CriterionValue> value;
        const char* text;
    } cases[] = {
        {CriterionValue::number(7.9), "7"},
        {CriterionValue::number(-2.7), "-2"},
        {CriterionValue::number(1e30), ""},
        {CriterionValue::number(std::numeric_limits<double>::infinity()), ""},
        {CriterionValue::number(std::nan("")), ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpotlightRow::countText(c.value), QString::fromLatin1(c.text));
}

TEST(SpotlightRow, theKindEditorPicksAGroupATypeOrATypedIdentifier)
{
    SpotlightRow row(Criterion::makeDefault());
    choose(row.attributePicker(), QStringLiteral("Kind"));
    // "Contains" does not exist for kinds, so the row takes "is", and it starts with the first
    // group's identifier in place of an empty value.
    EXPECT_EQ(row.criterion().condition, Condition::isString);
    EXPECT_EQ(valueText(row), QStringLiteral("public.image"));
    EXPECT_EQ(row.kindGroupMenu()->currentText(), QStringLiteral("Image"));
    EXPECT_EQ(row.kindTypeMenu()->currentText(), QStringLiteral("Any"));
    EXPECT_TRUE(row.kindCustomField()->isHidden());
    EXPECT_EQ(itemTexts(row.kindGroupMenu()),
        (QStringList {"Image", "Movie", "Audio", "Document", "Spreadsheet", "Presentation", "Database",
            "Text", "Source code", "Archive", "Directory", "Application", "Other"}));

    choose(row.kindGroupMenu(), QStringLiteral("Document"));
    EXPECT_EQ(valueText(row), QStringLiteral("public.content"));
    choose(row.kindTypeMenu(), QStringLiteral("PDF"));
    EXPECT_EQ(valueText(row), QStringLiteral("com.adobe.pdf"));
    // "Any" stands for the group as a whole, so the value returns to the group's own identifier.
    choose(row.kindTypeMenu(), QStringLiteral("Any"));
    EXPECT_EQ(valueText(row), QStringLiteral("public.content"));

    choose(row.kindGroupMenu(), QStringLiteral("Database"));
    EXPECT_TRUE(row.kindTypeMenu()->isHidden()) << "a group without types";
    EXPECT_EQ(valueText(row), QStringLiteral("public.database"));

    // "Other": the group without base, its types sorted by name, the first in table order chosen.
    choose(row.kindGroupMenu(), QStringLiteral("Other"));
    EXPECT_EQ(itemTexts(row.kindTypeMenu()),
        (QStringList {"Alias", "Contact", "Log", "Message", "OpenType font", "TrueType font", "Other..."}));
    // "Other" has no identifier of its own to fall back on, so a type is chosen at once and the
    // value is not left empty.
    EXPECT_EQ(valueText(row), QStringLiteral("com.apple.alias-file"));
    choose(row.kindTypeMenu(), QStringLiteral("Other..."));
    EXPECT_FALSE(row.kindCustomField()->isHidden());
    EXPECT_EQ(row.kindCustomField()->placeholderText(), QStringLiteral("com.example.type"));
    type(row.kindCustomField(), QStringLiteral("org.example.thing"));
    EXPECT_EQ(valueText(row), QStringLiteral("org.example.thing"));
    EXPECT_EQ(
        criterionQuery(row.criterion()), QStringLiteral("kMDItemContentTypeTree == 'org.example.thing'"));
    type(row.kindCustomField(), QString());
    // Clearing the field stores an empty string, not a missing value. The query then has to be
    // refused because the text is empty.
    EXPECT_EQ(valueText(row), QString());
    EXPECT_FALSE(criterionQuery(row.criterion())) << "an empty identifier is incomplete";
}

TEST(SpotlightRow, theKindEditorShowsAStoredIdentifierWhereItBelongs)
{
    // An identifier found in the table selects its group and type. One that is not there, such as
    // "org.example.nothing", goes to "Other" and "Other..." and is shown in the custom field. An
    // empty last column means that this field stays hidden.
    const struct
    {
        const char* value;
        const char* group;
        const char* type;
        const char* custom;
    } cases[] = {
        {"public.mpeg-4", "Movie", "MP4", ""},
        {"public.audio", "Audio", "Any", ""},
        {"com.apple.alias-file", "Other", "Alias", ""},
        {"org.example.nothing", "Other", "Other...", "org.example.nothing"},
    };
    for (const auto& c : cases) {
        Criterion criterion;
        criterion.property = QStringLiteral("kMDItemContentTypeTree");
        criterion.condition = Condition::isString;
        criterion.value = CriterionValue::string(QString::fromLatin1(c.value));
        SpotlightRow row(criterion);
        EXPECT_EQ(row.kindGroupMenu()->currentText(), QString::fromLatin1(c.group)) << c.value;
        EXPECT_EQ(row.kindTypeMenu()->currentText(), QString::fromLatin1(c.type)) << c.value;
        // An empty C string starts with the terminating zero, so the negation is true for the
        // cases without a custom identifier.
        EXPECT_EQ(row.kindCustomField()->isHidden(), !*c.custom) << c.value;
        EXPECT_EQ(row.typeCustomId(), QString::fromLatin1(c.custom)) << c.value;
        // Building the row sets its menus, and that must not write a value back into the
        // criterion.
        EXPECT_EQ(valueText(row), QString::fromLatin1(c.value)) << "showing it changes nothing";
    }
}

TEST(SpotlightRow, switchingToKindAndBackKeepsOnlyWhatFitsTheAttribute)
{
    // A text without a dot becomes the first group; one with a dot stays the identifier.
    SpotlightRow plain(Criterion::makeDefault());
    // "Is" is offered for names and for kinds, so the condition can stay the same and the test is
    // about the value alone.
    choose(plain.conditionPicker(), QStringLiteral("is"));
    type(plain.textField(), QStringLiteral("report"));
    choose(plain.attributePicker(), QStringLiteral("Kind"));
    EXPECT_EQ(plain.criterion().condition, Condition::isString);
    EXPECT_EQ(plain.typeBaseId(), QStringLiteral("public.image"));
    // An empty subtype goes with "Any": the value is the group's identifier itself.
    EXPECT_EQ(plain.typeSubtypeId(), QString());
    EXPECT_EQ(valueText(plain), QStringLiteral("public.image"));

    // Back to the name: the identifier is no name to look for.
    choose(plain.attributePicker(), QStringLiteral("Name"));
    EXPECT_EQ(valueText(plain), QString());
    EXPECT_EQ(plain.textField()->text(), QString());

    SpotlightRow dotted(Criterion::makeDefault());
    choose(dotted.conditionPicker(), QStringLiteral("is"));
    type(dotted.textField(), QStringLiteral("public.png"));
    choose(dotted.attributePicker(), QStringLiteral("Kind"));
    // The dot makes the text pass as a type identifier. "public.png" is kept as it is, and the
    // type menu finds it under "PNG".
    EXPECT_EQ(valueText(dotted), QStringLiteral("public.png"));
    EXPECT_EQ(dotted.kindTypeMenu()->currentText(), QStringLiteral("PNG"));
}

TEST(SpotlightRow, aNewTextRowTakesTheFocusOnceAndAPickerRowNever)
{
    // The rows below are given this window as parent, so they are deleted with it when the test
    // ends.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new SpotlightRow(Criterion::makeDefault(), &window);
    layout->addWidget(first);
    window.show();
    window.activateWindow();
    // A widget has the focus only in an active window, so without this wait the focus checks could
    // fail by chance.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(first->textField()->hasFocus());

    Criterion size;
    size.property = QStringLiteral("kMDItemFSSize");
    size.condition = Condition::equals;
    auto* second = new SpotlightRow(size, &window);
    layout->addWidget(second);
    second->show();
    // The focus may be taken while the show events are handled, so these have to run before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(first->textField()->hasFocus()) << "a number row leaves the focus";

    auto* third = new SpotlightRow(Criterion::makeDefault(), &window);
    layout->addWidget(third);
    third->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(third->textField()->hasFocus());
    // Once only: going through other editors and back does not take it again.
    first->textField()->setFocus();
    // The text field is hidden for the file size and shown again for the name. Showing it a second
    // time must not pull the focus away from the first row.
    choose(third->attributePicker(), QStringLiteral("File size"));
    choose(third->attributePicker(), QStringLiteral("Name"));
    EXPECT_TRUE(first->textField()->hasFocus());
}

} // namespace
