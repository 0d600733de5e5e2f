#include "views/info/OpenWith.h"
#include "views/info/SingleFileInfoView.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/Workspace.h"
#include "support/OpenWithApps.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/menus/OpenWithMenu.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

const QString odtType = QStringLiteral("application/vnd.oasis.opendocument.text");

// The picker's rows as texts, separators as "-", our applications only.
QStringList pickerTexts(const QComboBox& picker)
{
    QStringList texts;
    for (int i = 0; i < picker.count(); ++i) {
        if (picker.itemData(i, Qt::AccessibleDescriptionRole).toString() == u"separator")
            texts << QStringLiteral("-");
        else if (const QString text = picker.itemText(i);
                 !OpenWithApps::ours({text.section(u' ', 0, 1)}).isEmpty())
            texts << text;
    }
    return texts;
}

class OpenWithSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = Preferences::shared().openWithApps();
        Preferences::shared().setOpenWithApps({});
        odt = temp.write(QStringLiteral("report.odt"), "not really a document");
        view.resize(320, 900);
        view.show();
    }
    void TearDown() override
    {
        view.clear();
        Preferences::shared().setOpenWithApps(saved);
    }

    // Shows the item and waits for its lists.
    OpenWith* show(const QString& path)
    {
        OpenWith* section = view.section<OpenWith>();
        QSignalSpy loaded(section, &OpenWith::applicationsLoaded);
        view.setFile(FileItem::fromLocalUrl(QUrl::fromLocalFile(path)));
        if (section->isVisibleTo(&view))
            loaded.wait(20000);
        return section;
    }

    OpenWithApps apps;
    TempDir temp;
    States states;
    SingleFileInfoView view {&states, false};
    QString saved;
    QString odt;
};

} // namespace

// The default application (the user's mimeapps.list) leads the list, marked and selected.
TEST_F(OpenWithSectionTest, aDocumentListsItsApplicationsThenTheRememberedOnesWithTheDefaultSelected)
{
    Workspace::setDefaultApplicationForType(apps.app("bravo"), odtType);
    Preferences::shared().setOpenWithApps(QStringLiteral(
        R"({"application/vnd.oasis.opendocument.text": ["arvenzo-ow-echo.desktop", "arvenzo-ow-alpha.desktop"]})"));
    OpenWith* section = show(odt);
    ASSERT_TRUE(section->isVisibleTo(&view));
    // alpha is offered by the registry, so it shows once, in the first group.
    EXPECT_EQ(pickerTexts(*section->picker()),
        QStringList({"bravo Writer (default)", "Alpha Reader", "-", "Echo Viewer"}));
    EXPECT_EQ(section->picker()->currentIndex(), 0);
    EXPECT_EQ(section->defaultApp(), apps.app("bravo"));
    EXPECT_EQ(section->selectedApp(), apps.app("bravo"));
    EXPECT_EQ(section->picker()->currentText(), u"bravo Writer (default)");
    EXPECT_TRUE(section->openButton()->isEnabled());
    EXPECT_FALSE(section->defaultButton()->isEnabled());

    // Picking another entry enables "Set as Default...", which writes the user's mimeapps.list.
    section->picker()->setCurrentIndex(section->picker()->findData(apps.app("alpha")));
    emit section->picker()->activated(section->picker()->currentIndex());
    EXPECT_EQ(section->selectedApp(), apps.app("alpha"));
    ASSERT_TRUE(section->defaultButton()->isEnabled());
    QSignalSpy refreshed(section, &OpenWith::defaultAppRefreshed);
    section->defaultButton()->click();
    ASSERT_TRUE(refreshed.wait(20000));
    EXPECT_EQ(section->defaultApp(), apps.app("alpha"));
    EXPECT_EQ(Workspace::defaultApplicationIdForType(odtType), OpenWithApps::id("alpha"));
    EXPECT_EQ(section->picker()->currentText(), u"Alpha Reader (default)");
    EXPECT_EQ(pickerTexts(*section->picker()),
        QStringList({"Alpha Reader (default)", "bravo Writer", "-", "Echo Viewer"}));
    EXPECT_FALSE(section->defaultButton()->isEnabled());

    // "Open" opens the item with the picked application and changes nothing stored.
    const QString stored = Preferences::shared().openWithApps();
    section->picker()->setCurrentIndex(section->picker()->findData(apps.app("echo")));
    emit section->picker()->activated(section->picker()->currentIndex());
    section->openButton()->click();
    ASSERT_TRUE(apps.launcher.waitForLaunches(1, std::chrono::seconds(20)));
    EXPECT_TRUE(apps.launcher.launches().first().contains(QStringLiteral("arg=") + odt));
    EXPECT_EQ(Preferences::shared().openWithApps(), stored);
}

TEST_F(OpenWithSectionTest, onlyRememberedApplicationsAreListedWithoutSeparatorAndTheFirstSelected)
{
    // An item whose type the registry knows no application for: only what is remembered for all types.
    const QString data = temp.write(QStringLiteral("face.ttf"), "not a font");
    Preferences::shared().setOpenWithApps(
        QStringLiteral(R"({"*": ["arvenzo-ow-echo.desktop", "arvenzo-ow-delta.desktop"]})"));
    OpenWith* section = show(data);
    ASSERT_TRUE(section->apps().isEmpty())
        << "an application of this system claims fonts: the case needs a type none claims";
    ASSERT_TRUE(section->isVisibleTo(&view));
    EXPECT_EQ(pickerTexts(*section->picker()), QStringList({"Delta Tool", "Echo Viewer"}));
    EXPECT_EQ(section->selectedApp(), apps.app("delta"));

    // Nothing remembered either: the section goes; it returns on a later load that finds one.
    Preferences::shared().setOpenWithApps({});
    section->loadApplications();
    ASSERT_TRUE(waitUntil([&] { return section->isEmptied(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(section->isVisibleTo(&view));
    Preferences::shared().setOpenWithApps(QStringLiteral(R"({"*": ["arvenzo-ow-echo.desktop"]})"));
    section->loadApplications(apps.app("echo"));
    ASSERT_TRUE(waitUntil([&] { return !section->isEmptied(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(section->isVisibleTo(&view));
    EXPECT_EQ(section->selectedApp(), apps.app("echo"));
}

TEST_F(OpenWithSectionTest, foldersLinksAndApplicationsHaveNoSection)
{
    const QString folder = temp.mkdir(QStringLiteral("folder"));
    const QString link = temp.symlink(odt, QStringLiteral("link.odt"));
    for (const QString& path : {folder, link}) {
        view.setFile(FileItem::fromLocalUrl(QUrl::fromLocalFile(path)));
        EXPECT_FALSE(view.section<OpenWith>()->isVisibleTo(&view)) << path.toStdString();
    }
    // A document again shows it.
    EXPECT_TRUE(show(odt)->isVisibleTo(&view));
}

// The list follows the item: a rename loads again for the new name, and a preferred application
// is selected when listed.
TEST_F(OpenWithSectionTest, anotherItemAtThePlaceLoadsAgainAndAPreferredApplicationIsSelected)
{
    OpenWith* section = show(odt);
    ASSERT_TRUE(section->isVisibleTo(&view));
    const auto ourNames = [&] {
        QStringList names;
        for (const QUrl& app : section->apps())
            names << OpenWithMenu::applicationDisplayName(app);
        return OpenWithApps::ours(names);
    };
    EXPECT_EQ(ourNames(), QStringList({"Alpha Reader", "bravo Writer"}));
    const QString epub = temp.write(QStringLiteral("novel.epub"), "a book");
    show(epub);
    EXPECT_EQ(ourNames(), QStringList({"bravo Writer", "Charlie Books"}));

    QSignalSpy loaded(section, &OpenWith::applicationsLoaded);
    section->loadApplications(apps.app("charlie"));
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(section->selectedApp(), apps.app("charlie"));
    // One that is not listed falls back to the usual choice.
    section->loadApplications(apps.app("delta"));
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_NE(section->selectedApp(), apps.app("delta"));
    EXPECT_TRUE(section->selectedApp().has_value());
}
