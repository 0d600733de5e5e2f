#pragma once

#include <QMap>
#include <QString>

class Preferences;
class States;

// The interface state of a window in the twelve "ui." texts crash reports carry: view kind, bars,
// panels, search mode, tab count. Nothing that names a file, a folder or a password.
using InterfaceContext = QMap<QString, QString>;

InterfaceContext interfaceContextOf(const States& states, const Preferences& preferences, int tabCount);

// Hands the context to the crash reporter unless it equals the last one handed over in this
// process; whether it was handed over. Main thread.
bool handOverInterfaceContext(const InterfaceContext& context);
