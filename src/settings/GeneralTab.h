#pragma once

class QWidget;
class SettingsWindow;

// The General tab: appearance, path bar, shelf, keys, start-up, folder contents, file operations,
// links, the terminal, remembered options, updates, quitting and sync.
QWidget* makeGeneralTab(SettingsWindow& window);

// The Appearance picker's choice for a stored scheme (0 System, 1 Light, 2 Dark), and back.
int colorSchemeChoice(const class Preferences& preferences);
void setColorSchemeChoice(class Preferences& preferences, int choice);

// The Sounds picker's choice (0 in-app sounds, 1 system sounds, 2 mute), and back.
int soundChoice(const class Preferences& preferences);
void setSoundChoice(class Preferences& preferences, int choice);
