#pragma once

#include <QString>

#include <optional>

class QWidget;

// The question an extraction puts when its archive is encrypted: a password field over the active
// window, counted as a modal alert. None when the user cancels. Main thread.
std::optional<QString> askArchivePasswordForExtraction(const QString& archiveName, bool wrongBefore);

// The password for a new protected archive, typed twice: none when the user cancels. The button that
// compresses is enabled only while both fields hold the same text. Main thread.
std::optional<QString> askPasswordForNewArchive(const QString& archiveName);

// Gives the engine this question.
void installArchivePasswordPrompt();
