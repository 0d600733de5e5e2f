// Sounds and films in the preview panel, played with Qt Multimedia, loaded on first use.

#include "platform/LoadableModule.h"
#include "views/quicklook/MediaPlayerModule.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <climits>

namespace {

QString clockText(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The theme's icon (its symbolic form first, the only one some themes have), else the style's.
QIcon playerIcon(const char* name, const QIcon& fallback)
{
    const QString plain = QString::fromLatin1(name);
    for (const QString& candidate : {plain + QStringLiteral("-symbolic"), plain}) {
        if (QIcon::hasThemeIcon(candidate))
            return QIcon::fromTheme(candidate);
    }
    return fallback;
}

// The film's picture or the sound's icon, and below it play/pause, the position and the times.
// The state is mirrored in the properties "playing" (bool), "duration" and "position" (ms) and
// "failed" (bool), for those that know the widget only as a QWidget.
class PreviewPlayer final : public QWidget
{
public:
    PreviewPlayer(const QUrl& url, bool video, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("mediaPlayer"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_player = new QMediaPlayer(this);
        // Qt's audio renderer writes to a sink that never opened when the machine has no audio
        // device, and crashes: there the player runs silent, its picture and times still go.
        if (!QMediaDevices::audioOutputs().isEmpty()) {
            m_audio = new QAudioOutput(this);
            m_player->setAudioOutput(m_audio);
        }
        if (video) {
            auto* picture = new QVideoWidget(this);
            picture->setObjectName(QStringLiteral("picture"));
            picture->setFocusPolicy(Qt::NoFocus);
            picture->setAspectRatioMode(Qt::KeepAspectRatio);
            m_player->setVideoOutput(picture);
            layout->addWidget(picture, 1);
        } else {
            auto* icon = new QLabel(this);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(QIcon::fromTheme(QStringLiteral("audio-x-generic"))
                                .pixmap(QSize(128, 128), devicePixelRatioF()));
            layout->addWidget(icon, 1);
        }

        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(10, 6, 10, 6);
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("playPause"));
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setAutoRaise(true);
        m_button->setIconSize(QSize(24, 24));
        m_slider = new QSlider(Qt::Horizontal, this);
        m_slider->setObjectName(QStringLiteral("position"));
        m_slider->setFocusPolicy(Qt::NoFocus);
        m_slider->setRange(0, 0);
        m_time = new QLabel(this);
        m_time->setObjectName(QStringLiteral("time"));
        bar->addWidget(m_button);
        bar->addWidget(m_slider, 1);
        bar->addWidget(m_time);
        layout->addLayout(bar);

        connect(m_button, &QToolButton::clicked, this, [this] {
            if (m_player->playbackState() == QMediaPlayer::PlayingState)
                m_player->pause();
            else
                m_player->play();
        });
        connect(m_slider, &QSlider::sliderMoved, m_player,
            [this](int position) { m_player->setPosition(position); });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { showState(); });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this] { showState(); });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this] { showState(); });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
            setProperty("failed", true);
            m_time->setText(m_player->errorString());
        });
        setProperty("failed", false);
        showState();
        m_player->setSource(url);
    }

    ~PreviewPlayer() override { m_player->stop(); }

    void setPlaying(bool playing)
    {
        if (playing)
            m_player->play();
        else
            m_player->pause();
    }

private:
    void showState()
    {
        const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
        setProperty("playing", playing);
        setProperty("duration", m_player->duration());
        setProperty("position", m_player->position());
        m_button->setIcon(playerIcon(playing ? "media-playback-pause" : "media-playback-start",
            style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay)));
        m_button->setToolTip(playing ? QCoreApplication::translate("PreviewPlayer", "Pause")
                                     : QCoreApplication::translate("PreviewPlayer", "Play"));
        if (!m_slider->isSliderDown()) {
            m_slider->setRange(0, int(std::min<qint64>(m_player->duration(), INT_MAX)));
            m_slider->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
        }
        if (!property("failed").toBool())
            m_time->setText(
                clockText(m_player->position()) + QStringLiteral(" / ") + clockText(m_player->duration()));
    }

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QToolButton* m_button = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
};

class PlayerFactory final : public MediaPlayerFactory
{
public:
    // The application chose before its threads started; another host, such as a test, chooses here.
    PlayerFactory() { chooseMediaBackEnd(); }

    QWidget* makePlayer(const QUrl& url, bool video, QWidget* parent) override
    {
        return new PreviewPlayer(url, video, parent);
    }

    void setPlaying(QWidget* player, bool playing) override
    {
        if (auto* ours = dynamic_cast<PreviewPlayer*>(player))
            ours->setPlaying(playing);
    }
};

PlayerFactory factory;

} // namespace

ARVENZO_MODULE_ENTRY(MediaPlayerFactory, &factory)
