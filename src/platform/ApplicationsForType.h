#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The applications that declare they open a MIME type itself (their entry's MimeType, or an added
// association in mimeapps.list), as GIO's registry lists them, as file URLs of their desktop
// entries. Applications of the type's supertypes only are not among them: callers ask for those
// when the type itself has none. Reads the XDG application folders: call off the GUI thread when it
// matters. Any thread.
QList<QUrl> applicationsForType(const QString& mimeType);
