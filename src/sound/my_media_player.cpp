#include "sound/my_media_player.h"

#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "sound/audio_device.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>

namespace tvx::sound {
namespace {

// Stands in for an MCI error code: only ever compared with 0.
constexpr std::uint32_t OpenFailedCode = 1;
constexpr int TempNameAttempts = 64;

std::uint16_t NextDeviceId()
{
    static std::atomic<std::uint16_t> next{0};
    std::uint16_t id = ++next;
    if (id == 0)
        id = ++next;
    return id;
}

// Said once for each reason: every MIDI sound after it is just as silent, for the same reason, until
// the SoundFont setting changes.
void SayMidiIsSilentOnce(const std::string& why)
{
    static std::mutex lock;
    static std::string said;
    {
        std::lock_guard guard(lock);
        if (said == why)
            return;
        said = why;
    }
    core::ShowMessage("MIDI sounds are silent: " + why +
                          ". Set \"SoundFont\" to a General MIDI .sf2 file or install a GM SoundFont.",
                      core::MessageKind::Warning);
}

struct TempName {
    const char* prefix;
    bool withSize;
    const char* extension;
};

const TempName* TempNameOf(std::uint16_t kind)
{
    static constexpr std::array<TempName, 9> Names = {{{"gmidi", true, ".mid"},
                                                       {"gwav", true, ".wav"},
                                                       {"gmp3", true, ".mp3"},
                                                       {"gmod", false, ".mod"},
                                                       {"gitz", false, ".itz"},
                                                       {"gs3m", false, ".s3m"},
                                                       {"gxm", false, ".xm"},
                                                       {"gmpp", false, ".mpp"},
                                                       {"gmp3", true, ".mp3"}}};
    if (kind < mkMidi || kind > mkMp3Mci)
        return nullptr;
    return &Names[kind - mkMidi];
}

std::string FindLibraryFolder()
{
    std::error_code ignored;
    const std::filesystem::path program = core::ExecutableFolder();
    std::string folder;
    if (!program.empty() && (std::filesystem::exists(program / "npmod32.dll", ignored) ||
                             std::filesystem::exists(program / "elamp.dll", ignored)))
        folder = program.string();
    else
        folder = core::TemporaryFolderSetting();
    return core::WithBackslash(folder);
}

} // namespace

std::uint16_t MediaKindOfFile(const std::string& fileName)
{
    static constexpr std::array<std::pair<const char*, std::uint16_t>, 8> Order = {{{".MID", mkMidi},
                                                                                    {".MP3", mkMp3},
                                                                                    {".WAV", mkWave},
                                                                                    {".MOD", mkMod},
                                                                                    {".ITZ", mkItz},
                                                                                    {".S3M", mkS3m},
                                                                                    {".XM", mkXm},
                                                                                    {".MPP", mkMpp}}};
    const std::string extension = core::UpperExtension(fileName);
    for (const auto& [text, kind] : Order)
        if (extension == text)
            return kind;
    return 0;
}

bool SoundAvailable()
{
    return AudioDevice::Shared().Available();
}

TMyMediaPlayer::TMyMediaPlayer(MixerMode mode) : m_mixer(std::make_unique<TDSMixer>(mode))
{
    try {
        m_libraryFolder = FindLibraryFolder();
    } catch (const std::exception&) {
        m_libraryFolder = "/";
    }
}

TMyMediaPlayer::~TMyMediaPlayer()
{
    try {
        Stop();
        Close();
    } catch (const std::exception&) {
        // Nothing may escape a destructor; the files and channels are released below either way.
    }
    m_modulePlayer.reset();
    m_mixer.reset();
}

bool TMyMediaPlayer::Ready() const
{
    if (isMciKind())
        return m_mciChannel != nullptr;
    if (m_mediaKind == mkWave)
        return m_mixer->Count() > 0;
    if (m_mediaKind == mkMp3)
        return m_mp3Channel != nullptr;
    if (isModuleKind())
        return m_modulePlayer && m_modulePlayer->HasInstance() && !m_modulePlayer->SongName.empty();
    return false;
}

void TMyMediaPlayer::freeChannel(TDSMixerChannel*& channel)
{
    if (channel)
        m_mixer->FreeChannel(channel);
    channel = nullptr;
}

void TMyMediaPlayer::openMci()
{
    freeChannel(m_mciChannel);
    if (m_mediaKind == mkMidi) {
        try {
            m_mciChannel = m_mixer->CreateChannel(m_fileName, OpenMidiDecoder(m_fileName, m_mixer->Frequency()));
        } catch (const SoundFontError& error) {
            SayMidiIsSilentOnce(error.what());
            return;
        } catch (const std::exception& error) {
            m_lastError = OpenFailedCode;
            const std::string text = error.what();
            throw MyMediaException(text.empty() ? "Open media failed" : text);
        }
    } else {
        // An MP3 that mpg123 would not start: whatever other decoder takes it, else it is not ready.
        for (auto open : {&OpenMp3Decoder, &OpenWavDecoder}) {
            try {
                m_mciChannel = m_mixer->CreateChannel(m_fileName, open(m_fileName));
                break;
            } catch (const std::exception&) {
                m_mciChannel = nullptr;
            }
        }
        if (!m_mciChannel) {
            m_lastError = OpenFailedCode;
            return;
        }
    }
    m_lastError = 0;
    m_deviceId = NextDeviceId();
}

void TMyMediaPlayer::Open()
{
    if (m_mediaKind != mkMp3Mci)
        m_mediaKind = MediaKindOfFile(m_fileName);
    if (isMciKind()) {
        openMci();
    } else if (m_mediaKind == mkWave) {
        TDSMixerChannel* channel = m_mixer->CreateChannel(m_fileName);
        channel->SetLoop(m_loop);
    } else if (m_mediaKind == mkMp3) {
        // mpg123 is always there, so the engine exists from the first MP3 on; a file it refuses is
        // found out on Play, which then retries the other way.
        m_mp3Engine = true;
        freeChannel(m_mp3Channel);
        try {
            m_mp3Channel = m_mixer->CreateChannel(m_fileName, OpenMp3Decoder(m_fileName));
        } catch (const std::exception&) {
            m_mp3Channel = nullptr;
        }
    } else if (isModuleKind()) {
        if (!m_modulePlayer) {
            m_modulePlayer = std::make_unique<TModPlugPlayer>(*m_mixer);
            if (m_modulePlayer->LoadDll(m_libraryFolder + "libopenmpt"))
                m_modulePlayer->Init();
            else
                m_modulePlayer.reset();
        }
        if (m_modulePlayer) {
            m_modulePlayer->SongName = m_fileName;
            m_modulePlayer->LoopSong = m_loop;
        }
    }
}

std::string CreateMediaTempFile(std::uint16_t kind, std::span<const std::uint8_t> data)
{
    const TempName* name = TempNameOf(kind);
    if (!name)
        return {};
    // Created exclusively in the private temporary folder: never through a name someone else made.
    const std::string folder = core::TempFolder();
    static std::mt19937 random{std::random_device{}()};
    static std::mutex randomLock;
    std::lock_guard guard(randomLock);
    std::uniform_int_distribution<int> number(0, 254);
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        std::string candidate = folder + name->prefix + std::to_string(number(random));
        if (name->withSize)
            candidate += std::to_string(data.size());
        if (attempt >= TempNameAttempts / 2)
            candidate += "_" + std::to_string(number(random)) + std::to_string(number(random));
        candidate += name->extension;
        if (core::CreateExclusiveFile(candidate, data))
            return candidate;
    }
    return {};
}

void TMyMediaPlayer::LoadFromMemory(std::span<const std::uint8_t> data)
{
    try {
        const std::string path = CreateMediaTempFile(m_mediaKind, data);
        if (path.empty())
            return;
        m_tempFiles.push_back(path);
        m_fileName = path;
        Open();
    } catch (const std::exception&) {
        // The caller only learns that the sound is not ready.
    }
}

void TMyMediaPlayer::Play()
{
    if (m_mediaKind < mkMidi || m_mediaKind > mkMp3Mci)
        throw MyMediaException("Device not assigned");
    if (isMciKind()) {
        if (m_mciChannel) {
            m_mciChannel->SetLoop(m_loop);
            m_mciChannel->Play();
        }
        m_lastError = m_mciChannel ? 0 : OpenFailedCode;
        m_loopTimer = m_loop;
    } else if (m_mediaKind == mkWave) {
        for (int i = 0; i < m_mixer->Count(); ++i) {
            TDSMixerChannel* channel = m_mixer->Items(i);
            channel->SetLoop(m_loop);
            channel->Play();
        }
    } else if (m_mediaKind == mkMp3) {
        if (!m_mp3Engine) {
            m_loopTimer = false;
            return;
        }
        if (m_mp3Channel && m_mp3Channel->Playing())
            m_mp3Channel->Stop();
        if (!m_mp3Channel) {
            // Starting failed: close the input and let the other decoders have the same file, once.
            m_mediaKind = mkMp3Mci;
            Open();
            Play();
            return;
        }
        m_mp3Channel->SetLoop(m_loop);
        m_mp3Channel->Play();
        m_loopTimer = m_loop;
    } else if (isModuleKind()) {
        if (!m_modulePlayer) {
            m_loopTimer = false;
            return;
        }
        m_modulePlayer->Stop();
        m_modulePlayer->DeInit(false);
        // Callers set Loop after Open and before each Play; the fresh instance is what hears it.
        m_modulePlayer->LoopSong = m_loop;
        m_modulePlayer->Init();
        m_modulePlayer->Load();
        m_modulePlayer->Play();
        m_loopTimer = m_loop;
    }
}

void TMyMediaPlayer::Stop()
{
    m_loopTimer = false;
    if (isMciKind()) {
        if (m_mciChannel)
            m_mciChannel->Stop();
    } else if (m_mediaKind == mkWave) {
        for (int i = 0; i < m_mixer->Count(); ++i)
            m_mixer->Items(i)->Stop();
    } else if (m_mediaKind == mkMp3) {
        if (m_mp3Channel && m_mp3Channel->Playing())
            m_mp3Channel->Stop();
    } else if (isModuleKind()) {
        if (m_modulePlayer)
            m_modulePlayer->Stop();
    }
}

void TMyMediaPlayer::Close()
{
    m_loopTimer = false;
    if (m_deviceId != 0 || m_mediaKind != 0) {
        Stop();
        if (isMciKind()) {
            freeChannel(m_mciChannel);
        } else if (m_mediaKind == mkWave) {
            m_mixer->FreeAllChannels();
        } else if (m_mediaKind == mkMp3) {
            freeChannel(m_mp3Channel);
        } else if (isModuleKind() && m_modulePlayer) {
            m_modulePlayer->Stop();
            m_modulePlayer->DeInit(false);
            m_modulePlayer->Init();
        }
    }
    for (const std::string& file : m_tempFiles) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    m_tempFiles.clear();
}

std::int32_t TMyMediaPlayer::GetPosition()
{
    // The time map only knows the ring's recent chunks; a position it cannot place reads as the start.
    auto heard = [](TDSMixerChannel* channel) -> std::int32_t {
        try {
            return channel ? static_cast<std::int32_t>(channel->StreamTimeMs()) : 0;
        } catch (const core::TolvexException&) {
            return 0;
        }
    };
    if (isMciKind())
        return heard(m_mciChannel);
    if (m_mediaKind == mkMp3)
        return heard(m_mp3Channel);
    if (isModuleKind())
        return m_modulePlayer ? m_modulePlayer->GetCurrentPosition() : 0;
    return 0;
}

std::int32_t TMyMediaPlayer::GetLength()
{
    if (isMciKind())
        return m_mciChannel ? static_cast<std::int32_t>(m_mciChannel->DurationMs()) : 0;
    if (m_mediaKind == mkMp3)
        return m_mp3Channel ? static_cast<std::int32_t>(m_mp3Channel->DurationMs()) : 0;
    if (isModuleKind())
        return m_modulePlayer ? m_modulePlayer->GetMaxPosition() : 0;
    return 0;
}

void TMyMediaPlayer::SetPosition(std::int32_t position)
{
    if (isMciKind()) {
        if (m_mciChannel)
            m_mciChannel->SetPositionMs(position);
    } else if (m_mediaKind == mkMp3) {
        if (m_mp3Channel)
            m_mp3Channel->SetPositionMs(position);
    } else if (isModuleKind()) {
        if (m_modulePlayer)
            m_modulePlayer->SetCurrentPosition(static_cast<std::uint16_t>(position));
    }
}

void TMyMediaPlayer::LoopTimerTick()
{
    if (!m_loopTimer || GetPosition() != GetLength())
        return;
    if (isMciKind()) {
        SetPosition(0);
        Play();
    } else if (m_mediaKind == mkMp3) {
        Stop();
        Play();
    } else if (isModuleKind() && m_modulePlayer) {
        m_modulePlayer->SetCurrentPosition(0);
        m_modulePlayer->Play();
    }
}

} // namespace tvx::sound
