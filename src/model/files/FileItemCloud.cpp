// The cloud state of an item.
#include "model/files/FileItem.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Diagnostics.h"

#include <cstdio>

std::pair<std::optional<CloudState>, bool> FileItem::computeCloudState() const
{
    CloudItemValues values;
    try {
        // This system has no cloud drive provider: an item that can be read is not a cloud item.
        statAttributes(path(), false);
        values.isUbiquitousItem = false;
    } catch (const SystemError& error) {
        writeDiagnostic(QStringLiteral("computeCloudState: ") + error.description());
        return {std::nullopt, false};
    }
    return {cloudStateFromValues(values), true};
}
