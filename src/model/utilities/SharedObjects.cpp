#include "model/utilities/SharedObjects.h"

#include "model/prefs/States.h"

QPointer<States>& keyWindowStates()
{
    static QPointer<States> states;
    return states;
}

RegisteredSoundIDs& registeredSoundIDs()
{
    static RegisteredSoundIDs ids;
    return ids;
}
