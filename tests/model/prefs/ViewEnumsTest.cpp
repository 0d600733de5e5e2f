/*
 * Checks that the view enumerations turn into their stored names and back, list their cases in a
 * fixed order, and use the same names in JSON.
 */
#include "model/prefs/ViewEnums.h"

#include "model/prefs/FileGroupType.h"
#include "model/utilities/JsonCoding.h"

#include <gtest/gtest.h>

TEST(ViewEnums, rawValuesReadBackExactlyAndCaseSensitively)
{
    EXPECT_EQ(fromRawValue<FileOrderType>(u"Ascending"), FileOrderType::Ascending);
    EXPECT_EQ(fromRawValue<FileOrderType>(u"Descending"), FileOrderType::Descending);
    // Case counts: a name in another spelling gives nothing, not the nearest match.
    EXPECT_EQ(fromRawValue<FileOrderType>(u"ascending"), std::nullopt);
    EXPECT_EQ(fromRawValue<FileViewType>(u"Gallery"), FileViewType::Gallery);
    EXPECT_EQ(fromRawValue<ShowExtension>(u"Finder"), ShowExtension::Finder);
    EXPECT_EQ(fromRawValue<FileGroupType>(u"PixelSize"), FileGroupType::PixelSize);
    EXPECT_EQ(rawValue(AppColorScheme::None), QStringLiteral("None"));
    EXPECT_EQ(rawValue(FileSortType::FinderComment), QStringLiteral("FinderComment"));
}

TEST(ViewEnums, allCasesFollowDeclarationOrder)
{
    const auto sorts = allCases<FileSortType>();
    ASSERT_EQ(sorts.size(), 17);
    EXPECT_EQ(sorts.first(), FileSortType::Name);
    EXPECT_EQ(sorts.last(), FileSortType::Other);
    // Checked in the middle as well as at both ends, so cases that change places inside the list
    // are noticed too.
    EXPECT_EQ(rawValue(sorts.at(7)), QStringLiteral("OriginalSize"));
    EXPECT_EQ(allCases<FileViewType>(),
        (QList<FileViewType> {
            FileViewType::Icons, FileViewType::List, FileViewType::Table, FileViewType::Gallery}));
}

TEST(ViewEnums, jsonCodingUsesRawValueStrings)
{
    EXPECT_EQ(jsonEncode(FileSortType::DateAdded), QJsonValue(QStringLiteral("DateAdded")));
    EXPECT_EQ(jsonDecode<FileSortType>(QJsonValue(QStringLiteral("Size"))), FileSortType::Size);
    // Unlike fromRawValue(), which returns nothing, decoding an unknown name throws, so the record
    // around it fails as well.
    EXPECT_THROW(jsonDecode<FileSortType>(QJsonValue(QStringLiteral("Bytes"))), JsonDecodingError);
    // A number is refused too; it is not taken as the position of a case.
    EXPECT_THROW(jsonDecode<FileViewType>(QJsonValue(3)), JsonDecodingError);
}
