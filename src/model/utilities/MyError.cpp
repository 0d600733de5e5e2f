/*
 * Builds both stored forms, m_what from m_text because text is moved from.
 */
#include "model/utilities/MyError.h"

MyError::MyError(QString text)
    : m_text(std::move(text))
    , m_what(m_text.toStdString())
{ }
