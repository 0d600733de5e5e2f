/*
 * Builds the archive errors: each constructor turns its case into a translated text for the
 * MyError base and keeps the case, which code() gives back as a number. The text is translated
 * when the error is made, not when it is shown.
 */
#include "model/archives/ArchiveErrors.h"

#include <QCoreApplication>

namespace {

QString someArchiveMessage(SomeArchiveError::Case which)
{
    // Without a default label, compilers can warn when a new case has no text here.
    switch (which) {
    case SomeArchiveError::cancelledOperation:
        return QCoreApplication::translate("SomeArchiveError", "The operation was cancelled.");
    case SomeArchiveError::unreadableArchive:
        return QCoreApplication::translate("SomeArchiveError", "The archive is unreadable or corrupted.");
    case SomeArchiveError::readOnlyFormat:
        return QCoreApplication::translate("SomeArchiveError", "This archive format is read-only.");
    }
    return {};
}

QString libzipMessage(LibzipError::Case which, int libzipCode)
{
    switch (which) {
    case LibzipError::openFailed:
        // The number goes in after translation, so a translated text must keep its %1; code 19
        // gives “(error 19)”.
        return QCoreApplication::translate("LibzipError", "Failed to open ZIP archive (error %1)")
            .arg(libzipCode);
    case LibzipError::statFailed:
        return QCoreApplication::translate("LibzipError", "Failed to read ZIP entry info");
    case LibzipError::readFailed:
        return QCoreApplication::translate("LibzipError", "Failed to read ZIP entry data");
    case LibzipError::entryOpenFailed:
        return QCoreApplication::translate("LibzipError", "Failed to open ZIP entry");
    case LibzipError::addFailed:
        return QCoreApplication::translate("LibzipError", "Failed to add entry to ZIP archive");
    case LibzipError::removeFailed:
        return QCoreApplication::translate("LibzipError", "Failed to remove entry from ZIP archive");
    case LibzipError::closeFailed:
        return QCoreApplication::translate("LibzipError", "Failed to save ZIP archive");
    }
    return {};
}

} // namespace

SomeArchiveError::SomeArchiveError(Case which)
    : MyError(someArchiveMessage(which))
    , which(which)
{ }

// The base is initialised before the members, so the text is made from the parameters, not from
// the still unset fields of the same names.
LibzipError::LibzipError(Case which, int libzipCode)
    : MyError(libzipMessage(which, libzipCode))
    , which(which)
    , libzipCode(libzipCode)
{ }
