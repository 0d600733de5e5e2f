#pragma once

#include "model/prefs/Preferences.h"

#include <QModelIndex>

class TreeViewDataSource;

// Brings the rows a sidebar model reported in line with the tree and the window's switches: for each
// shown parent it compares the reported rows with the children shown now (by node identity, through
// `childDifference`) and removes and inserts the rows that differ, a contiguous run at a time, then
// goes down into the rows that stay. Rows that stay keep their expansion, selection and scroll
// position; nothing is reset. Main thread only.
class TreeViewUpdater
{
public:
    explicit TreeViewUpdater(const PreferencesCopy& settings)
        : oldSettings(settings)
    { }

    // The section switches as they stood at the end of the last update of the top level.
    PreferencesCopy oldSettings;

    // What one update did, for the benchmarks and tests.
    struct Counts
    {
        int removedRuns = 0;
        int removedRows = 0;
        int insertedRuns = 0;
        int insertedRows = 0;
    };

    // Updates the rows under `parent` (the top level when invalid) and below it. A parent whose rows
    // were never reported is left alone: the model reports its rows as they are when first asked.
    Counts update(TreeViewDataSource& model, const QModelIndex& parent = {});

private:
    void updateLevel(TreeViewDataSource& model, const QModelIndex& parent, Counts& counts);
};
