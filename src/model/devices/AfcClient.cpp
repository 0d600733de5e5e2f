/*
 * Formats the message in the constructor, so that what() can return a pointer without throwing.
 */
#include "model/devices/AfcClient.h"

// m_what reads m_path, as `path` is already moved from; m_path must stay declared before it.
AfcError::AfcError(int code, QString operation, QString path)
    : m_code(code)
    , m_path(std::move(path))
    , m_what(QStringLiteral("%1 failed for “%2” (device file service error %3)")
                 .arg(operation, m_path)
                 .arg(code)
                 .toStdString())
{ }
