/*
 * Runs text recognition on pictures painted by the tests themselves and checks the words, their
 * boxes, the selection and what reaches the clipboard. Two tests drive a bare layer: they hand it
 * a picture, wait until its state leaves Analysing, then read the analysis. The last goes through
 * a shown folder in gallery view, where selecting a file has to bring up the preview's layer, and
 * then sends it mouse and key events. The clipboard is shared by the whole process, so the order
 * of copies and checks matters.
 */
#include "views/area/FilesViewFixture.h"

#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/LiveTextLayer.h"

#include <QAction>
#include <QClipboard>
#include <QPainter>

namespace {

// Printed words, black on white, large enough for any reader.
QImage printedWords(const QStringList& lines)
{
    // Baselines lie at 120 + 140 × i, so two lines sit at 120 and 260 in an image 340 high,
    // leaving 80 pixels for descenders and margin.
    QImage image(1400, 140 * int(lines.size()) + 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(72);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(60, 120 + 140 * int(i)), lines[i]);
    return image;
}

class LiveTextFixture : public FilesViewFixture
{
protected:
    void TearDown() override
    {
        // The shared preferences outlive the fixture, so values left under these keys could reach
        // a later test.
        FilesViewFixture::TearDown();
        Preferences::shared().storage().remove(QStringLiteral("fileView"));
        Preferences::shared().storage().remove(QStringLiteral("liveText"));
    }
};

} // namespace

TEST(LiveText, wordsComeWithBoxesInReadingOrderAndLinesKeepTheirBreaks)
{
    LiveTextLayer layer;
    layer.resize(700, 200);
    const QImage image
        = printedWords({QStringLiteral("Quiet harbour lights"), QStringLiteral("glow tonight")});
    // Half scale: the 1400 × 340 image takes a frame of 700 × 170 inside the 700 × 200 layer.
    layer.setImageFrame(QRectF(0, 0, image.width() / 2.0, image.height() / 2.0));
    layer.setPicture(QUrl::fromLocalFile(QStringLiteral("/words.png")), image, QString());
    EXPECT_EQ(layer.state(), LiveTextLayer::State::Analysing);
    // Waiting for the end of Analysing, not for Done, lets a failed analysis stop here at once and
    // be reported by the next check.
    ASSERT_TRUE(waitUntil(
        [&] { return layer.state() != LiveTextLayer::State::Analysing; }, std::chrono::seconds(60)));
    ASSERT_EQ(layer.state(), LiveTextLayer::State::Done);
    QStringList words;
    for (const RecognizedWord& word : layer.analysis().words)
        words << word.text;
    EXPECT_EQ(words, (QStringList {"Quiet", "harbour", "lights", "glow", "tonight"}));
    // Boxes follow the picture's frame: the first word lies in the top left quarter of the layer.
    const QRectF first = layer.wordRect(0);
    // The first word is painted from x 60 on baseline 120, which the frame halves to 30 and 60;
    // the bounds leave room for how tightly the reader draws its box.
    EXPECT_GT(first.left(), 20);
    EXPECT_LT(first.right(), 350);
    EXPECT_LT(first.bottom(), 80);

    // Both ends are included: words 1 to 3 are "harbour", "lights" and "glow", joined by a space
    // within a line and a newline between lines.
    layer.selectWords(1, 3);
    EXPECT_EQ(layer.selectedText(), QStringLiteral("harbour lights\nglow"));
    layer.copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("harbour lights\nglow"));
}

TEST(LiveText, aPictureWithoutTextGivesAnEmptyAnalysis)
{
    LiveTextLayer layer;
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    // A new QImage holds undefined pixels; this fill covers them all, with Qt's default black to
    // white gradient.
    painter.fillRect(image.rect(), QLinearGradient(0, 0, 640, 480));
    painter.end();
    layer.setPicture(QUrl::fromLocalFile(QStringLiteral("/plain.png")), image, QString());
    ASSERT_TRUE(waitUntil(
        [&] { return layer.state() != LiveTextLayer::State::Analysing; }, std::chrono::seconds(60)));
    // Finding no words still counts as a finished analysis.
    EXPECT_EQ(layer.state(), LiveTextLayer::State::Done);
    EXPECT_TRUE(layer.analysis().words.isEmpty());
    EXPECT_TRUE(layer.selectedText().isEmpty());
}

TEST_F(LiveTextFixture, withLiveTextOnTheGalleryPicksWordsOutOfTheSelectedPicture)
{
    ASSERT_TRUE(printedWords({QStringLiteral("Copy these words")}).save(temp.filePath("words.png")));
    showFolder(temp.path());
    states->liveText.setValue(true);
    states->setViewType(FileViewType::Gallery);
    GalleryPreview* preview = view->galleryHost()->preview();
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    view->resize(1000, 700);
    const QModelIndex index = model()->index(rowOf("words.png"), 0);
    model()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    LiveTextLayer* layer = preview->liveTextLayer();
    ASSERT_TRUE(waitUntil([&] { return layer->isVisible() && layer->state() == LiveTextLayer::State::Done; },
        std::chrono::seconds(60)));
    // The layer draws the picture where the preview places it.
    EXPECT_EQ(layer->geometry(), preview->rect());
    layer->selectAll();
    EXPECT_EQ(layer->selectedText(), QStringLiteral("Copy these words"));
    // Dragging over the words picks them; Ctrl+C copies.
    layer->selectWords(0, 0);
    // Only word 0 is selected beforehand, so "these words" also shows that the drag replaces the
    // old selection.
    QTest::mousePress(layer, Qt::LeftButton, {}, layer->wordRect(1).center().toPoint());
    // A move has no button of its own; the held left button goes in the buttons argument, which
    // makes this a drag.
    QMouseEvent move(QEvent::MouseMove, layer->wordRect(2).center(),
        layer->mapToGlobal(layer->wordRect(2).center()), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(layer, &move);
    QTest::mouseRelease(layer, Qt::LeftButton, {}, layer->wordRect(2).center().toPoint());
    EXPECT_EQ(layer->selectedText(), QStringLiteral("these words"));
    QTest::keyClick(layer, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("these words"));
    // Also with the Edit menu's Copy on the keys (through the window, as the desktop sends them):
    // the picked words are copied, not the files.
    int filesCopied = 0;
    QAction menuCopy;
    menuCopy.setShortcut(QKeySequence::Copy);
    // A shortcut of this scope would normally take Ctrl+C before the focused widget sees the key
    // press, so the count stays 0 only if the layer claims the key first.
    menuCopy.setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(&menuCopy, &QAction::triggered, [&] { ++filesCopied; });
    view->addAction(&menuCopy);
    // The clipboard already holds "these words" from the check above; without clearing it the next
    // check would pass even if nothing were copied.
    QGuiApplication::clipboard()->clear();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    layer->setFocus();
    QTest::keyClick(view->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("these words"));
    EXPECT_EQ(filesCopied, 0);
    view->removeAction(&menuCopy);

    // Off, the picture is the preview's own again.
    states->liveText.setValue(false);
    ASSERT_TRUE(waitUntil([&] { return !layer->isVisible(); }));
}
