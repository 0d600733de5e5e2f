// The tag attribute comes with downloaded and extracted files.
#include "FuzzSupport.h"

#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QStringList> tags = TagVocabulary::decodeStringArray(fuzzBytes(data, size));
    if (!tags)
        return 0;
    const DecodedTags decoded = TagVocabulary::decodeTagList(*tags);
    // Writing the decoded tags gives an attribute that decodes to the same tags.
    const QByteArray written = userTagsAttributeData(decoded.colorTagNumbers, decoded.tags);
    const std::optional<QStringList> again = TagVocabulary::decodeStringArray(written);
    fuzzCheck(again.has_value(), "written tags decode");
    const DecodedTags redecoded = TagVocabulary::decodeTagList(*again);
    fuzzCheck(redecoded.colorTagNumbers == decoded.colorTagNumbers, "colour tags survive writing");
    return 0;
}
