#pragma once

#include <QString>

#include <optional>

class QWidget;

// The question an extraction puts when its archive is encrypted: a password field over the active
// window, counted as a modal alert. None when the user cancels. Main thread.
std::optional<QString> askArchivePasswordForExtraction(const QString& archiveName, bool wrongBefore);

// Gives the engine this question.
void installArchivePasswordPrompt();
