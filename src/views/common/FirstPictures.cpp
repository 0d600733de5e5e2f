#include "views/common/FirstPictures.h"

#include "platform/ThemeIcons.h"

#include <chrono>

namespace {

// Longer than the decoding of a screen's pictures takes, short enough not to be waited for.
constexpr std::chrono::milliseconds longestWait {250};
// About what a covered paint, the workers' answer and another paint take on a busy machine: a screen
// of a few kinds of items decodes well within it.
constexpr std::chrono::milliseconds decodedHereAtMost {50};

} // namespace

FirstPictures::FirstPictures(QWidget* widget)
    : m_widget(widget)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(longestWait);
    QObject::connect(&m_limit, &QTimer::timeout, widget, [this] {
        m_expecting = false;
        if (m_widget)
            m_widget->update();
    });
}

void FirstPictures::expect()
{
    m_expecting = true;
    m_limit.start();
}

ThemeIcons::DecodingHere FirstPictures::decodeHere() const
{
    return ThemeIcons::DecodingHere(m_expecting, decodedHereAtMost);
}

quint64 FirstPictures::mark() const
{
    return ThemeIcons::standInsDrawn();
}

bool FirstPictures::hides(quint64 mark, bool paintedRows)
{
    if (!m_expecting || !paintedRows)
        return false;
    if (ThemeIcons::standInsDrawn() != mark)
        return true;
    m_expecting = false;
    m_limit.stop();
    return false;
}
