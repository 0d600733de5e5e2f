// Live text: words with their boxes from Tesseract, codes from ZBar, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/TextRecognition.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <zbar.h>

#include <QByteArray>
#include <QDebug>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Tesseract polls this while it recognizes and stops when it returns true. The flag comes back as
// the untyped pointer stored in the monitor; a null one means the run can't be cancelled. The word
// count in the second argument is not needed.
bool cancelRequested(void* flag, int)
{
    return flag && static_cast<const std::atomic_bool*>(flag)->load();
}

// The flag is read once, before scanning; a scan that has begun runs to its end. Cancelled, failed
// and fruitless scans alike give an empty list.
QList<RecognizedCode> findCodes(const QImage& grey, const std::atomic_bool* cancelled)
{
    QList<RecognizedCode> codes;
    if (cancelled && *cancelled)
        return codes;
    zbar::ImageScanner scanner;
    // ZBAR_NONE applies the setting to every symbology rather than to one.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    // Y800 is eight-bit grey, one byte per pixel without padding.
    QByteArray packed;
    packed.reserve(qsizetype(grey.width()) * grey.height());
    // QImage pads its lines to a multiple of four bytes: a picture 5 pixels wide takes 8 bytes a
    // line, and only the first 5 are copied. With the padding left in, each row would be shifted
    // against the one above.
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    zbar::Image image(
        unsigned(grey.width()), unsigned(grey.height()), "Y800", packed.constData(), unsigned(packed.size()));
    if (scanner.scan(image) <= 0)
        return codes;
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol) {
        RecognizedCode code;
        code.symbology = QString::fromStdString(symbol->get_type_name());
        // The length is passed along so that a zero byte within the data doesn't cut the text
        // short.
        code.text = QString::fromUtf8(symbol->get_data().data(), qsizetype(symbol->get_data().size()));
        for (int i = 0; i < symbol->get_location_size(); ++i)
            code.outline << QPoint(symbol->get_location_x(unsigned(i)), symbol->get_location_y(unsigned(i)));
        codes << code;
    }
    image.set_data(nullptr, 0);
    return codes;
}

class Recognizer final : public TextRecognizer
{
public:
    // No value means there was no engine for the language or the run was cancelled during
    // recognition; a picture without text gives an empty analysis instead.
    std::optional<TextAnalysis> analyse(
        const QImage& source, const QString& language, const std::atomic_bool* cancelled) override
    {
        if (source.isNull() || source.width() < 3 || source.height() < 3)
            return TextAnalysis {};
        const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
        std::unique_ptr<tesseract::TessBaseAPI> api
            = takeEngine(language.isEmpty() ? QStringLiteral("eng") : language);
        if (!api)
            return std::nullopt;
        // Tesseract is told the real line length, so the padded picture can be handed over as it
        // is, unlike for ZBar.
        api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &cancelRequested;
        monitor.cancel_this = const_cast<std::atomic_bool*>(cancelled);
        const int failed = api->Recognize(&monitor);
        // Leaving here destroys the engine instead of giving it back, so an interrupted one is not
        // used again.
        if (cancelled && *cancelled)
            return std::nullopt;
        TextAnalysis analysis;
        // When recognition fails the words stay empty, but the engine is still given back and the
        // codes are still looked for.
        if (failed == 0) {
            std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
            int block = -1;
            int line = -1;
            if (it) {
                do {
                    // In this loop `continue` jumps to the Next() call in the condition, so a
                    // skipped word still moves the iterator on.
                    if (it->Empty(tesseract::RIL_WORD))
                        continue;
                    // Both counters advance before the text is checked, so a line whose first word
                    // is dropped below still gets its own number. Line numbers run on through the
                    // picture and don't restart with each block.
                    if (it->IsAtBeginningOf(tesseract::RIL_BLOCK))
                        ++block;
                    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                        ++line;
                    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                    int left = 0, top = 0, right = 0, bottom = 0;
                    if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                        continue;
                    const QString word = QString::fromUtf8(text.get()).trimmed();
                    if (word.isEmpty())
                        continue;
                    // Tesseract's right and bottom lie just outside the word, while QRect's corner
                    // points are both inside: left 10 and right 30 become columns 10 to 29, a
                    // width of 20.
                    analysis.words << RecognizedWord {word,
                        QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), std::max(block, 0),
                        std::max(line, 0), it->Confidence(tesseract::RIL_WORD)};
                } while (it->Next(tesseract::RIL_WORD));
            }
        }
        api->Clear();
        giveBack(std::move(api));
        analysis.codes = findCodes(grey, cancelled);
        return analysis;
    }

private:
    // Starting an engine reads its language data: idle ones are kept for the next picture.
    std::unique_ptr<tesseract::TessBaseAPI> takeEngine(const QString& language)
    {
        {
            const std::lock_guard guard(m_mutex);
            if (language == m_language && !m_idle.empty()) {
                auto api = std::move(m_idle.back());
                m_idle.pop_back();
                return api;
            }
        }
        // The engine is loaded without holding the mutex, so other threads can take or give back
        // engines meanwhile.
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(nullptr, language.toUtf8().constData()) != 0) {
            qWarning().noquote() << "Live text: no Tesseract data for" << language;
            return nullptr;
        }
        api->SetPageSegMode(tesseract::PSM_AUTO);
        const std::lock_guard guard(m_mutex);
        // Reached only after a successful Init: a language without data leaves the current
        // language and its idle engines as they were.
        if (language != m_language) {
            m_idle.clear();
            m_language = language;
        }
        return api;
    }

    void giveBack(std::unique_ptr<tesseract::TessBaseAPI> api)
    {
        const std::lock_guard guard(m_mutex);
        // At most two engines wait; a third one given back is destroyed with the parameter.
        if (m_idle.size() < 2)
            m_idle.push_back(std::move(api));
    }

    // Guards m_language and m_idle. An engine in use belongs to its caller alone and needs no
    // lock.
    std::mutex m_mutex;
    QString m_language = QStringLiteral("eng");
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> m_idle;
};

Recognizer recognizer;

} // namespace

ARVENZO_MODULE_ENTRY(TextRecognizer, &recognizer)
