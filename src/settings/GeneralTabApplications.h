#pragma once

#include <QString>

class SettingsForm;
class SettingsWindow;

// The General tab's last sections: the terminal, remembered view options, updates, quitting and
// settings sync.
void addApplicationRows(SettingsForm& form, SettingsWindow& window);

// Whether the terminal at `path` opens at a given folder: a desktop entry that lists inode/directory
// among its types, or a program, which is started in the folder.
bool terminalOpensFolders(const QString& path);
// What the terminal row shows for `path`: the entry's name, else the file's.
QString terminalDisplayName(const QString& path);
