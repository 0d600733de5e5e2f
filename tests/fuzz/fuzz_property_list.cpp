// Property lists arrive in tag and rating attributes, saved searches and device answers.
#include "FuzzSupport.h"

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QVariant> value = PropertyList::parse(fuzzBytes(data, size));
    if (!value)
        return 0;
    // Whatever is parsed can be written again, in either form, and reads back; the same in the
    // binary form (XML keeps dates to the second).
    for (const PropertyList::Format format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const std::optional<QByteArray> written = PropertyList::serialize(*value, format);
        fuzzCheck(written.has_value(), "a parsed property list can be serialized");
        const std::optional<QVariant> again = PropertyList::parse(*written);
        fuzzCheck(again.has_value(), "a serialized property list parses");
        if (format == PropertyList::Format::Binary) {
            fuzzCheck(*again == *value, "a property list keeps its value through writing and reading");
            // The binary reader reads what libplist writes as libplist itself reads it.
            fuzzCheck(PropertyList::parseThroughLibrary(*written) == again,
                "the binary reader and libplist read a written list alike");
        }
    }
    return 0;
}
