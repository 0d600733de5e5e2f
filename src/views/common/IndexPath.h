#pragma once

// An item of a grouped file view: its section (its group, 0 when not grouped) and its place there.
struct IndexPath
{
    int section = 0;
    int item = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};
