#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <exception>

// An error as the rest of the application compares it: its domain, code and the description a user
// reads. System errors keep their own domain and code; the application's errors report theirs.
struct BridgedError
{
    QString domain;
    int code = 0;
    QString localizedDescription;
};

BridgedError bridgedError(const std::exception& error);

// True for a refused read in the file-error domain (257) and for EPERM and EACCES in the POSIX
// domain. The application's own errors, MyForbiddenError included, are never permission errors.
bool isPermissionError(const std::exception& error);

// The localised no-permission message, split into its paragraphs.
QStringList noPermissionParagraphs();

// The text between the locale's quotation marks.
QString quotedForLocale(const QString& text, const QLocale& locale = QLocale());

// Shows an error in the active window's alert, plays the error sound and asks for the user's
// attention. Any thread; returns at once, the work runs later on the main thread, in call order.
void showError(const std::exception& error);
void showError(const std::exception_ptr& error);
// As showError with a finished message; an empty message means the git command failed.
void showErrorText(const QString& message);
