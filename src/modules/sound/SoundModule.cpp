// Sound files through Qt Multimedia and the theme's sounds through libcanberra, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/SoundPlayback.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSoundEffect>

#include <canberra.h>

namespace {

class SoundModulePlayer final : public SoundPlayer
{
public:
    void playFile(quint32 id, const QUrl& url) override
    {
        QPointer<QSoundEffect>& effect = m_effects[id];
        if (!effect) {
            // Owned by the application object, so they go with it.
            effect = new QSoundEffect(QCoreApplication::instance());
            effect->setSource(url);
        }
        effect->play();
    }

    QString playThemeSound(const QByteArray& eventName) override
    {
        QString problem;
        if (!m_triedContext) {
            m_triedContext = true;
            if (const int result = ca_context_create(&m_context); result != CA_SUCCESS) {
                m_context = nullptr;
                problem = QString::fromUtf8(ca_strerror(result));
            } else {
                ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Arvenzo Pro", CA_PROP_APPLICATION_ID,
                    "com.quenlith.arvenzo-pro", nullptr);
            }
        }
        // A missing sound server or theme is normal on many desktops; it is not worth a line each time.
        if (m_context)
            ca_context_play(m_context, 0, CA_PROP_EVENT_ID, eventName.constData(), nullptr);
        return problem;
    }

private:
    // Main thread only.
    QHash<quint32, QPointer<QSoundEffect>> m_effects;
    // Used from one serial queue only.
    bool m_triedContext = false;
    ca_context* m_context = nullptr;
};

SoundModulePlayer player;

} // namespace

ARVENZO_MODULE_ENTRY(SoundPlayer, &player)
