#pragma once

#include <QByteArray>
#include <QString>

// Reading a small text file in its own encoding, for the info panel's editor: a byte-order mark,
// valid UTF-8, else ICU's charset detector. Blocking; any thread.

struct TextFileContents
{
    enum class Outcome {
        Read, // `text` in `encoding`, editable
        AsciiOnly, // no encoding could be told, the bytes are plain ASCII: shown, not editable
        Failed, // unreadable, or neither told nor ASCII
    };
    Outcome outcome = Outcome::Failed;
    QString text;
    QByteArray encoding; // an ICU converter name ("UTF-8", "UTF-16LE", "windows-1252")
    QString error; // for Failed and AsciiOnly: why
    QString asciiError; // Failed after the encoding could not be told: why the plain ASCII read failed too
};

// Reads at most `limit` bytes (a longer file fails); a FIFO or device is refused.
TextFileContents readTextFile(const QString& path, qint64 limit);

// The encoding of `bytes` as told by a byte-order mark, UTF-8 validity or the detector; empty when
// none can be told.
QByteArray detectTextEncoding(const QByteArray& bytes);
