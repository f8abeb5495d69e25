// Sound streams: one sound file held whole in memory, decoded part by part
// into 16-bit PCM and played through one OpenAL source with four buffers that
// are refilled in turn.
//
// The work is split in two halves:
//  - Decoder turns the file's bytes into PCM blocks: Ogg Opus (opusfile, at
//    48000 Hz), Ogg Vorbis (vorbisfile, at the file's rate) or anything else
//    FFmpeg decodes, other Ogg files too (its best audio stream, resampled
//    to 22050 Hz, mono or stereo). It handles looping, seeking, the playing
//    offset and the length, and needs no audio device.
//  - Stream feeds a Decoder's blocks to an OpenAL source.
//
// A sound manager opens a sound in two steps, so that its caller never
// waits for a file to be read or a decoder to be opened: a Stream made
// without a decoder is "opening" (it takes every request and keeps it),
// OpenSound makes the decoder and decodes the first two buffers on another
// thread, and attach hands them to the stream, which then plays.
//
// Neither half locks: the sound manager's mutex serialises every call into
// a stream (OpenSound touches no stream).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct OggOpusFile;
struct OggVorbis_File;

namespace soundengine
{

// Bytes of PCM one refill produces at most (one OpenAL buffer).
constexpr int kBlockSize = 16384;
// The buffers each source cycles through: two are decoded when the sound
// opens (or moves), the streaming thread fills the others at the first
// refill, so a playing source has up to four blocks queued (372 ms of
// 44.1 kHz stereo, 743 ms of 22050 Hz mono) and goes on that long when the
// streaming thread is held back.
constexpr int kBuffers = 4;

namespace priv
{

// A read position over a block of memory: the data source of vorbisfile's
// callbacks and of FFmpeg's input context. Reads and seeks stay inside the
// block; a seek outside it fails with -1 and leaves the position.
struct MemoryReader
{
    const unsigned char* data = nullptr;
    int64_t dataLength = 0;
    int64_t dataPosition = 0;
};

// vorbisfile callbacks over a MemoryReader.
size_t ogg_fread(void* destination, size_t size, size_t count, void* source);
int ogg__fseek64_wrap(void* source, int64_t offset, int whence);
int ogg_fclose(void* source);
long ogg_ftell(void* source);

struct FFmpegState;

} // namespace priv

class Decoder
{
public:
    enum Kind
    {
        kNone,   // could not be opened
        kOpus,
        kVorbis,
        kFFmpeg
    };

    // Takes the file's bytes (allocated with new[]) and opens a decoder over
    // them: "OggS" with an Opus header at byte 28 goes to opusfile, other Ogg
    // files to vorbisfile, the rest to FFmpeg (through the media door,
    // mediaInput.h), and so does an Ogg file that opusfile or vorbisfile
    // does not take. Failures are logged as errors and leave a decoder of
    // kind kNone that is finished. `name` (the file's path) is used in log
    // records.
    Decoder(std::unique_ptr<char[]> data, size_t length, bool loop, const wxString& name);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    Kind kind() const { return m_kind; }
    bool isOpen() const { return m_kind != kNone; }
    // Channels of the PCM (1 or 2) and its sample rate.
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    // Bytes of one PCM frame (all channels).
    int frameBytes() const { return m_channels * 2; }

    // Writes up to `capacity` bytes of interleaved signed 16-bit native-endian
    // PCM (whole frames only) and returns how many. 0 means nothing more:
    // a looping decoder rewinds once and tries again, so only a file that
    // decodes to nothing ends while looping; then `finished` is set (and a
    // file that never gave a sample is logged as an error). A decoding error
    // is logged and ends the data too (-1 is returned, `finished` set).
    int fill(uint8_t* out, int capacity);

    // Moves to `ms` milliseconds from the start (Opus and Vorbis to the
    // sample; FFmpeg decodes from the nearest earlier point and drops what
    // lies before). Clears `finished`. A position outside the sound, or a
    // failing seek, is logged and finishes the decoder; false then.
    bool seek(int ms);
    // The position of the next decoded sample, in milliseconds.
    int offset() const;
    // The length in milliseconds, -1 when unknown.
    int duration() const;

    // Ends the data at once (a stream that cannot play).
    void finish();

    bool looping() const { return m_looping; }
    void setLooping(bool loop) { m_looping = loop; }
    bool finished() const { return m_finished; }
    const wxString& name() const { return m_name; }

private:
    // One pass of decoding without the loop rule: bytes written, -1 on error.
    int decode(uint8_t* out, int capacity);
    int decodeOpus(uint8_t* out, int capacity);
    int decodeVorbis(uint8_t* out, int capacity);
    int decodeFFmpeg(uint8_t* out, int capacity);
    bool seekSamples(int64_t sample, bool rewindForLoop = false);
    bool convertFrame();
    bool resample(const uint8_t** input, int count);
    void drainResampler();
    void packetError();

    // How opusfile or vorbisfile took an Ogg file: opened, not theirs (it
    // goes to FFmpeg), or theirs but not playable (logged).
    enum class OggOpen
    {
        kOpened,
        kNotTaken,
        kFailed
    };
    OggOpen openOpus();
    OggOpen openVorbis();
    bool openFFmpeg();
    // Decodes until the next frame's PCM is pending; false when nothing more
    // comes.
    bool nextFrame();

    std::unique_ptr<char[]> m_data;
    priv::MemoryReader m_memory;
    wxString m_name;
    Kind m_kind = kNone;
    int m_channels = 0;
    int m_frequency = 0;
    bool m_looping = false;
    bool m_finished = true;
    bool m_gaveSound = false; // some PCM was handed out since opening
    OggOpusFile* m_opus = nullptr;
    std::unique_ptr<OggVorbis_File> m_vorbis;
    std::unique_ptr<priv::FFmpegState> m_ffmpeg;
};

// A sound opened off the playing thread: its decoder, moved to the start
// offset, with the PCM of the first two buffers decoded.
struct OpenedSound
{
    std::unique_ptr<Decoder> decoder; // never null; of kind kNone when the sound cannot play
    bool loop = false;                // what the decoder was opened for
    int offset = 0;
    std::vector<uint8_t> blocks[2];   // empty: nothing was decoded for that buffer
};

// Opens a decoder over the file's bytes (null or empty: a decoder that
// cannot play), moves it to `offsetMs` when that is not 0 (a refused seek
// is logged and leaves it finished) and decodes the first two buffers.
// Needs no audio device and touches no stream.
OpenedSound OpenSound(std::unique_ptr<char[]> data, size_t length, bool loop, const wxString& name, int offsetMs);

class Stream
{
public:
    enum State
    {
        kStopped = 0,
        kPaused = 1,
        kPlaying = 2
    };

    // Opens a decoder over the bytes and, when the audio device is there,
    // creates the source with gain `gain` and starts playing at once. Without
    // a decoder, a device or a source the stream is finished and stopped and
    // has no source: it stays silent and the manager removes it. Only the
    // manager sets the listener gain; a stream never touches it.
    Stream(std::unique_ptr<char[]> data, size_t length, bool loop, const wxString& name,
           float gain);
    // A stream that is still opening: playing (its wish), without decoder
    // or source, to start at `offsetMs`. Until attach it keeps what it is
    // asked (play, pause, stop, a position, looping, gain, balance) and
    // answers from that: it is not finished, its offset is the position it
    // is to start from, its length is unknown (-1), nothing is queued.
    Stream(const wxString& name, bool loop, float gain, int offsetMs);
    // Takes the opened decoder and its first buffers, makes the source and
    // plays as the stream was asked meanwhile (paused, it waits with its
    // buffers queued; moved, or looping changed, it decodes anew from the
    // position asked). A decoder that cannot play leaves the stream finished
    // and stopped, without source. Only once; later calls change nothing.
    // With `starts`, a stream that is to play queues its first buffers and
    // adds its source there instead of starting it: the caller starts
    // several sounds at once (alSourcePlayv).
    void attach(OpenedSound opened, std::vector<ALuint>* starts = nullptr);
    // Still waiting for attach.
    bool isOpening() const { return !m_decoder; }
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Decodes the next block into the buffer; false when nothing went in.
    bool stream(ALuint buffer);
    // Makes the source play while the stream is playing, priming its buffers
    // first when none are queued.
    bool playback();
    // Refills the buffers the source has played and, with them, fills those
    // not queued yet, in decoding order; false once the stream has run out
    // and its source has stopped.
    bool update();
    // The streaming thread's test after `update`: the stream plays but its
    // source does not (it ran dry, or never started), so `playback` must
    // start it again. OpenAL's state is asked only when the source may have
    // stopped: a source seen playing stops only when every queued buffer
    // has been played, which the next `update` finds as processed buffers,
    // so until then it is known to play.
    bool sourceNeedsRestart();
    // Moves to a position; the buffers queued from the old one are dropped.
    void setPlayingOffset(int ms);
    // Plays: a paused stream resumes where it was; a stopped one that had
    // finished starts from the beginning again.
    void play();
    // Pauses, keeping the position.
    void pause();
    // Stops and rewinds to the start.
    void stop();

    int getPlayingOffset() const { return m_decoder ? m_decoder->offset() : m_offsetWanted; }
    int getDuration() const { return m_decoder ? m_decoder->duration() : -1; }
    bool getLoop() const { return m_loop; }
    void setLoop(bool loop);
    // Not paused, with a source that OpenAL reports playing.
    bool isPlaying() const;
    // Finished and silent: not paused, and without source or its source not
    // playing. A paused stream is never finished.
    bool hasFinished() const;
    bool isFinished() const { return m_decoder && m_decoder->finished(); }
    // Milliseconds of sound queued on the source and not heard yet: how
    // long it plays on without a refill. -1 when no refill is due at all
    // (not playing, no source, or nothing more to decode).
    int queuedMs() const;
    State state() const { return m_state; }
    ALuint source() const { return m_source; }

    // Source gain (0 silent, 1 full).
    void setGain(float gain);
    // Places the source at (balance, 0, -0.1) in front of the listener:
    // -1 pans left, 1 right.
    void setBalance(float balance);

private:
    bool sourceIsPlaying() const;
    // Queues the first two buffers when none are queued; false when there
    // is nothing to queue.
    bool prime();
    void dropQueuedBuffers();
    // Queues buffers [first, first + count) of m_buffers.
    void queueBuffers(int first, int count);
    // The index of a buffer in m_buffers.
    int bufferIndex(ALuint buffer) const;
    // Makes the source and its buffers with the stream's gain and balance;
    // false (logged) when OpenAL has none to give.
    bool createSource();
    // Puts `bytes` of PCM into the buffer (count of frames noted).
    void fillBuffer(ALuint buffer, const uint8_t* pcm, int bytes);

    std::unique_ptr<Decoder> m_decoder; // null while opening
    wxString m_name;
    bool m_loop = false;
    float m_gain = 1.0f;
    float m_balance = 0.0f;
    // While opening: the position to start from (the offset asked at
    // creation, or by a later move or stop).
    int m_offsetWanted = 0;
    ALuint m_buffers[kBuffers] = {};
    // Frames each buffer holds, and whether it is queued on the source.
    int m_bufferFrames[kBuffers] = {};
    bool m_queued[kBuffers] = {};
    ALuint m_source = 0;
    ALenum m_format = 0;
    State m_state = kStopped;
    // The source was seen playing, and since then no buffer was processed
    // and it was not paused, stopped or moved: it is still playing.
    bool m_seenPlaying = false;
    // The device generation the source belongs to: after the device was
    // closed (and perhaps opened again) the names are not ours any more.
    unsigned m_generation = 0;
    std::vector<uint8_t> m_block;
};

namespace priv
{

// Opens the device (null on failure). The default one opens the default
// device; tests open a loopback device.
using DeviceOpener = ALCdevice* (*)();

// The one OpenAL device and context of the process.
extern ALCdevice* audioDevice;
extern ALCcontext* audioContext;

class AudioDevice
{
public:
    // Opens the device and makes a context current on first use. Failures
    // are logged as errors ("Failed to open the audio device", "Failed to
    // create the audio context") and written to standard output; a failed
    // open is not retried until close. True when a context is current;
    // false, without a message, after shutDown.
    static bool ensure();
    // Destroys the context and closes the device. Every stream must be gone
    // before; the next ensure opens the device again.
    static void close();
    // Closes the device for the rest of the process (the player ends): no
    // ensure opens it again, whichever thread asks and whenever, since the
    // decision is taken under the device's lock. Every stream must be gone
    // before.
    static void shutDown();
    // Replaces the opener (null: the default device) and the attributes of
    // the context (null: none). Closes an open device, and lifts a shut-down
    // (tests).
    static void setOpener(DeviceOpener opener, const ALCint* contextAttributes = nullptr);
    // The default opener without attributes, no shut-down and no failed
    // open, as a fresh process has them: setOpener(nullptr) when a test left
    // them otherwise;
    // an open device of the default opener stays open (tests).
    static void resetForTests();
    // Counts the devices opened so far in the process.
    static unsigned generation();
    static bool isOpen();
};

// Opens the audio device if it is not open yet; true when it is.
inline bool ensureALInit()
{
    return AudioDevice::ensure();
}

} // namespace priv

} // namespace soundengine
