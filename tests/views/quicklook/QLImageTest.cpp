#include "views/quicklook/QLImage.h"
#include "views/quicklook/MyQLPreviewView.h"

#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

namespace {

using Change = QLImage::Change;

const QUrl first = QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"));
const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/b.pdf"));

} // namespace

// Each row applies a URL and flag after the state the row before left.
TEST(QLImageTest, aNewUrlLoadsAFlippedFlagRefreshesAndNothingElseActs)
{
    const struct
    {
        std::optional<QUrl> url;
        bool update;
        Change change;
    } steps[] = {
        {first, false, Change::Load},
        {first, false, Change::None},
        {first, true, Change::Refresh},
        {first, true, Change::None},
        // A new URL loads without a refresh on top, whatever the flag.
        {second, false, Change::Load},
        {second, false, Change::None},
        {first, true, Change::Load},
        {std::nullopt, true, Change::Load},
        {std::nullopt, true, Change::None},
        {std::nullopt, false, Change::Refresh},
    };
    QLImage::Coordinator coordinator;
    int row = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(QLImage::apply(coordinator, step.url, step.update), step.change) << "row " << row;
        EXPECT_EQ(coordinator.url, step.url) << "row " << row;
        EXPECT_EQ(coordinator.update, std::optional(step.update)) << "row " << row;
        ++row;
    }
}

// The embedded view reads a file once per new URL and once per flipped flag, and shows its pages.
TEST(QLImageTest, theEmbeddedViewReadsOnlyWhenTheUrlOrTheFlagChanges)
{
    TempDir temp;
    const QUrl pdf
        = QUrl::fromLocalFile(writePdf(temp, QStringLiteral("paper.pdf"), {Qt::red, Qt::green, Qt::blue}));
    const QUrl text = QUrl::fromLocalFile(temp.write(QStringLiteral("notes.txt"), "some words\n"));
    QLImage image;
    image.resize(293, 420);
    image.show();
    MyQLPreviewView* view = image.previewView();
    EXPECT_EQ(image.focusPolicy(), Qt::NoFocus);

    image.setItem(pdf, false);
    ASSERT_TRUE(
        waitUntil([&] { return !view->isLoading() && view->shownKind() == PreviewContent::Kind::Pdf; }));
    EXPECT_EQ(view->readsStarted(), 1);
    image.setItem(pdf, false);
    EXPECT_EQ(view->readsStarted(), 1);
    image.setItem(pdf, true);
    EXPECT_EQ(view->readsStarted(), 2);
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    image.setItem(pdf, true);
    EXPECT_EQ(view->readsStarted(), 2);
    image.setItem(text, true);
    EXPECT_EQ(view->readsStarted(), 3);
    ASSERT_TRUE(
        waitUntil([&] { return !view->isLoading() && view->shownKind() == PreviewContent::Kind::Text; }));

    // Stopped, it forgets the item: the same URL afterwards is read again.
    image.stop();
    EXPECT_FALSE(view->previewItem().isValid());
    image.setItem(text, true);
    EXPECT_EQ(view->readsStarted(), 4);
}
