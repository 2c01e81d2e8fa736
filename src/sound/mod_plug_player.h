#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tvx::sound {

class TDSMixer;
class TDSMixerChannel;

// Tracker-module music. The operations, properties, events and the plug-in's parameter string are those
// the media facade has always used; the music itself is rendered by libopenmpt into a channel of the
// facade's mixer. The "library" is libopenmpt: LoadDll succeeds when it is usable.
class TModPlugPlayer {
public:
    explicit TModPlugPlayer(TDSMixer& mixer);
    ~TModPlugPlayer();
    TModPlugPlayer(const TModPlugPlayer&) = delete;
    TModPlugPlayer& operator=(const TModPlugPlayer&) = delete;

    static constexpr int PanelWidth = 169;
    static constexpr int PanelHeight = 49;

    std::string SongName;
    bool LoopSong = false;
    bool Seek = false;
    bool SpectrumHide = false;
    bool SpectrumStereo = false;
    std::string BackColor = "000000";
    std::string VUColor = "00FF00";
    std::string VUColorTop = "FF0000";
    std::string SPColor = "FF0000";
    std::string SPColorTop = "FFFF00";
    std::string Caption;
    std::function<void(TModPlugPlayer&)> OnInit, OnDeinit, OnLoad, OnStop;

    bool LoadDll(const std::string& libraryPath);
    void Init();
    void DeInit(bool unloadLibrary);
    bool Load();
    void Play();
    void Stop();
    std::uint16_t GetMaxPosition();
    std::uint16_t GetCurrentPosition();
    bool SetCurrentPosition(std::uint16_t position);

    // The string Init hands the plug-in when it creates an instance.
    std::string ParameterString() const;
    bool DllLoaded() const { return m_dllLoaded; }
    bool HasInstance() const { return m_instance != nullptr; }
    bool Playing() const { return m_playing; }
    // The channel the loaded song plays on, or none.
    TDSMixerChannel* Channel() const;

private:
    struct Instance;
    TDSMixer& m_mixer;
    bool m_dllLoaded = false;
    bool m_libraryOpen = false;
    bool m_playing = false;
    std::unique_ptr<Instance> m_instance;
};

} // namespace tvx::sound
