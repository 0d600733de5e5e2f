/*
 * Shows an item's dates and its version in the info panel, with a divider that can depend on the
 * item. Each section takes the item through showItem and settles its own visibility there, so an
 * InfoItem without a file hides it. The date rows are built anew at every call, while the version
 * rows are made once and then refilled.
 */
#include "views/info/ItemDetailsSections.h"

#include "views/info/TitledText.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

QString detailsText(const char* source)
{
    return QCoreApplication::translate("ItemDetails", source);
}

QVBoxLayout* makeColumn(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    return column;
}

} // namespace

InfoDividerSection::InfoDividerSection(QWidget* parent, std::function<bool(const InfoItem&)> applies)
    : InfoSection(parent)
    , m_applies(std::move(applies))
{
    makeColumn(this)->addWidget(makeInfoDivider(this));
}

void InfoDividerSection::showItem(const InfoItem& item, bool)
{
    // A missing `applies` counts as yes. Without a file the divider hides and the function isn't
    // called, so it may rely on the file being there.
    setVisible(item.file && (!m_applies || m_applies(item)));
}

ItemDates::ItemDates(QWidget* parent)
    : InfoSection(parent)
    , m_column(makeColumn(this))
{ }

void ItemDates::showItem(const InfoItem& item, bool)
{
    // takeAt gives up the layout item but doesn't delete its widget, so both are deleted here.
    // Rebuilding for the same item too lets a changed date style show at the next call.
    while (QLayoutItem* row = m_column->takeAt(0)) {
        delete row->widget();
        delete row;
    }
    if (!item.file) {
        hide();
        return;
    }
    const FileItem& file = *item.file;
    const std::shared_ptr<DateFormatter> formatter = Preferences::shared().dateFormatter();
    const std::pair<const char*, const ItemDate*> dates[] = {
        {"Created: ", &file.creationDate},
        {"Added to folder: ", &file.addedToDirectoryDate},
        {"Last modified: ", &file.contentModificationDate},
        {"Last accessed: ", &file.contentAccessDate},
    };
    for (const auto& [title, date] : dates) {
        if (*date)
            m_column->addWidget(new TitledText(detailsText(title), formatter->string(**date), {}, this));
    }
    // An item in the Trash: when it went there and where Put Back takes it.
    const FileItemRareValues& trashed = file.rare();
    if (trashed.trashDeletionDate)
        m_column->addWidget(new TitledText(
            detailsText("Deleted: "), formatter->string(*trashed.trashDeletionDate), {}, this));
    if (!trashed.trashOriginalPath.isEmpty())
        m_column->addWidget(
            new TitledText(detailsText("Original location: "), trashed.trashOriginalPath, {}, this));
    // A file with just a modification date has one row and shows the section; one with no known
    // date and no Trash details has none and hides it.
    setVisible(m_column->count() > 0);
}

QList<std::pair<QString, QString>> ItemDates::rows() const
{
    QList<std::pair<QString, QString>> shown;
    // Reading the layout itself gives the rows in the order showItem added them, and an empty list
    // when there is no file.
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto* row = qobject_cast<TitledText*>(m_column->itemAt(i)->widget()))
            shown.append({row->title(), row->shownText()});
    }
    return shown;
}

ItemVersion::ItemVersion(QWidget* parent)
    : InfoSection(parent)
    , m_version(new TitledText(detailsText("Version: "), {}, {}, this))
    , m_build(new TitledText(detailsText("Build: "), {}, {}, this))
{
    QVBoxLayout* column = makeColumn(this);
    column->addWidget(makeInfoDivider(this));
    column->addWidget(m_version);
    column->addWidget(m_build);
}

void ItemVersion::showItem(const InfoItem& item, bool)
{
    const std::optional<QString> version = item.file ? item.file->rare().version : std::nullopt;
    const std::optional<QString> build = item.file ? item.file->rare().build : std::nullopt;
    m_version->setVisible(version.has_value());
    m_build->setVisible(build.has_value());
    m_version->setText(version.value_or(QString()));
    m_build->setText(build.value_or(QString()));
    // A value has to be present, whatever its text: a build without a version shows the divider
    // and the build row alone.
    setVisible(version || build);
}
