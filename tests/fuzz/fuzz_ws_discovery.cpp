// WS-Discovery datagrams and metadata replies, which anyone on the local network can send: each
// input is read both as a datagram (ProbeMatches, ResolveMatches, Hello) and as a metadata reply.
#include "FuzzSupport.h"

#include "model/network/ServiceDiscovery.h"

#include <QHostAddress>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    for (const WSDiscovery::Match& match : WSDiscovery::parseMessage(input)) {
        fuzzCheck(!match.endpoint.isEmpty() && match.endpoint.size() <= 1024, "an endpoint is there, bounded");
        fuzzCheck(match.address.isEmpty() || (match.address.isValid() && !match.address.host().isEmpty()),
            "an address, when given, names a host");
        // Only plain HTTP to the very computer that sent the datagram is followed.
        const QHostAddress elsewhere(QStringLiteral("192.0.2.1"));
        if (!QHostAddress(match.address.host()).isEqual(elsewhere))
            fuzzCheck(!WSDiscovery::isFollowable(match.address, elsewhere.toString()),
                "an address on another computer is never followed");
        if (match.address.scheme() != u"http")
            fuzzCheck(!WSDiscovery::isFollowable(match.address, match.address.host()),
                "only plain HTTP is followed");
    }
    if (const std::optional<QString> name = WSDiscovery::computerName(input)) {
        fuzzCheck(!name->isEmpty() && name->size() <= 63, "a computer's name is there, bounded");
        fuzzCheck(!name->contains(u'/'), "a computer's name stops before its workgroup");
        fuzzCheck(*name == name->simplified(), "a computer's name has no stray spaces");
        for (const QChar c : *name)
            fuzzCheck(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                "a computer's name has no control or format character");
        fuzzCheck(!name->back().isHighSurrogate(), "a computer's name is not cut inside a character");
    }
    return 0;
}
