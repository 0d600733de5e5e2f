#include "model/utilities/UtilitySettings.h"

namespace UtilitySettings {

// The settings store is not in the build yet: every setting reads as its default.
bool mute()
{
    return false;
}

bool systemSounds()
{
    return false;
}

} // namespace UtilitySettings
