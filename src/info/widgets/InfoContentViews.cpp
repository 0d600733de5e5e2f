/*
 * Gives the panel a new view for each of four kinds of content: several items, a search, one
 * archive entry and several archive entries.
 */
#include "info/widgets/InfoContentViews.h"

#include "info/widgets/ArchiveEntryInfoViews.h"
#include "info/widgets/MultiFileInfoView.h"
#include "info/widgets/SearchInfoView.h"

void installContentViews(InfoView& panel)
{
    panel.setContentView(InfoContent::Several, new SeveralItemsView);
    panel.setContentView(InfoContent::Search, new SearchInfoView);
    panel.setContentView(InfoContent::ArchiveEntry, new SingleArchiveEntryInfoView);
    panel.setContentView(InfoContent::ArchiveEntries, new ArchiveEntriesView);
}
