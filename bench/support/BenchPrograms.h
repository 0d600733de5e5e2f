#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// What benchmarks that start programs of their own share.

// `base` with a home folder of its own at `home`: its settings, data, cache and runtime folders made
// there (the runtime folder private, as the desktop's is) and named in the environment.
QProcessEnvironment ownHomeEnvironment(const QString& home, QProcessEnvironment base);

// The application's views as its settings name them, in the order of FileViewType.
inline const char* const applicationViews[] = {"Icons", "List", "Table", "Gallery"};

// Writes the application's settings under the home folder `home` (as ownHomeEnvironment names it)
// with the window's view chosen, as a user's saved setting does; returns the settings file's path,
// none when it could not be written.
std::optional<QString> writeViewSetting(const QString& home, const char* view);

// Asks `process` to end and kills it when it has not within ten seconds.
void stopProgram(QProcess& process);

// The processor time `pid` has used, in clock ticks; none once it is gone.
std::optional<qint64> processorTicks(qint64 pid);

// The peak resident size of `pid` in bytes (VmHWM); none once it is gone.
std::optional<qint64> peakResidentBytes(qint64 pid);
