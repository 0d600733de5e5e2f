#pragma once

#include <QString>

// Whether the volume holding `folder` tells names apart by case alone. FAT, exFAT and SMB shares
// fold case, and so does a folder with ext4's or f2fs's case-folding flag; everything else, and a
// folder that cannot be asked, keeps case apart. Every Linux file system preserves case.
bool volumeHasCaseSensitiveNames(const QString& folder);
