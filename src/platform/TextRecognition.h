#pragma once

#include <QImage>
#include <QList>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <atomic>
#include <optional>

// Words and machine-readable codes found in a picture (module "ocr": Tesseract for text, ZBar for
// codes), so that only a picture looked at with Live Text loads them.
struct RecognizedWord
{
    QString text;
    // In the analysed picture's pixels.
    QRect box;
    // Which block and line of the text the word belongs to, counted from 0 in reading order.
    int block = 0;
    int line = 0;
    float confidence = 0;
};

struct RecognizedCode
{
    // The symbology ("QR-Code", "EAN-13") and the decoded text.
    QString symbology;
    QString text;
    QPolygon outline;
};

struct TextAnalysis
{
    QList<RecognizedWord> words;
    QList<RecognizedCode> codes;
    bool isEmpty() const { return words.isEmpty() && codes.isEmpty(); }
};

class TextRecognizer
{
public:
    static constexpr const char* moduleName = "ocr";
    static constexpr const char* interfaceName = "TextRecognizer 1";

    virtual ~TextRecognizer() = default;

    // The words (in the language, "eng" by default) and codes of the picture; an empty analysis for a
    // picture without any, none when recognition cannot run or once `cancelled` holds. Any thread but
    // the interface thread; calls may run at the same time.
    virtual std::optional<TextAnalysis> analyse(
        const QImage& image, const QString& language, const std::atomic_bool* cancelled)
        = 0;
};
