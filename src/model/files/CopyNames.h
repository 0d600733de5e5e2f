#pragma once

#include <QString>
#include <QUrl>

// The next name of a series: with `copyStyle` "Report" → "Report copy" → "Report copy 2" …, else
// "Report" → "Report-1" → "Report-2" …. `name` is a stem, without its extension. Pure.
QString copyNameWithNumber(bool copyStyle, const QString& name);

// `url` itself when nothing exists there, else the first free name of the series in the same folder,
// keeping the extension. Works on file URLs and on "idevice://" URLs of connected devices. Touches the
// file system or the device: not for the GUI thread. Throws when no free name turns up within a bound
// of tries, and, on a device, when the file service fails for another reason than a missing item.
QUrl uniqueDestinationURL(bool copyStyle, const QUrl& url);
