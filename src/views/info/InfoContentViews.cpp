/*
 * Creates one view for each of four content kinds; setContentView makes the panel's body their
 * parent, which then deletes them.
 */
#include "views/info/InfoContentViews.h"

#include "views/info/ArchiveEntryInfoViews.h"
#include "views/info/MultiFileInfoView.h"
#include "views/info/SearchInfoView.h"

void installContentViews(InfoView& panel)
{
    panel.setContentView(InfoContent::Several, new SeveralItemsView);
    panel.setContentView(InfoContent::Search, new SearchInfoView);
    panel.setContentView(InfoContent::ArchiveEntry, new SingleArchiveEntryInfoView);
    panel.setContentView(InfoContent::ArchiveEntries, new ArchiveEntriesView);
}
