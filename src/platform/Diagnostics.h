#pragma once

#include <QString>

// Writes one diagnostic line to standard output ("Type.method: what happened"). Any thread.
void writeDiagnostic(const QString& line);
