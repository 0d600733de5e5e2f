#include "app/ThemedStyles.h"

#include "model/prefs/Preferences.h"
#include "sheets/SheetParts.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

const QColor magenta(255, 0, 255);

// How many pixels of `image` have the hue of `color` and clearly carry it (the platform's bevels
// lighten and desaturate a button's colour).
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor pixel = rgb.pixelColor(x, y);
            const int distance = std::abs(pixel.hsvHue() - color.hsvHue());
            if (pixel.hsvSaturation() >= 100 && std::min(distance, 360 - distance) <= 12)
                ++count;
        }
    }
    return count;
}

// The application's style for the test, the platform's one put back afterwards.
class ThemedStylesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QApplication::setStyle(makeApplicationStyle());
        Preferences::shared().storage().remove(QStringLiteral("themeColorIndex"));
    }
    void TearDown() override
    {
        Preferences::shared().storage().remove(QStringLiteral("themeColorIndex"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // A sheet with Cancel and its default button, made as every sheet makes its buttons.
    static std::unique_ptr<QDialog> makeSheet(QList<QPushButton*>& buttons)
    {
        auto sheet = std::make_unique<QDialog>();
        auto* column = new QVBoxLayout(sheet.get());
        buttons = SheetParts::addButtonRow(
            column, sheet.get(), {}, {QStringLiteral("Cancel"), QStringLiteral("Go")});
        sheet->show();
        return sheet;
    }
};

} // namespace

// The default button of a sheet takes the theme colour, and the desktop's accent colour at the
// default index; Cancel and the buttons of alerts keep the platform's look.
TEST_F(ThemedStylesTest, theProminentButtonOfASheetTakesTheThemeColour)
{
    QList<QPushButton*> buttons;
    const auto sheet = makeSheet(buttons);
    ASSERT_EQ(buttons.size(), 2);
    QPushButton* cancel = buttons[0];
    QPushButton* go = buttons[1];
    ASSERT_TRUE(go->isDefault());

    Preferences::shared().setThemeColorIndex(3);
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("prominent-button-magenta"));
    EXPECT_GT(pixelsNear(go->grab().toImage(), magenta), go->width() * go->height() / 4);
    EXPECT_EQ(pixelsNear(cancel->grab().toImage(), magenta), 0);

    Preferences::shared().setThemeColorIndex(17);
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    EXPECT_EQ(pixelsNear(go->grab().toImage(), magenta), 0);
    EXPECT_GT(pixelsNear(go->grab().toImage(), accent), go->width() * go->height() / 4);

    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Alert"), QStringLiteral("Text"), QMessageBox::Ok);
    Preferences::shared().setThemeColorIndex(3);
    alert.show();
    auto* ok = qobject_cast<QPushButton*>(alert.button(QMessageBox::Ok));
    ASSERT_TRUE(ok && ok->isDefault());
    EXPECT_EQ(pixelsNear(ok->grab().toImage(), magenta), 0);
}

// A disabled prominent button loses the tint and the rounded rectangle behind it: it looks like any
// disabled button.
TEST_F(ThemedStylesTest, aDisabledProminentButtonHasNoThemeColour)
{
    QList<QPushButton*> buttons;
    const auto sheet = makeSheet(buttons);
    Preferences::shared().setThemeColorIndex(3);
    buttons[1]->setEnabled(false);
    EXPECT_EQ(pixelsNear(buttons[1]->grab().toImage(), magenta), 0);
    buttons[1]->setEnabled(true);
    EXPECT_GT(pixelsNear(buttons[1]->grab().toImage(), magenta), 0);
}

// A checked toggle is filled with the theme colour; at the default index it is the platform's own.
TEST_F(ThemedStylesTest, checkedTogglesTakeTheThemeColourUnlessItIsTheDefault)
{
    QCheckBox toggle(QStringLiteral("Toggle"));
    toggle.setChecked(true);
    toggle.show();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QCheckBox platform(QStringLiteral("Toggle"));
    platform.setStyle(fusion.get());
    platform.setChecked(true);
    platform.resize(toggle.size());
    platform.show();

    Preferences::shared().setThemeColorIndex(3);
    keepScreenshot(toggle.grab().toImage(), QStringLiteral("toggle-magenta"));
    EXPECT_GT(pixelsNear(toggle.grab().toImage(), magenta), 20);
    toggle.setChecked(false);
    EXPECT_EQ(pixelsNear(toggle.grab().toImage(), magenta), 0);
    toggle.setChecked(true);

    Preferences::shared().setThemeColorIndex(17);
    EXPECT_EQ(toggle.grab().toImage(), platform.grab().toImage());
}

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A new theme colour redraws the toggles and buttons on screen at once.
TEST_F(ThemedStylesTest, changingTheThemeColourRedrawsTogglesAndButtonsOnScreen)
{
    QList<QPushButton*> buttons;
    const auto sheet = makeSheet(buttons);
    auto* toggle = new QCheckBox(QStringLiteral("Toggle"), sheet.get());
    sheet->layout()->addWidget(toggle);
    toggle->show();
    spinEventLoop(std::chrono::milliseconds(50));
    PaintCounter togglePaints;
    PaintCounter buttonPaints;
    toggle->installEventFilter(&togglePaints);
    buttons[1]->installEventFilter(&buttonPaints);
    Preferences::shared().setThemeColorIndex(8);
    EXPECT_TRUE(waitUntil([&] { return togglePaints.paints > 0 && buttonPaints.paints > 0; }));
}

// The standard icons are drawn as the platform's style draws them, with the options they were asked
// with, and still once the style they came from was replaced.
TEST_F(ThemedStylesTest, standardIconsDrawAsThePlatformsEvenOnceTheStyleIsReplaced)
{
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    QStyleOptionFrame frame;
    frame.direction = Qt::RightToLeft;
    const struct
    {
        QStyle::StandardPixmap which;
        const QStyleOption* option;
    } cases[] {
        {QStyle::SP_ToolBarHorizontalExtensionButton, nullptr},
        {QStyle::SP_ArrowBack, &rightToLeft},
        {QStyle::SP_LineEditClearButton, &frame},
        {QStyle::SP_DialogOkButton, nullptr},
    };
    QList<QIcon> icons;
    for (const auto& test : cases)
        icons.append(QApplication::style()->standardIcon(test.which, test.option));
    // The first is drawn before the style goes, the others only after.
    EXPECT_EQ(
        icons.first().pixmap(16).toImage(), platform->standardIcon(cases[0].which).pixmap(16).toImage());
    QApplication::setStyle(makeApplicationStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    for (qsizetype i = 0; i < icons.size(); ++i) {
        const QImage expected = platform->standardIcon(cases[i].which, cases[i].option).pixmap(16).toImage();
        ASSERT_FALSE(expected.isNull()) << i;
        EXPECT_FALSE(icons.at(i).isNull()) << i;
        EXPECT_EQ(icons.at(i).pixmap(16).toImage(), expected) << i;
    }
    EXPECT_NE(platform->standardIcon(QStyle::SP_ArrowBack, &rightToLeft).pixmap(16).toImage(),
        platform->standardIcon(QStyle::SP_ArrowBack).pixmap(16).toImage());
}
