/*
 * Sorts a failed step into the class that decides how it is handled, and supplies the texts and
 * diagnostic lines of the operations. bridgedError brings exceptions to one form, so that domain
 * and code can be compared. In classifyFailure the first matching test wins.
 */
#include "model/operations/OperationErrors.h"

#include "model/prefs/ErrorReporting.h"
#include "platform/Diagnostics.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>

FailureClass classifyFailure(const std::exception& error, bool operationCancelled)
{
    const auto* system = dynamic_cast<const SystemError*>(&error);
    if (system && system->kind() == SystemError::Kind::Cancelled && operationCancelled)
        return FailureClass::cancelled;
    const BridgedError bridged = bridgedError(error);
    const bool posix = bridged.domain == SystemError::posixDomain;
    if (system && system->posixCode() == EEXIST)
        return FailureClass::conflict;
    if ((posix && bridged.code == EEXIST)
        || (bridged.domain == SystemError::cocoaDomain && bridged.code == SystemError::FileWriteFileExists))
        return FailureClass::conflict;
    // Outside the POSIX domain only codes from 0 to 1023 pass as file errors: 513 goes on to the
    // error question, 1024 is merely shown.
    if (!posix && (bridged.code < 0 || bridged.code >= 1024))
        return FailureClass::shownOnly;
    return FailureClass::error;
}

QString failureDescription(const std::exception& error)
{
    return bridgedError(error).localizedDescription;
}

void printDiagnostic(const QString& line)
{
    writeDiagnostic(line);
}

QString operationText(const char* source)
{
    return QCoreApplication::translate("FileOperation", source);
}

QString operationText(const char* source, qint64 count)
{
    return QCoreApplication::translate("FileOperation", source, nullptr, int(count));
}
