#pragma once

#include <QByteArray>
#include <QList>

// Binary property lists built by hand, for the hostile shapes no writer makes. Object references and
// offsets are four bytes wide.
namespace PlistFixtures {

inline QByteArray bigEndian32(quint64 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// An array object holding `references` (at most 14 of them).
inline QByteArray arrayObject(const QList<quint64>& references)
{
    QByteArray object(1, char(0xA0 | references.size()));
    for (quint64 reference : references)
        object += bigEndian32(reference);
    return object;
}

inline QByteArray asciiObject(const QByteArray& text)
{
    return QByteArray(1, char(0x50 | text.size())) + text;
}

// The whole file: header, `objects`, their offset table and the trailer naming `top`.
inline QByteArray binaryList(const QList<QByteArray>& objects, quint64 top)
{
    QByteArray bytes = "bplist00";
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(quint64(bytes.size()));
        bytes += object;
    }
    const quint64 tableOffset = quint64(bytes.size());
    for (quint64 offset : offsets)
        bytes += bigEndian32(offset);
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    auto put64 = [&](int at, quint64 value) {
        for (int i = 7; i >= 0; --i, value >>= 8)
            trailer[at + i] = char(value & 0xFF);
    };
    put64(8, quint64(objects.size()));
    put64(16, top);
    put64(24, tableOffset);
    return bytes + trailer;
}

// Arrays nested `depth` deep, the innermost empty.
inline QByteArray nested(int depth)
{
    QList<QByteArray> objects;
    for (int i = 0; i < depth; ++i)
        objects.append(arrayObject({quint64(i + 1)}));
    objects.append(arrayObject({}));
    return binaryList(objects, 0);
}

// Each level an array holding the level below twice: 2^levels strings once expanded, in a few
// hundred bytes.
inline QByteArray doubling(int levels)
{
    QList<QByteArray> objects {asciiObject("x")};
    for (int i = 1; i <= levels; ++i)
        objects.append(arrayObject({quint64(i - 1), quint64(i - 1)}));
    return binaryList(objects, quint64(levels));
}

} // namespace PlistFixtures
