/*
 * Turns exceptions into text a user can read and shows it in a window's alert. The showError
 * overloads and showErrorText settle the message on the calling thread and hand it to
 * presentError, which queues the alert and the sound on the main thread. The exception's dynamic
 * type decides how it is described, so callers can pass a plain std::exception reference.
 */
#include "model/prefs/ErrorReporting.h"

#include "model/prefs/OperationSounds.h"
#include "model/prefs/States.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

#include <cerrno>

BridgedError bridgedError(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const MyError*>(&error))
        return {own->domain(), own->code(), own->errorDescription()};
    if (const auto* system = dynamic_cast<const SystemError*>(&error))
        return {system->domain(), system->code(), system->description()};
    // Other exceptions bring no domain or code that could be read here, so they get a fixed
    // domain, code 0 and what() as their text.
    return {QStringLiteral("std::exception"), 0, QString::fromUtf8(error.what())};
}

bool isPermissionError(const std::exception& error)
{
    const auto* system = dynamic_cast<const SystemError*>(&error);
    if (!system)
        return false;
    // A code has a meaning only within its domain, so the domain is compared before the number.
    if (system->domain() == SystemError::cocoaDomain)
        return system->code() == SystemError::FileReadNoPermission;
    if (system->domain() == SystemError::posixDomain)
        return system->code() == EPERM || system->code() == EACCES;
    return false;
}

QStringList noPermissionParagraphs()
{
    return QCoreApplication::translate("Localizable",
        "Arvenzo does not have permission to access this folder.\n\nIf you previously had "
        "access to it, try relaunching the app to restore it.")
        .split(QStringLiteral("\n\n"));
}

QString quotedForLocale(const QString& text, const QLocale& locale)
{
    return locale.quoteString(text, QLocale::StandardQuotation);
}

namespace {

void presentError(const QString& message)
{
    DispatchQueue::main().async([message] {
        // With no window active (a sheet just closed, another program has the focus) the error still
        // reaches the window the user worked in last.
        States* states = keyWindowStates() ? keyWindowStates().data() : lastKeyWindowStates().data();
        // With neither a current nor a last window no alert is set, but the sound call below still
        // runs.
        if (states) {
            // The text goes in first, so that it is in place when the alert is turned on.
            states->errorText = message;
            states->setShowError(true);
        }
        playSoundRequestingAttention(OperationSound::Error);
    });
}

} // namespace

void showError(const std::exception& error)
{
    // The message is made here: the error object does not outlive the caller.
    presentError(isPermissionError(error) ? noPermissionParagraphs().join(QStringLiteral("\n\n"))
                                          : bridgedError(error).localizedDescription);
}

void showError(const std::exception_ptr& error)
{
    // Rethrowing an empty exception_ptr is undefined behaviour, so null returns early and shows
    // nothing.
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        // Reached for thrown values that do not derive from std::exception and so carry no text to
        // show.
        presentError(QCoreApplication::translate("Localizable", "An unknown error occurred."));
    }
}

void showErrorText(const QString& message)
{
    presentError(
        message.isEmpty() ? QCoreApplication::translate("Standalone", "The git command failed.") : message);
}
