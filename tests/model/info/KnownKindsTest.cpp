/*
 * Pins down the catalogue of known file kinds: its size and order, the lookup of a name by
 * identifier, the equality of kinds, and its agreement with the platform's type table. The first
 * three tests look at the catalogue's own data. The last starts from file names, asks UniformType
 * for their types and compares these with catalogue identifiers, so a change on either side can
 * make it fail.
 */
#include "model/info/KnownKinds.h"

#include "platform/UniformType.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(KnownKinds, theCatalogueHasTwelveBasesAndOneGroupWithout)
{
    const QList<KnownTypeGroup>& groups = knownTypeGroups();
    // An ASSERT, because the fixed index 6 and last() below need the list to have this length.
    ASSERT_EQ(groups.size(), 13);
    qsizetype subtypes = 0;
    QSet<QString> identifiers;
    for (const KnownTypeGroup& group : groups) {
        subtypes += group.subtypes.size();
        if (group.base)
            identifiers.insert(group.base->identifier);
        for (const KnownType& type : group.subtypes)
            identifiers.insert(type.identifier);
    }
    EXPECT_EQ(subtypes, 112);
    // The set drops duplicates while the sums do not: 112 subtypes and 12 bases make 124, so one
    // repeated identifier would leave at most 123.
    EXPECT_EQ(identifiers.size(), 124) << "identifiers are unique";
    EXPECT_FALSE(groups.last().base);
    EXPECT_EQ(groups[6].base->identifier, u"public.database");
    // A group may consist of a base alone; code that walks the groups has to cope with an empty
    // subtype list.
    EXPECT_TRUE(groups[6].subtypes.isEmpty());

    const QList<KnownType>& bases = knownTypeBases();
    ASSERT_EQ(bases.size(), 12);
    EXPECT_EQ(bases.first(), (KnownType {QStringLiteral("Image"), QStringLiteral("public.image")}));
    EXPECT_EQ(bases.last().identifier, u"public.executable");
    // Compares addresses, not contents: both functions must return a reference to the same list,
    // and an equal copy would fail.
    EXPECT_EQ(&knownBaseKinds(), &bases);
}

TEST(KnownKinds, identifiersAreNamedByTheFirstKindThatHoldsThem)
{
    // Two identifiers may share a name, as both log types do. The lookup is case-sensitive, so
    // "PUBLIC.JPEG" finds nothing although "public.jpeg" does.
    const struct
    {
        const char* identifier;
        std::optional<QString> name;
    } cases[] = {
        {"public.jpeg", QStringLiteral("JPEG")},
        {"public.image", QStringLiteral("Image")},
        {"public.log", QStringLiteral("Log")},
        {"com.apple.log", QStringLiteral("Log")},
        {"public.folder", QStringLiteral("Folder")},
        {"com.microsoft.word.doc", QString::fromUtf8("Word 97\u20132004")},
        {"com.apple.alias-file", QStringLiteral("Alias")},
        {"public.content", QStringLiteral("Document")},
        {"com.example.unknown", std::nullopt},
        {"", std::nullopt},
        {"PUBLIC.JPEG", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(knownTypeName(QString::fromLatin1(c.identifier)), c.name) << c.identifier;
}

TEST(KnownKinds, kindsWithOneIdentifierAndTwoNamesShareTheirIdentityOnly)
{
    // The two kinds differ in name only. Equality and hash take in the name, id() does not, so
    // code that compares ids treats them as one kind while a QSet keeps both.
    const KnownType fixed {QStringLiteral("Log"), QStringLiteral("com.apple.log")};
    const KnownType other {QStringLiteral("Journal"), QStringLiteral("com.apple.log")};
    EXPECT_NE(fixed, other);
    EXPECT_EQ(fixed.id(), other.id());
    EXPECT_NE(qHash(fixed), qHash(other));
    // Equal kinds must hash alike, or a hashed container would not find a stored one again.
    EXPECT_EQ(qHash(fixed), qHash(KnownType {QStringLiteral("Log"), QStringLiteral("com.apple.log")}));
}

// The search compares a file's type tree with these identifiers, so the common formats must be
// types the platform's table declares and finds for a file name.
TEST(KnownKinds, commonFilesConformToTheirKindAndItsBase)
{
    // A null base skips the base check, as in the two font rows; their subtype is still checked.
    const struct
    {
        const char* fileName;
        const char* subtype;
        const char* base;
    } cases[] = {
        {"a.jpg", "public.jpeg", "public.image"},
        {"a.png", "public.png", "public.image"},
        {"a.svg", "public.svg-image", "public.image"},
        {"a.mp4", "public.mpeg-4", "public.movie"},
        {"a.webm", "org.webmproject.webm", "public.movie"},
        {"a.mp3", "public.mp3", "public.audio"},
        {"a.flac", "org.xiph.flac", "public.audio"},
        {"a.pdf", "com.adobe.pdf", "public.content"},
        {"a.docx", "org.openxmlformats.wordprocessingml.document", "public.content"},
        {"a.odt", "org.oasis-open.opendocument.text", "public.content"},
        {"a.epub", "org.idpf.epub-container", "public.content"},
        {"a.xlsx", "org.openxmlformats.spreadsheetml.sheet", "public.spreadsheet"},
        {"a.pptx", "org.openxmlformats.presentationml.presentation", "public.presentation"},
        {"a.txt", "public.plain-text", "public.text"},
        {"a.html", "public.html", "public.text"},
        {"a.json", "public.json", "public.text"},
        {"a.csv", "public.comma-separated-values-text", "public.text"},
        {"a.c", "public.c-source", "public.source-code"},
        {"a.cpp", "public.c-plus-plus-source", "public.source-code"},
        {"a.py", "public.python-script", "public.source-code"},
        {"a.sh", "public.shell-script", "public.source-code"},
        {"a.zip", "public.zip-archive", "public.archive"},
        {"a.7z", "org.7-zip.7-zip-archive", "public.archive"},
        {"a.tar", "org.gnu.gnu-tar-archive", "public.archive"},
        {"a.ttf", "public.truetype-font", nullptr},
        {"a.otf", "public.opentype-font", nullptr},
    };
    for (const auto& c : cases) {
        // The type comes from the name alone; none of these files exists.
        const UniformType type = UniformType::forFileName(QString::fromLatin1(c.fileName));
        // Asks for conformance instead of equality, so the table may also answer with a more
        // specific type below the expected one.
        EXPECT_TRUE(type.conformsTo(QString::fromLatin1(c.subtype)))
            << c.fileName << " is " << type.identifier().toStdString();
        if (c.base)
            EXPECT_TRUE(type.conformsTo(QString::fromLatin1(c.base))) << c.fileName;
        // Ties the rows to the catalogue: a subtype that the platform knows but the catalogue
        // cannot name fails here.
        EXPECT_TRUE(knownTypeName(QString::fromLatin1(c.subtype))) << c.subtype;
    }
}

} // namespace
