/*
 * Plays a sound file by decoding it with libsndfile through QFile callbacks and writing 16-bit
 * buffers to a replaceable output, which is a non-blocking ALSA device by default. Play opens the
 * file, loads libsndfile, checks the header and hands the open sound to Stream. Stream opens the
 * output, runs the stop test before each buffer, writes the buffer, drains only after a natural
 * end, and closes the output whenever its open succeeded. Both shared libraries are bound on first
 * use through function-local statics. The output factory and the stop check are process-wide
 * globals; while they are empty, AlsaOutput and the mouse-button test are used.
 */
#include "SoundPlayer.h"

#include "LMainContext.h"
#include "LThread.h"
#include "SharedLibrary.h"

#include <QFile>
#include <QGuiApplication>

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <chrono>
#include <thread>

namespace {

// Both stay empty until a setter fills them. Play reads the factory for each sound, and Stream
// reads the check once per sound, so a change takes effect from the next sound.
SoundPlayer::OutputFactory gFactory;
std::function<bool()> gStopCheck;

// True when a cooperative thread, not the main context, is running on the GUI thread; there
// WaitBriefly yields instead of sleeping.
bool OnCooperativeThread()
{
    return LMainContext::OnGuiThread() && !LThread::InMainContext();
}

// A short wait that never blocks a cooperative thread.
void WaitBriefly()
{
    if (OnCooperativeThread()) {
        LThread::Yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The cast fails for a console QCoreApplication or when no application exists. No button is then
// reported down, so the sound plays to its end.
bool MouseButtonDown()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QGuiApplication::mouseButtons() != Qt::NoButton;
}

// Installed before the device is opened so that ALSA's own messages are discarded instead of
// printed.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// libasound, loaded when the first sound is played through it.
struct AlsaCalls {
    decltype(&snd_lib_error_set_handler) set_error_handler;
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_set_params) set_params;
    decltype(&snd_pcm_writei) writei;
    decltype(&snd_pcm_recover) recover;
    decltype(&snd_pcm_state) state;
    decltype(&snd_pcm_delay) delay;
    decltype(&snd_pcm_close) close;
};

// The library's calls, or null (said once on the standard error) when it cannot be used.
const AlsaCalls* Alsa()
{
    // The static binds the library once, on the first call; every later call returns the same
    // table or null.
    static const LibraryCalls<AlsaCalls> alsa(
        BREVANTO_ASOUND_SONAME, "The sound output library", "Sound:", [](SharedLibrary& l, AlsaCalls& c) {
            l.Bind(c.set_error_handler, "snd_lib_error_set_handler")
                .Bind(c.open, "snd_pcm_open")
                .Bind(c.set_params, "snd_pcm_set_params")
                .Bind(c.writei, "snd_pcm_writei")
                .Bind(c.recover, "snd_pcm_recover")
                .Bind(c.state, "snd_pcm_state")
                .Bind(c.delay, "snd_pcm_delay")
                .Bind(c.close, "snd_pcm_close");
        });
    return alsa.Get();
}

// Plays through ALSA's "default" device; without libasound no device opens (kNoSoundDeviceErr).
class AlsaOutput : public SoundOutput {
public:
    ~AlsaOutput() override { Close(); }

    OSErr Open(int sampleRate, int channels) override
    {
        // Without libasound this returns kNoSoundDeviceErr and touches nothing.
        if (!mAlsa)
            return SoundPlayer::kNoSoundDeviceErr;
        mAlsa->set_error_handler(&SilentAlsaErrors);
        if (mAlsa->open(&mPCM, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            mPCM = nullptr;
            return SoundPlayer::kNoSoundDeviceErr;
        }
        // Two bytes per 16-bit sample, times the channel count.
        mFrameBytes = 2 * channels;
        const long framesPerBuffer = SoundPlayer::kBufferBytes / mFrameBytes;
        // The latency asked for, in microseconds, is two buffers' worth of frames. For stereo at
        // 44100 Hz, 65536 / 4 = 16384 frames per buffer, and 2 × 16384 × 1000000 / 44100 gives
        // 743038. The max guards against a zero rate.
        const unsigned latency = unsigned(2 * framesPerBuffer * 1000000LL / std::max(1, sampleRate));
        // The format is interleaved signed 16-bit in native order, as Stream writes it, and the 1
        // lets ALSA resample. A failure here closes the device that was already opened.
        if (mAlsa->set_params(mPCM, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                              unsigned(sampleRate), 1, latency) < 0) {
            Close();
            return SoundPlayer::kNoSoundDeviceErr;
        }
        return noErr;
    }

    OSErr Write(const QByteArray& samples) override
    {
        const char* bytes = samples.constData();
        // The count is in frames, so any trailing bytes that make less than a whole frame are not
        // written.
        snd_pcm_uframes_t left = snd_pcm_uframes_t(samples.size() / mFrameBytes);
        while (left > 0) {
            const snd_pcm_sframes_t written = mAlsa->writei(mPCM, bytes, left);
            // In non-blocking mode -EAGAIN means the device buffer is full, so the same frames are
            // retried after a short wait.
            if (written == -EAGAIN) {
                WaitBriefly();
                continue;
            }
            if (written < 0) {
                // Other errors, such as an underrun, get one silent recovery and the write is
                // retried. Only an error that cannot be recovered ends the write with ioErr.
                if (mAlsa->recover(mPCM, int(written), 1) < 0)
                    return ioErr;
                continue;
            }
            bytes += written * mFrameBytes;
            left -= snd_pcm_uframes_t(written);
        }
        return noErr;
    }

    void Drain() override
    {
        // Polls the queued delay until the device stops running or has nothing left. It gives up
        // after ten seconds so a stalled device cannot hold the caller.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            snd_pcm_sframes_t delay = 0;
            if (mAlsa->state(mPCM) != SND_PCM_STATE_RUNNING || mAlsa->delay(mPCM, &delay) < 0 || delay <= 0)
                return;
            WaitBriefly();
        }
    }

    void Close() override
    {
        // The handle is cleared, so the destructor's call after Stream's Close does nothing.
        if (mPCM)
            mAlsa->close(mPCM);
        mPCM = nullptr;
    }

private:
    // libasound is bound when the first output is constructed, not when the program starts.
    const AlsaCalls* mAlsa = Alsa();
    snd_pcm_t* mPCM = nullptr;
    int mFrameBytes = 4;
};

// libsndfile, loaded when the first sound plays (it brings the FLAC, Ogg, Vorbis, Opus and MP3
// libraries with it).
struct SoundFileCalls {
    decltype(&sf_open_virtual) open_virtual;
    decltype(&sf_read_short) read_short;
    decltype(&sf_close) close;
};

// The library's calls, or null (said once on the standard error) when it cannot be used.
const SoundFileCalls* SoundFile()
{
    static const LibraryCalls<SoundFileCalls> sound(
        BREVANTO_SNDFILE_SONAME, "The sound file library", "Sound:", [](SharedLibrary& l, SoundFileCalls& c) {
            l.Bind(c.open_virtual, "sf_open_virtual").Bind(c.read_short, "sf_read_short").Bind(c.close, "sf_close");
        });
    return sound.Get();
}

// libsndfile reading a Qt file (compiled-in resources have no path of their own).
sf_count_t DeviceLength(void* device) { return static_cast<QFile*>(device)->size(); }
// Turns the whence value into an absolute QFile position and returns the new position, or -1 when
// the seek fails.
sf_count_t DeviceSeek(sf_count_t offset, int whence, void* device)
{
    auto* file = static_cast<QFile*>(device);
    const sf_count_t base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    return file->seek(base + offset) ? file->pos() : -1;
}
sf_count_t DeviceRead(void* buffer, sf_count_t count, void* device)
{
    return static_cast<QFile*>(device)->read(static_cast<char*>(buffer), count);
}
// Sounds are only read, so a write reports no bytes written.
sf_count_t DeviceWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t DeviceTell(void* device) { return static_cast<QFile*>(device)->pos(); }

OSErr Stream(const SoundFileCalls& sf, SNDFILE* sound, const SF_INFO& info, SoundOutput& output)
{
    // The caller keeps and closes `sound`; Stream opens and closes only the output.
    if (OSErr err = output.Open(info.samplerate, info.channels))
        return err;
    // Rounded down to whole frames so no buffer splits a frame. With 3 channels, 32768 / 3 = 10922
    // frames, which is 32766 samples or 65532 bytes.
    const int samplesPerBuffer = (SoundPlayer::kBufferBytes / 2 / info.channels) * info.channels;
    QByteArray buffer(samplesPerBuffer * 2, '\0');
    const std::function<bool()> stop = gStopCheck ? gStopCheck : MouseButtonDown;
    OSErr result = noErr;
    bool stopped = false;
    for (;;) {
        if (stop()) {
            stopped = true;
            break;
        }
        // read_short counts samples, not frames. A short last read is written with only its filled
        // bytes, and zero or an error ends the loop.
        const sf_count_t read = sf.read_short(sound, reinterpret_cast<short*>(buffer.data()), samplesPerBuffer);
        if (read <= 0)
            break;
        if ((result = output.Write(buffer.left(int(read) * 2))) != noErr)
            break;
    }
    // After a stop or a write error the drain is skipped, so the call returns at once; the output
    // is closed either way.
    if (!stopped && result == noErr)
        output.Drain();
    output.Close();
    return result;
}

} // namespace

OSErr SoundPlayer::Play(const QString& pathOrResource)
{
    QFile file(pathOrResource);
    // A missing or unreadable file is reported before libsndfile is loaded.
    if (!file.exists())
        return fnfErr;
    if (!file.open(QIODevice::ReadOnly))
        return permErr;
    const SoundFileCalls* sf = SoundFile();
    if (!sf)
        return kNoSoundLibraryErr;
    // The fields follow SF_VIRTUAL_IO's order (length, seek, read, write, tell), and each callback
    // receives the QFile as its user data.
    SF_VIRTUAL_IO io {DeviceLength, DeviceSeek, DeviceRead, DeviceWrite, DeviceTell};
    SF_INFO info {};
    SNDFILE* sound = sf->open_virtual(&io, SFM_READ, &info, &file);
    if (!sound)
        return kInvalidSoundErr;
    // A header that opens but promises no channels, rate or frames plays nothing.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        sf->close(sound);
        return kInvalidSoundErr;
    }
    std::unique_ptr<SoundOutput> output = gFactory ? gFactory() : std::make_unique<AlsaOutput>();
    // A factory that returns null is reported as kNoSoundDeviceErr.
    const OSErr result = output ? Stream(*sf, sound, info, *output) : kNoSoundDeviceErr;
    sf->close(sound);
    return result;
}

void SoundPlayer::SetOutputFactory(OutputFactory factory)
{
    gFactory = std::move(factory);
}

void SoundPlayer::SetStopCheck(std::function<bool()> check)
{
    gStopCheck = std::move(check);
}
