#include "model/prefs/States.h"

States::States(QObject* parent)
    : QObject(parent)
{ }

void States::setShowError(bool value)
{
    m_showError = value;
    // Raised again while already raised still means "show this message".
    emit showErrorChanged();
}

void States::setSelectionNeedsUpdate(bool value)
{
    m_selectionNeedsUpdate = value;
    // Set again while still set asks the observers once more.
    emit selectionNeedsUpdateChanged();
}
