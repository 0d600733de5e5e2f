#pragma once

#include <QString>
#include <QStringList>

// The folder the first window opens: the first argument that is not an option and names a local
// folder (a path, a file URL, an "arvenzo" or "arvenzoreveal" URL), as an absolute, clean path; the
// home folder when there is none. URLs get the same checks as those from other programs: NUL,
// foreign hosts and fragments are refused, and ".." never climbs above the root.
QString startFolderFromArguments(const QStringList& arguments, const QString& workingDirectory);
