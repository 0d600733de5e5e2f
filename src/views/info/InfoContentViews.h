#pragma once

class InfoView;

// Puts into the panel the views it shows beside the single item view: several selected items,
// search results, one and several archive entries.
void installContentViews(InfoView& panel);
