#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The applications that declare they open a MIME type, as GIO's registry lists them (the default
// first, then the recommended ones, then the rest), as file URLs of their desktop entries. Reads the
// XDG application folders: call off the GUI thread when it matters. Any thread.
QList<QUrl> applicationsForType(const QString& mimeType);
