// The desktop's "xdg.tags" attribute, which other programs write, read beside the tag attribute.
// Fields, NUL-separated: the desktop attribute's value, then the tag attribute's texts, if any.
#include "FuzzSupport.h"

#include "model/files/TagVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzzFields(data, size, '\0');
    std::optional<QStringList> record;
    if (fields.size() > 1) {
        record = QStringList();
        for (qsizetype i = 1; i < fields.size(); ++i)
            record->append(QString::fromUtf8(fields.at(i)));
    }
    const std::optional<QStringList> tags = tagListInForce(record, fields.first());
    fuzzCheck(tags.has_value(), "a desktop attribute gives a tag list");
    for (const QString& tag : *tags)
        fuzzCheck(!TagVocabulary::tagName(tag).isEmpty() || record, "every tag the desktop names has a name");
    // What is shown is what the next read shows, once written.
    fuzzCheck(
        tagListInForce(*tags, desktopTagsData(*tags)) == *tags, "a written tag list reads back the same");
    return 0;
}
