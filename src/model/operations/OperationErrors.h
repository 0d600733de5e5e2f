#pragma once

#include <QString>

#include <exception>

// How the engine sorts a failed step.
enum class FailureClass {
    // Our own cancel: dropped without a word.
    cancelled,
    // Not a file error (the application's own, or codes outside the file range): shown, then skipped.
    shownOnly,
    // The destination exists: a name conflict question.
    conflict,
    // Any other file error: the error question.
    error
};

// `operationCancelled`: whether the operation itself was cancelled; a cancel error from elsewhere
// is shown like any other failure.
FailureClass classifyFailure(const std::exception& error, bool operationCancelled);

// The text a user reads for the failure.
QString failureDescription(const std::exception& error);

// One diagnostic line on standard output ("routine: error"); never shown to the user.
void printDiagnostic(const QString& line);

// A text of the file operations, in the user's language.
QString operationText(const char* source);
// A text that counts something: "%n" in it stands for `count`, in the plural form the count takes.
QString operationText(const char* source, qint64 count);
