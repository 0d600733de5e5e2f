#pragma once

#include "support/TestUtils.h"

#include <QProcess>
#include <QString>

#include <chrono>

// A private X server, for what the offscreen platform of the other tests lacks: the desktop's menu
// bar, the server's own order of a window's exposure and focus. Xvfb picks a free display and tells it.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        m_server.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
        QByteArray number;
        waitUntil(
            [&] {
                number += m_server.readAllStandardOutput();
                return number.endsWith('\n') || m_server.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(20));
        bool isNumber = false;
        number.trimmed().toInt(&isNumber);
        if (isNumber)
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~PrivateXServer()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

    // Empty when no server could be started.
    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};
