#include "views/quicklook/PreviewPanel.h"
#include "views/quicklook/PdfPagesView.h"
#include "views/quicklook/UniformWidthFont.h"

#include "platform/ThemeIcons.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Whether this process has the file at `path` open.
bool heldOpen(const QString& path)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::Files | QDir::System))
        if (entry.symLinkTarget() == path)
            return true;
    return false;
}

// A view that lists fixed files to the panel and takes control of it.
class FileListSource : public QWidget, public PreviewPanelDataSource, public PreviewPanelController
{
public:
    QList<QUrl> urls;
    int begun = 0;
    int ended = 0;

    int numberOfPreviewItems(PreviewPanel*) const override { return int(urls.size()); }
    QUrl previewItemAt(PreviewPanel*, int index) const override
    {
        return index >= 0 && index < urls.size() ? urls[index] : QUrl();
    }
    bool acceptsPreviewPanelControl(PreviewPanel*) override { return true; }
    void beginPreviewPanelControl(PreviewPanel* panel) override
    {
        ++begun;
        panel->setDataSource(this);
    }
    void endPreviewPanelControl(PreviewPanel* panel) override
    {
        ++ended;
        panel->setDataSource(nullptr);
    }
};

// Pictures of the panel go to $ARVENZO_SCREENSHOT_DIR when it is set, to be looked at.
void keepPanelPicture(QWidget* panel, const QString& name)
{
    const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Laid out as the event loop would before it draws.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    panel->grab().save(folder + QStringLiteral("/quicklook-") + name + QStringLiteral(".png"));
}

class PreviewPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ThemeIcons::ensureIconTheme();
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void TearDown() override { delete PreviewPanel::shared(); }

    PreviewPanel* open(const QStringList& names)
    {
        view.urls.clear();
        for (const QString& name : names)
            view.urls << QUrl::fromLocalFile(temp.filePath(name));
        showSharedQuickLookPanel(&view);
        return PreviewPanel::shared();
    }

    bool shows(const QString& name) const
    {
        PreviewPanel* panel = PreviewPanel::shared();
        return waitUntil(
            [&] { return !panel->isLoading() && panel->shownContent().path == temp.filePath(name); });
    }

    // The texts of the panel's visible labels.
    static QStringList visibleTexts(QWidget* panel)
    {
        QStringList texts;
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }

    TempDir temp;
    FileListSource view;
};

TEST_F(PreviewPanelTest, aPictureFillsThePanel)
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(40, 110, 190));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 600, 800), QColor(230, 170, 40));
    painter.end();
    ASSERT_TRUE(image.save(temp.filePath(QStringLiteral("photo.png"))));

    PreviewPanel* panel = open({QStringLiteral("photo.png")});
    ASSERT_TRUE(shows(QStringLiteral("photo.png")));
    EXPECT_EQ(panel->shownKind(), PreviewContent::Kind::Image);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("photo.png"));
    EXPECT_EQ(panel->shownContent().pixelSize, QSize(1200, 800));
    // Fitted to the window: both halves are drawn side by side across its middle.
    const QImage drawn = panel->grab().toImage();
    const int y = drawn.height() / 2;
    EXPECT_GT(drawn.pixelColor(drawn.width() / 4, y).red(), 180);
    EXPECT_GT(drawn.pixelColor(drawn.width() * 3 / 4, y).blue(), 150);
    keepPanelPicture(panel, QStringLiteral("image"));
}

TEST_F(PreviewPanelTest, aTextFileIsShownInAFixedFont)
{
    temp.write(QStringLiteral("notes.md"), "# Notes\n\n- first line\n- second line\n\n    indented code\n");
    PreviewPanel* panel = open({QStringLiteral("notes.md")});
    ASSERT_TRUE(shows(QStringLiteral("notes.md")));
    EXPECT_EQ(panel->shownKind(), PreviewContent::Kind::Text);
    auto* text = panel->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text && text->isVisible());
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("# Notes\n\n- first line")));
    // Its glyphs really have one width (the font's own pitch flag is not trusted).
    EXPECT_TRUE(hasUniformAdvances(text->font()));
    keepPanelPicture(panel, QStringLiteral("text"));
}

TEST_F(PreviewPanelTest, aFolderShowsItsCard)
{
    temp.write(QStringLiteral("Projects/a"), "a");
    temp.write(QStringLiteral("Projects/b"), "b");
    temp.mkdir(QStringLiteral("Projects/c"));
    PreviewPanel* panel = open({QStringLiteral("Projects")});
    ASSERT_TRUE(shows(QStringLiteral("Projects")));
    EXPECT_EQ(panel->shownKind(), PreviewContent::Kind::Info);
    const QStringList texts = visibleTexts(panel);
    EXPECT_TRUE(texts.contains(QStringLiteral("Projects"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Folder"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("3 items"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Modified ")).size() == 1) << texts.join(" | ").toStdString();
    // The folder's icon is drawn large.
    const QPixmap icon = panel->findChild<QLabel*>(QStringLiteral("cardIcon"))->pixmap();
    EXPECT_GE(icon.deviceIndependentSize().width(), 64);
    keepPanelPicture(panel, QStringLiteral("folder"));
}

// A PDF shows every page, one below the other: the pages scrolled to are drawn as they come into
// view, those scrolled far away are let go.
TEST_F(PreviewPanelTest, aPdfShowsEveryPageAsItIsScrolledTo)
{
    QList<QColor> colours;
    for (int page = 0; page < 12; ++page)
        colours << QColor::fromHsv(page * 30, 200, 220);
    writePdf(temp, QStringLiteral("paper.pdf"), colours);
    PreviewPanel* panel = open({QStringLiteral("paper.pdf")});
    ASSERT_TRUE(shows(QStringLiteral("paper.pdf")));
    EXPECT_EQ(panel->shownKind(), PreviewContent::Kind::Pdf);
    EXPECT_EQ(panel->shownContent().pageSizes.size(), 12);
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("Page 1 of 12")));
    keepPanelPicture(panel, QStringLiteral("pdf"));

    PdfPagesView* pages = panel->previewView()->pdfPages();
    ASSERT_EQ(pages->pageCount(), 12);
    pages->scrollToPage(9);
    ASSERT_TRUE(waitUntil([&] { return !pages->drawnPage(9).isNull(); }));
    EXPECT_EQ(pages->currentPage(), 9);
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("Page 10 of 12")));
    // The tenth page's own colour, drawn at the width it is shown.
    const QImage tenth = pages->drawnPage(9);
    const QColor middle = tenth.pixelColor(tenth.width() / 2, tenth.height() * 3 / 4);
    EXPECT_NEAR(middle.hue(), colours[9].hue(), 6);
    EXPECT_NEAR(tenth.width(), pages->pageRect(9).width() * pages->devicePixelRatioF(), 2);
    // The first pages are far away now: their drawings went.
    EXPECT_TRUE(pages->drawnPage(0).isNull());
    EXPECT_LE(pages->drawnCount(), 6);
    keepPanelPicture(panel, QStringLiteral("pdf-page-10"));

    // The document stays open while it is shown; once the panel closes, its file is let go (a
    // volume holding it could not be ejected otherwise).
    const QString path = QFileInfo(temp.filePath(QStringLiteral("paper.pdf"))).canonicalFilePath();
    EXPECT_TRUE(heldOpen(path));
    panel->close();
    EXPECT_TRUE(waitUntil([&] { return !heldOpen(path); }));
}

// Two seconds of a 440 Hz tone, 16-bit mono WAV.
QByteArray toneWav()
{
    const int rate = 22050;
    const int samples = rate * 2;
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const auto le16 = [](quint16 v) {
        const char bytes[] = {char(v), char(v >> 8)};
        return QByteArray(bytes, 2);
    };
    return QByteArray("RIFF") + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

// A sound gets a player whose button plays and pauses it.
TEST_F(PreviewPanelTest, aSoundIsPlayedAndPaused)
{
    temp.write(QStringLiteral("tone.wav"), toneWav());
    PreviewPanel* panel = open({QStringLiteral("tone.wav")});
    ASSERT_TRUE(shows(QStringLiteral("tone.wav")));
    ASSERT_EQ(panel->shownKind(), PreviewContent::Kind::Media);
    auto* player = panel->findChild<QWidget*>(QStringLiteral("mediaPlayer"));
    ASSERT_TRUE(player && player->isVisible());
    EXPECT_TRUE(waitUntil([&] { return player->property("duration").toLongLong() > 1900; }))
        << player->property("duration").toLongLong();
    auto* button = player->findChild<QToolButton*>(QStringLiteral("playPause"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_TRUE(waitUntil([&] { return player->property("playing").toBool(); }));
    button->click();
    EXPECT_TRUE(waitUntil([&] { return !player->property("playing").toBool(); }));
    EXPECT_FALSE(player->property("failed").toBool());
    keepPanelPicture(panel, QStringLiteral("sound"));

    // Closing the panel ends the player with it.
    panel->close();
    EXPECT_TRUE(waitUntil([&] { return !panel->findChild<QWidget*>(QStringLiteral("mediaPlayer")); }));
}

// Several items: the bar steps through them both ways, round at the ends; one item has no bar.
TEST_F(PreviewPanelTest, severalItemsAreSteppedWithTheBar)
{
    temp.write(QStringLiteral("one.txt"), "1");
    temp.write(QStringLiteral("two.txt"), "2");
    temp.write(QStringLiteral("three.txt"), "3");
    PreviewPanel* panel
        = open({QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")});
    ASSERT_TRUE(shows(QStringLiteral("one.txt")));
    auto* previous = panel->findChild<QToolButton*>(QStringLiteral("previousItem"));
    auto* next = panel->findChild<QToolButton*>(QStringLiteral("nextItem"));
    ASSERT_TRUE(previous && next && next->isVisible());
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("1 of 3")));
    next->click();
    EXPECT_TRUE(shows(QStringLiteral("two.txt")));
    EXPECT_TRUE(visibleTexts(panel).contains(QStringLiteral("2 of 3")));
    previous->click();
    previous->click();
    EXPECT_TRUE(shows(QStringLiteral("three.txt")));
    keepPanelPicture(panel, QStringLiteral("several"));

    // Reloaded with the item shown still listed, it stays on that item.
    view.urls.removeFirst();
    panel->reloadData();
    EXPECT_EQ(panel->currentPreviewItemIndex(), 1);
    EXPECT_TRUE(shows(QStringLiteral("three.txt")));

    view.urls = {QUrl::fromLocalFile(temp.filePath(QStringLiteral("one.txt")))};
    panel->reloadData();
    EXPECT_TRUE(shows(QStringLiteral("one.txt")));
    EXPECT_FALSE(next->isVisible());
}

// The view keeps control while the panel is open, and gives it up when the panel closes; the
// panel reopens under the same view.
TEST_F(PreviewPanelTest, controlBeginsWithTheOpeningAndEndsWithTheClosing)
{
    temp.write(QStringLiteral("one.txt"), "1");
    PreviewPanel* panel = open({QStringLiteral("one.txt")});
    ASSERT_TRUE(shows(QStringLiteral("one.txt")));
    EXPECT_EQ(view.begun, 1);
    showSharedQuickLookPanel(&view);
    EXPECT_EQ(view.begun, 1);
    EXPECT_EQ(view.ended, 0);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(view.ended, 1);
    EXPECT_EQ(panel->dataSource(), nullptr);

    open({QStringLiteral("one.txt")});
    EXPECT_EQ(view.begun, 2);
    EXPECT_TRUE(shows(QStringLiteral("one.txt")));
}

} // namespace
