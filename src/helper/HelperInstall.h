#pragma once

#include <QString>

// `arvenzo-helper --install`, run as root through pkexec when the bus cannot start the helper:
// copies the helper's service file, bus policy and polkit action from the helper's own installed
// data into the folders the bus and polkit read. It never takes a path from its caller.
namespace HelperInstall {

struct Layout
{
    // Where the installed helper keeps its copies of the three files.
    QString dataFolder;
    QString serviceFolder;
    QString busPolicyFolder;
    QString polkitActionsFolder;
};

// The folders fixed when the helper was built.
Layout installedLayout();

// Copies the three files; "" on success, else why not. The files and every folder above them must
// belong to root and be writable by root alone, since what they say decides who may act as root.
QString installSystemFiles(const Layout& layout);

} // namespace HelperInstall
