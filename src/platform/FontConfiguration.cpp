#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace FontConfiguration {

void load()
{
    // Two threads that read it at once each make a configuration; the first one made is kept.
    FcInit();
}

} // namespace FontConfiguration
