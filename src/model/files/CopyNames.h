#pragma once

#include <QString>
#include <QUrl>

// The next name of a series: with `copyStyle` "Report" → "Report copy" → "Report copy 2" …, else
// "Report" → "Report-1" → "Report-2" …. `name` is a stem, without its extension. Pure.
QString copyNameWithNumber(bool copyStyle, const QString& name);

// The same, fitted into a folder whose names hold at most `limit` bytes: see fittedStem.
QString copyNameWithNumber(bool copyStyle, const QString& name, const QString& extension, qsizetype limit);

// `stem` shortened so that it and `extension` (with its dot, or empty) take at most `limit` bytes on
// disk. Whole user-visible characters go from the end of the part before the series suffix (" copy 3",
// "-2", " 2") and an inner extension (".txt" of "report.txt.zip"); those and the extension stay. A name that cannot fit so is returned unchanged. Pure.
QString fittedStem(const QString& stem, const QString& extension, qsizetype limit);

// `name` (a file name, its extension after its last dot) fitted into `limit` bytes by fittedStem. Pure.
QString fittedFileName(const QString& name, qsizetype limit);

// The longest name, in bytes, the file system of `folder` takes (255 when it does not say). Asks the
// file system: not for the GUI thread.
qsizetype nameLimitOf(const QString& folder);

// `url` itself when nothing exists there, else the first free name of the series in the same folder,
// keeping the extension. Works on file URLs and on "idevice://" URLs of connected devices. Touches the
// file system or the device: not for the GUI thread. Throws when no free name turns up within a bound
// of tries, and, on a device, when the file service fails for another reason than a missing item.
QUrl uniqueDestinationURL(bool copyStyle, const QUrl& url);
