#pragma once

// Our own player of SWF movies: everything the SWF export writes (lossless and JPEG bitmaps, shapes with
// bitmap and solid fills, placements with matrices and colour transforms, the SWF 4 actions it uses,
// sounds) and a little more. Anything else is skipped and reported once. Movies are hostile input:
// every record is bounds-checked, allocations follow what the file holds, and actions run on a step
// budget per frame.

#include "builders/swf/swf_file.h"
#include "builders/swf/swf_raster.h"
#include "image/bitmap.h"
#include "player/media_interface.h"
#include "player/tick_timer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvx::builders {

// What a sound did on a frame, for timelines.
struct SWFSoundEvent {
    enum class Kind { Start, Stop, LoopOn };
    Kind kind = Kind::Start;
    std::uint16_t sound = 0; // character identifier; 0 for the stream sound
};
const char* SWFSoundEventName(SWFSoundEvent::Kind kind);

// A sound of the movie, as the player holds it.
struct SWFSoundInfo {
    std::uint16_t id = 0; // 0: the stream sound
    std::uint8_t format = 0;
    int rate = 0;
    int bits = 0;
    int channels = 0;
    std::uint32_t samples = 0;
    bool playable = false;
    std::vector<int> startFrames; // frames (from 0) with a StartSound for it
};

class TSWFPlayer {
public:
    TSWFPlayer();
    ~TSWFPlayer();
    TSWFPlayer(const TSWFPlayer&) = delete;
    TSWFPlayer& operator=(const TSWFPlayer&) = delete;

    static constexpr const char* UnsupportedText = "This movie uses features Tolvex cannot show";

    // Loading. Throws core::FormatError when the file is no SWF movie or its header cannot be read; a
    // damaged body plays as far as it reads, with a warning. The movie is at frame 0, playing.
    void LoadFromFile(const std::filesystem::path& fileName);
    void LoadFromBytes(std::span<const std::uint8_t> bytes);
    void Clear();
    bool Loaded() const { return m_loaded; }

    const SWFHeader& Header() const { return m_movie.Header; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Frames per second (1 for a movie that claims 0).
    double FrameRate() const { return m_rate; }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    image::Argb BackgroundColor() const { return m_background; }
    // Reader warnings, and UnsupportedText once when content was skipped.
    std::vector<std::string> Warnings;
    // What was skipped, each named once.
    const std::set<std::string>& Unsupported() const { return m_unsupported; }
    std::vector<SWFSoundInfo> Sounds() const;
    std::size_t TagCount() const { return m_movie.Tags.size(); }
    const SWFMovieData& Movie() const { return m_movie; }

    // Sounds go through the media objects of this provider (set before loading); none plays nothing.
    std::shared_ptr<player::MediaProvider> MediaSource;
    bool SoundAvailable = true;
    std::function<void(const SWFSoundEvent&)> OnSoundEvent;

    // Playback. Step moves a playing movie to its next frame (the last goes back to the first) and runs
    // that frame's tags and actions; a stopped movie stays. GotoFrame jumps there (0-based, held to the
    // frames) and runs that frame's actions.
    int CurrentFrame() const { return m_current; }
    bool Playing() const { return m_playing; }
    void SetPlaying(bool playing) { m_playing = playing; }
    void Step();
    void GotoFrame(int frame);
    void Rewind();
    // Reads every frame in file order once, running its tags and its actions without following their
    // gotos, so that Warnings and Unsupported() name what the whole movie uses; linear in the movie
    // whatever its actions do. The movie is left on its last frame.
    void Survey();
    // How many times playback went from the last frame back to the first.
    int Wraps() const { return m_wraps; }
    // Stops every sound of the movie.
    void StopSounds();

    // Draws the stage as the current frame shows it; returns the picture (stage size, opaque).
    const image::Bitmap& Render();
    const image::Bitmap& Canvas() const { return m_canvas; }

    // Budgets: actions run per frame before the movie is stopped as running without end, and the most
    // decoded bitmaps may take (the least recently drawn are dropped and decoded again when needed).
    std::size_t ActionStepBudget = 100000;
    std::size_t BitmapBudgetBytes = std::size_t(256) << 20;
    // The edges all shapes of the movie may hold (a few bytes of curves become many edges), and the work
    // one Render may do (pixel rows times the edges tested on them): what lies past either is not shown.
    std::size_t ShapeEdgeBudget = std::size_t(1) << 21;
    std::size_t DrawBudget = std::size_t(1) << 26;
    // Times a bitmap was decoded, for tests of the budget.
    std::size_t BitmapDecodes() const { return m_decodes; }

private:
    struct Bitmap;
    struct Shape;
    struct Sound;
    struct DisplayObject {
        std::uint16_t character = 0;
        raster::Affine matrix;
        raster::ColorTransform cxform;
        raster::PixelRect bounds; // on the stage, in pixels
    };
    struct Frame {
        std::vector<std::size_t> tags;    // control tags, in order
        std::vector<std::size_t> actions; // DoAction tags
    };
    struct Value;
    class Actions;

    void index();
    // Brings the display list to frame (0-based) the way playing up to it would, and runs its tags.
    void gotoFrameTags(int frame);
    void runControlTags(int frame, bool withSounds);
    void runTag(const SWFTagRecord& tag, bool withSounds);
    void enterFrame(int frame);
    void runActions(int frame);
    void resetDisplay();
    void unsupported(const std::string& what);
    // Adds a warning once: a damaged tag is met again on every pass of a looping movie.
    void warn(const std::string& text);
    // Actions, and the tags their gotos run, past what one frame may do: the movie is stopped.
    bool runaway() const;
    void stopRunaway();

    void defineBitmap(const SWFTagRecord& tag);
    void defineShape(const SWFTagRecord& tag);
    void defineSound(const SWFTagRecord& tag);
    void placeObject(const SWFTagRecord& tag, bool version2);
    void removeObject(std::uint16_t depth);
    void startSound(const SWFTagRecord& tag);
    void soundStreamHead(const SWFTagRecord& tag);

    const image::Bitmap* bitmapOf(std::uint16_t id);
    void decodeBitmap(Bitmap& bitmap);
    raster::PixelRect boundsOf(const DisplayObject& object) const;
    bool opaqueCover(const DisplayObject& object, raster::PixelRect& cover) const;
    void draw(const DisplayObject& object, const raster::PixelRect& clip);
    void dirty(const raster::PixelRect& rect);
    Sound* soundOf(std::uint16_t id);
    void emitSoundEvent(SWFSoundEvent::Kind kind, std::uint16_t sound);

    SWFMovieData m_movie;
    bool m_loaded = false;
    int m_width = 0;
    int m_height = 0;
    double m_rate = 1;
    raster::Affine m_stage; // twips on the stage -> pixels of the canvas
    image::Argb m_background = 0xFFFFFFFFu;
    std::vector<Frame> m_frames;
    std::set<std::string> m_unsupported;

    std::unordered_map<std::uint16_t, std::unique_ptr<Bitmap>> m_bitmaps;
    std::unordered_map<std::uint16_t, std::unique_ptr<Shape>> m_shapes;
    std::unordered_map<std::uint16_t, std::unique_ptr<Sound>> m_sounds;
    std::vector<std::uint8_t> m_jpegTables;
    std::vector<std::pair<std::uint16_t, int>> m_pendingStarts; // sound, frame of each StartSound
    std::unordered_map<std::string, int> m_labels;
    std::unique_ptr<Sound> m_stream;
    int m_streamStartFrame = -1;

    std::map<std::uint16_t, DisplayObject> m_display;
    int m_current = 0;
    bool m_playing = true;
    int m_wraps = 0;
    std::unordered_map<std::string, std::string> m_variables;
    std::size_t m_stepsThisFrame = 0;
    std::size_t m_tagsThisFrame = 0;
    std::size_t m_shapeEdges = 0;
    std::size_t m_drawWork = 0;

    image::Bitmap m_canvas;
    bool m_canvasValid = false;
    raster::PixelRect m_dirty;
    // Objects placed on top of everything since the last render, drawn over the canvas as it is.
    std::vector<std::uint16_t> m_onTop;
    bool m_onlyOnTop = true;

    std::size_t m_decodedBytes = 0;
    std::uint64_t m_useClock = 0;
    std::size_t m_decodes = 0;
};

// Plays a TSWFPlayer at its frame rate on a tick timer (threaded in real time, or a virtual clock): each
// tick steps the movie, draws it into Target and says so.
class TSWFPlayback {
public:
    using TimerFactory = std::function<std::unique_ptr<player::TickTimer>()>;

    explicit TSWFPlayback(TSWFPlayer& player);
    ~TSWFPlayback();
    TSWFPlayback(const TSWFPlayback&) = delete;
    TSWFPlayback& operator=(const TSWFPlayback&) = delete;

    void SetTimerFactory(TimerFactory factory) { m_timerFactory = std::move(factory); }
    // Shows frame 0 at once, then a frame per tick.
    void Play();
    void Stop();
    player::TickTimer* Timer() { return m_timer.get(); }
    // Ticks delivered since Play; tick k starts at k * 1000 / rate ms.
    std::int64_t Ticks() const { return m_ticks; }
    std::int64_t TickStartMs(std::int64_t tick) const;

    std::function<void()> OnTargetChanged;
    // The movie stopped itself (a Stop action) and nothing will change any more.
    std::function<void()> OnFinish;
    std::function<void(const std::string& message)> OnTickError;

private:
    void tick();

    TSWFPlayer& m_player;
    TimerFactory m_timerFactory;
    std::unique_ptr<player::TickTimer> m_timer;
    std::int64_t m_ticks = 0;
};

} // namespace tvx::builders
