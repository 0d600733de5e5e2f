/*
 * Reads a text file up to a size limit and works out its encoding. readTextFile loads the bytes,
 * detectTextEncoding names an encoding from a byte-order mark, a strict UTF-8 check or ICU's
 * guess, and decodeTextStrictly accepts the result only if every byte fits. The encoding is
 * returned along with the text for use when saving. Bytes that fit no encoding end in an error and
 * not in text with replaced characters.
 */
#include "model/info/TextFileReading.h"

#include "platform/SmallFiles.h"

#include <QCoreApplication>
#include <QFile>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

#include <unistd.h>

namespace {

QString readingText(const char* text)
{
    return QCoreApplication::translate("TextFileReading", text);
}

// Empty input passes, so an empty file counts as UTF-8.
bool isValidUtf8Text(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its followers must all lie before the end: with two bytes left and two
        // followers expected, 2 <= 2 refuses. This keeps the loop below inside the buffer.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each follower adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
            // sign.
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // C0 80, for example, decodes to 0, below the 0x80 that a two-byte form must reach.
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// `bytes` decoded strictly; none when a byte sequence is not in the encoding.
std::optional<QString> decodeTextStrictly(const QByteArray& bytes, const QByteArray& encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
        ucnv_open(encoding.constData(), &status), ucnv_close);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // By default ICU puts a substitute character in place of bad bytes. Stopping turns them into
    // an error that can be seen here.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // A first pass without a buffer only counts the UTF-16 units. It reports an overflow when
    // there is text, so that status is expected.
    const int32_t needed
        = ucnv_toUChars(converter.get(), nullptr, 0, bytes.constData(), int32_t(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    if (needed == 0)
        return QString();
    QString text(needed, Qt::Uninitialized);
    // ICU calls do nothing while the status holds a failure, so the overflow must be cleared
    // before the second pass.
    status = U_ZERO_ERROR;
    ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), needed, bytes.constData(),
        int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return text;
}

} // namespace

QByteArray detectTextEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    // Tested before UTF-16LE, whose mark FF FE is also the start of this one. The length is given
    // because the literal contains zero bytes.
    if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
        return "UTF-32LE";
    if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return "UTF-32BE";
    if (bytes.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    if (isValidUtf8Text(bytes))
        return "UTF-8";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(
        ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return {};
    // ICU keeps a pointer to the bytes and does not copy them, so they must outlive the detector.
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return {};
    // A weak guess is no guess: such a file would be rewritten in the wrong encoding.
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || !name || confidence < 10)
        return {};
    // The name belongs to the detector and has to be copied before that is closed.
    return QByteArray(name);
}

TextFileContents readTextFile(const QString& path, qint64 limit)
{
    TextFileContents result;
    // Through a descriptor checked to be a regular file: a FIFO would keep the reader waiting.
    const int fd = openRegularFile(path, true);
    if (fd < 0) {
        result.error = readingText("The file cannot be read.");
        return result;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.error = file.errorString();
        return result;
    }
    // One byte more than allowed tells a full file from one that is too large: with a limit of
    // 1000, reading 1001 bytes means refusal.
    const QByteArray bytes = file.read(limit + 1);
    // A failed read also returns no bytes and would otherwise pass for an empty file.
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    if (bytes.size() > limit) {
        result.error = readingText("The file is too large to edit here.");
        return result;
    }
    const QByteArray encoding = detectTextEncoding(bytes);
    if (!encoding.isEmpty()) {
        // A byte-order mark stays in the text, so that saving writes it back.
        if (const std::optional<QString> text = decodeTextStrictly(bytes, encoding)) {
            result.outcome = TextFileContents::Outcome::Read;
            result.text = *text;
            result.encoding = encoding;
            return result;
        }
    }
    // Stays set even if the bytes turn out to be ASCII, so callers must go by `outcome`.
    result.error = readingText("The text's encoding cannot be determined.");
    // ASCII bytes already pass as UTF-8 above, so they get here only if ICU could not decode them.
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) > 127) {
            result.asciiError = readingText("The text is not plain ASCII.");
            return result;
        }
    }
    result.outcome = TextFileContents::Outcome::AsciiOnly;
    result.text = QString::fromLatin1(bytes);
    result.encoding = "US-ASCII";
    return result;
}
