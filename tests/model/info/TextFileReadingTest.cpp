/*
 * Reads small files written byte by byte and checks the outcome, the encoding name and the decoded
 * text together. The rows differ in how the encoding can be told; a file over the size limit and a
 * FIFO must fail.
 */
#include "model/info/TextFileReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(TextFileReading, encodingsAreToldByMarkValidityOrTheDetector)
{
    TempDir dir;
    const QString french = QStringLiteral("Le cœur a ses raisons que la raison ne connaît point. ").repeated(8);
    // In Latin-1 the é is the single byte E9, here followed by j, which is not valid UTF-8, so the
    // UTF-8 reading is ruled out.
    const QByteArray latin1 = QStringLiteral("Déjà vu à Noël, où l'été était très chaud. ").repeated(8).toLatin1();
    const struct
    {
        const char* name;
        QByteArray bytes;
        TextFileContents::Outcome outcome;
        const char* encoding;
        // A byte order mark stays in the text as U+FEFF.
        QString text;
    } rows[] = {
        {"utf8.txt", french.toUtf8(), TextFileContents::Outcome::Read, "UTF-8", french},
        {"bom8.txt", "\xEF\xBB\xBFhi", TextFileContents::Outcome::Read, "UTF-8", QStringLiteral("\uFEFFhi")},
        {"bom16.txt", QByteArray("\xFF\xFEh\0i\0", 6), TextFileContents::Outcome::Read, "UTF-16LE",
            QStringLiteral("\uFEFFhi")},
        {"latin1.txt", latin1, TextFileContents::Outcome::Read, "ISO-8859-1", QString::fromLatin1(latin1)},
        {"empty.txt", QByteArray(), TextFileContents::Outcome::Read, "UTF-8", QString()},
        {"big.txt", QByteArray(1001, 'a'), TextFileContents::Outcome::Failed, "", QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The limit is 1000 bytes, so the row of 1001 fails, with no encoding and no text.
        const TextFileContents contents = readTextFile(dir.write(QLatin1String(row.name), row.bytes), 1000);
        EXPECT_EQ(contents.outcome, row.outcome);
        EXPECT_EQ(contents.encoding, QByteArray(row.encoding));
        EXPECT_EQ(contents.text, row.text);
    }
    // A FIFO is refused at once instead of waiting for a writer.
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readTextFile(fifo, 100).outcome, TextFileContents::Outcome::Failed);
}
