/*
 * Asks the loaded `DesktopServices` module for the applications; without that module the list is
 * empty.
 */
#include "platform/ApplicationsForType.h"

#include "platform/DesktopServices.h"
#include "platform/LoadableModule.h"

QList<QUrl> applicationsForType(const QString& mimeType)
{
    DesktopServices* registry = loadedModule<DesktopServices>();
    return registry ? registry->applicationsForType(mimeType) : QList<QUrl>();
}
