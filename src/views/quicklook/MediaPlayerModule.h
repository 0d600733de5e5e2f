#pragma once

#include <QtGlobal>

class QUrl;
class QWidget;

// Sounds and films played with Qt Multimedia in the preview panel (module "player"), so that only a
// preview of a media file loads the multimedia libraries.
class MediaPlayerFactory
{
public:
    static constexpr const char* moduleName = "player";
    static constexpr const char* interfaceName = "MediaPlayerFactory 2";

    virtual ~MediaPlayerFactory() = default;

    // A player of the media file at `url`, owned by `parent`: the film's picture (for a film), a
    // play/pause button, the position and the length. It starts paused at the beginning and stops
    // when it is deleted. Main thread.
    virtual QWidget* makePlayer(const QUrl& url, bool video, QWidget* parent) = 0;
    // Starts or pauses a player makePlayer made. Main thread.
    virtual void setPlaying(QWidget* player, bool playing) = 0;
};

// Chooses the back end the module plays through, in the environment, where Qt Multimedia reads it:
// Qt picks GStreamer first, whose playback elements a desktop may lack, and the FFmpeg back end plays
// through the libav libraries the application needs anyway. A choice made in the environment stands.
// Before any other thread starts: a variable set later races with the threads that read the
// environment, those starting processes among them.
inline void chooseMediaBackEnd()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
