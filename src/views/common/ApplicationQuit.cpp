/*
 * Keeps one handler for the whole process in a function-local static, and uses Qt's own quit while
 * it is empty.
 */
#include "views/common/ApplicationQuit.h"

#include <QCoreApplication>

namespace {

std::function<void()>& quitHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void setQuitHandler(std::function<void()> quit)
{
    quitHandler() = std::move(quit);
}

void requestApplicationQuit()
{
    if (quitHandler())
        quitHandler()();
    else
        QCoreApplication::quit();
}
