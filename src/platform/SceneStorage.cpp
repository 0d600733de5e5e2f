/*
 * Gives each scene a UserDefaults suite under a random identifier, and discards one by removing
 * its keys at once and its file later on a queue.
 */
#include "platform/SceneStorage.h"

#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QUuid>

namespace SceneStorage {

QString newIdentifier()
{
    return QStringLiteral("scene-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

UserDefaults& storage(const QString& identifier)
{
    return UserDefaults::suite(identifier);
}

void discard(const QString& identifier)
{
    if (!UserDefaults::isValidSuiteName(identifier))
        return;
    UserDefaults& defaults = UserDefaults::suite(identifier);
    for (const QString& key : defaults.keys())
        defaults.remove(key);
    // Shared by later calls. The task captures a pointer, so the suite must outlive it.
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.scene-storage"));
    queue.async([defaults = &defaults] {
        // The emptied group is written first, so no pending write brings the file back afterwards.
        defaults->synchronize();
        QFile::remove(defaults->filePath());
    });
}

} // namespace SceneStorage
