#pragma once

#include <QString>
#include <QStringList>

// The folder the first window opens: the first argument that is not an option, as an absolute,
// clean path; the home folder when there is none.
QString startFolderFromArguments(const QStringList& arguments, const QString& workingDirectory);
