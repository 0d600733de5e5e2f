#pragma once

#include <QString>

// The name the sidebar gives the volume mounted at `mountPoint`: its label, the computer's name for
// the system's disk, else the mount point's last component. Any thread.
QString volumeDisplayName(const QString& mountPoint);
