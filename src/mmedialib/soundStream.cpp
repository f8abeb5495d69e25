// The OpenAL half of a sound stream, and the process's one audio device.
#include "mmedialib/soundStream.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace soundengine
{

namespace
{
// The unqueue loops handle 1 to 100 buffers and nothing outside that range.
constexpr ALint kMaxBuffers = 100;
} // namespace

// ---------------------------------------------------------------------------
// Opening

OpenedSound OpenSound(std::unique_ptr<char[]> data, size_t length, bool loop, const wxString& name, int offsetMs)
{
    OpenedSound opened;
    opened.loop = loop;
    opened.offset = offsetMs;
    if (!data)
        length = 0;
    opened.decoder = std::make_unique<Decoder>(std::move(data), length, loop, name);
    Decoder& decoder = *opened.decoder;
    if (!decoder.isOpen())
        return opened;
    if (offsetMs != 0)
        decoder.seek(offsetMs);
    for (std::vector<uint8_t>& block : opened.blocks)
    {
        if (decoder.finished())
            break;
        block.resize(kBlockSize);
        const int bytes = decoder.fill(block.data(), kBlockSize);
        block.resize(static_cast<size_t>(std::max(bytes, 0)));
    }
    return opened;
}

// ---------------------------------------------------------------------------
// Stream

Stream::Stream(std::unique_ptr<char[]> data, size_t length, bool loop, const wxString& name, float gain)
    : Stream(name, loop, gain, 0)
{
    attach(OpenSound(std::move(data), length, loop, name, 0));
}

Stream::Stream(const wxString& name, bool loop, float gain, int offsetMs)
    : m_name(name), m_loop(loop), m_gain(gain), m_offsetWanted(offsetMs), m_state(kPlaying), m_block(kBlockSize)
{
}

void Stream::attach(OpenedSound opened, std::vector<ALuint>* starts)
{
    if (m_decoder || !opened.decoder)
        return;
    m_decoder = std::move(opened.decoder);
    if (!m_decoder->isOpen())
    {
        m_state = kStopped;
        return;
    }
    // No device: the stream finishes at once and the game runs silent.
    if (!priv::AudioDevice::ensure() || !createSource())
    {
        m_decoder->finish();
        m_state = kStopped;
        return;
    }
    m_decoder->setLooping(m_loop);
    if (m_offsetWanted != opened.offset || m_loop != opened.loop)
    {
        // Moved, stopped or looping changed while it opened: the buffers
        // decoded meanwhile are not what is to be heard.
        m_decoder->seek(m_offsetWanted);
    }
    else if (!opened.blocks[0].empty())
    {
        fillBuffer(m_buffers[0], opened.blocks[0].data(), static_cast<int>(opened.blocks[0].size()));
        int count = 1;
        if (!opened.blocks[1].empty())
        {
            fillBuffer(m_buffers[1], opened.blocks[1].data(), static_cast<int>(opened.blocks[1].size()));
            count = 2;
        }
        queueBuffers(0, count);
    }
    if (m_state != kPlaying)
        return;
    if (!starts)
        playback();
    else if (prime())
        starts->push_back(m_source);
}

bool Stream::createSource()
{
    alGetError();
    alGenBuffers(kBuffers, m_buffers);
    if (alGetError() != AL_NO_ERROR)
        std::fill(std::begin(m_buffers), std::end(m_buffers), 0u);
    else
    {
        alGenSources(1, &m_source);
        if (alGetError() != AL_NO_ERROR)
            m_source = 0;
    }
    if (!m_source)
    {
        QLOG_ERROR("Cannot create an OpenAL source for the sound file '%s'.", m_name);
        if (m_buffers[0])
            alDeleteBuffers(kBuffers, m_buffers);
        std::fill(std::begin(m_buffers), std::end(m_buffers), 0u);
        return false;
    }
    m_generation = priv::AudioDevice::generation();
    m_format = m_decoder->channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alSourcef(m_source, AL_PITCH, 1.0f);
    alSourcef(m_source, AL_GAIN, m_gain);
    alSource3f(m_source, AL_POSITION, m_balance, 0.0f, -0.1f);
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcei(m_source, AL_LOOPING, AL_FALSE); // looping rewinds the decoder
    return true;
}

Stream::~Stream()
{
    // After the device was closed the names belong to nobody (or to a newer
    // device): leave them alone.
    if (!m_source || m_generation != priv::AudioDevice::generation() || !priv::AudioDevice::isOpen())
        return;
    alSourceStop(m_source);
    dropQueuedBuffers();
    alDeleteSources(1, &m_source);
    alDeleteBuffers(kBuffers, m_buffers);
}

bool Stream::sourceIsPlaying() const
{
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void Stream::dropQueuedBuffers()
{
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (queued < 1 || queued > kMaxBuffers)
        return;
    ALuint names[kMaxBuffers];
    alSourceUnqueueBuffers(m_source, queued, names);
    std::fill(std::begin(m_queued), std::end(m_queued), false);
}

void Stream::queueBuffers(int first, int count)
{
    alSourceQueueBuffers(m_source, count, m_buffers + first);
    for (int i = first; i < first + count; ++i)
        m_queued[i] = true;
}

int Stream::bufferIndex(ALuint buffer) const
{
    for (int i = 1; i < kBuffers; ++i)
        if (buffer == m_buffers[i])
            return i;
    return 0;
}

int Stream::queuedMs() const
{
    if (m_state != kPlaying || !m_source || m_decoder->finished() || m_decoder->frequency() <= 0)
        return -1;
    long frames = 0;
    for (int i = 0; i < kBuffers; ++i)
        if (m_queued[i])
            frames += m_bufferFrames[i];
    // The offset counts from the first buffer still queued; buffers played
    // since the last refill are still queued and counted above.
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    frames = std::max(0L, frames - offset);
    return static_cast<int>(frames * 1000 / m_decoder->frequency());
}

bool Stream::stream(ALuint buffer)
{
    if (!m_source || m_decoder->finished())
        return false;
    const int bytes = m_decoder->fill(m_block.data(), kBlockSize);
    if (bytes <= 0)
        return false;
    fillBuffer(buffer, m_block.data(), bytes);
    return true;
}

void Stream::fillBuffer(ALuint buffer, const uint8_t* pcm, int bytes)
{
    alBufferData(buffer, m_format, pcm, bytes, m_decoder->frequency());
    m_bufferFrames[bufferIndex(buffer)] = bytes / m_decoder->frameBytes();
}

bool Stream::playback()
{
    if (m_state != kPlaying)
        return true;
    if (!m_source)
        return false;
    if (sourceIsPlaying())
        return true;
    if (!prime())
        return false;
    alSourcePlay(m_source);
    return true;
}

bool Stream::prime()
{
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0)
        return true;
    // Never played, or a seek dropped the buffers: prime both.
    if (!stream(m_buffers[0]))
        return false;
    queueBuffers(0, stream(m_buffers[1]) ? 2 : 1);
    return true;
}

bool Stream::update()
{
    if (m_state != kPlaying || !m_decoder)
        return true;
    if (m_decoder->finished())
    {
        if (m_source && sourceIsPlaying())
            return true; // the last buffers are still heard
        m_state = kStopped;
        return false;
    }
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > kMaxBuffers)
        return false;
    if (processed > 0)
        m_seenPlaying = false;
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_queued[bufferIndex(buffer)] = false;
    }
    // Once the source has played a buffer, every buffer not queued takes
    // the next block: those just played, and those not filled since the
    // sound opened or moved (it starts with the two decoded then, and its
    // decoder stands two blocks ahead until its first refill).
    if (processed > 0)
        for (int i = 0; i < kBuffers; ++i)
            if (!m_queued[i] && stream(m_buffers[i]))
                queueBuffers(i, 1);
    return true;
}

bool Stream::sourceNeedsRestart()
{
    if (m_state != kPlaying || !m_source || m_seenPlaying)
        return false;
    m_seenPlaying = sourceIsPlaying();
    return !m_seenPlaying;
}

void Stream::setPlayingOffset(int ms)
{
    m_seenPlaying = false;
    if (!m_decoder)
    {
        m_offsetWanted = ms;
        return;
    }
    if (m_source)
    {
        // OpenAL gives back only buffers a source has played, unless it is
        // stopped: stop it, drop what it holds and set it back to initial,
        // so that playback primes from the new position.
        alSourceStop(m_source);
        dropQueuedBuffers();
        alSourceRewind(m_source);
    }
    m_decoder->seek(ms);
    if (m_state == kPlaying)
        playback();
}

void Stream::play()
{
    m_seenPlaying = false;
    const bool resuming = m_state == kPaused;
    m_state = kPlaying;
    if (!m_decoder)
        return; // plays once it has opened
    if (resuming && m_source)
    {
        // A paused sound goes on where it was, also when its last buffers
        // were all that was left to hear; once heard, it ends.
        ALint state = AL_STOPPED;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED)
            alSourcePlay(m_source);
        else if (!m_decoder->finished())
            playback();
        return;
    }
    if (m_decoder->finished())
        setPlayingOffset(0); // an ended sound starts again from its beginning
    else
        playback();
}

void Stream::pause()
{
    m_seenPlaying = false;
    if (m_source)
        alSourcePause(m_source);
    m_state = kPaused;
}

void Stream::stop()
{
    m_state = kStopped;
    setPlayingOffset(0);
}

bool Stream::isPlaying() const
{
    return m_state != kPaused && m_source && sourceIsPlaying();
}

bool Stream::hasFinished() const
{
    // A paused stream is never finished, whatever is left of it; an opening
    // one has not begun.
    return isFinished() && m_state != kPaused && (!m_source || !sourceIsPlaying());
}

void Stream::setLoop(bool loop)
{
    m_loop = loop;
    if (m_decoder)
        m_decoder->setLooping(loop);
}

void Stream::setGain(float gain)
{
    m_gain = gain < 0.0f ? 0.0f : gain;
    if (m_source)
        alSourcef(m_source, AL_GAIN, m_gain);
}

void Stream::setBalance(float balance)
{
    m_balance = balance;
    if (m_source)
        alSource3f(m_source, AL_POSITION, balance, 0.0f, -0.1f);
}

// ---------------------------------------------------------------------------
// Audio device

namespace priv
{

ALCdevice* audioDevice = nullptr;
ALCcontext* audioContext = nullptr;

namespace
{

struct DeviceState
{
    std::mutex mutex;
    DeviceOpener opener = nullptr;
    const ALCint* contextAttributes = nullptr;
    bool failed = false;
    // Closed for the rest of the process.
    bool shutDown = false;
    unsigned generation = 0;
};

DeviceState& State()
{
    static DeviceState state;
    return state;
}

void CloseLocked()
{
    if (!audioContext)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(audioContext);
    if (audioDevice)
        alcCloseDevice(audioDevice);
    audioContext = nullptr;
    audioDevice = nullptr;
}

// Closes the device at process exit (before OpenAL's own clean-up).
struct CloseAtExit
{
    ~CloseAtExit() { AudioDevice::close(); }
};

void Report(const char* message)
{
    QLOG_ERROR("%s", TextFromUtf8(message));
    printf("%s\n", message);
    fflush(stdout);
}

ALCdevice* OpenDefaultDevice()
{
    return alcOpenDevice(nullptr);
}

} // namespace

bool AudioDevice::ensure()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    static CloseAtExit closeAtExit;
    if (state.shutDown)
        return false;
    if (audioContext)
        return true;
    if (state.failed)
        return false;
    ALCdevice* device = (state.opener ? state.opener : OpenDefaultDevice)();
    if (!device)
    {
        Report("Failed to open the audio device");
        state.failed = true;
        return false;
    }
    ALCcontext* context = alcCreateContext(device, state.contextAttributes);
    if (!context || !alcMakeContextCurrent(context))
    {
        Report("Failed to create the audio context");
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        state.failed = true;
        return false;
    }
    audioDevice = device;
    audioContext = context;
    ++state.generation;
    // The listener stands at the origin looking along -z; its gain is the
    // sound manager's (the global volume).
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    return true;
}

void AudioDevice::close()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    CloseLocked();
    state.failed = false;
}

void AudioDevice::shutDown()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    CloseLocked();
    state.shutDown = true;
}

void AudioDevice::setOpener(DeviceOpener opener, const ALCint* contextAttributes)
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    CloseLocked();
    state.opener = opener;
    state.contextAttributes = contextAttributes;
    state.failed = false;
    state.shutDown = false;
}

void AudioDevice::resetForTests()
{
    DeviceState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.opener && !state.contextAttributes && !state.shutDown && !state.failed)
            return;
    }
    setOpener(nullptr);
}

unsigned AudioDevice::generation()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.generation;
}

bool AudioDevice::isOpen()
{
    DeviceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return audioContext != nullptr;
}

} // namespace priv

} // namespace soundengine
