// Loading a GIF into the player: the stream's reader first, then, as steps of their own, the frames and
// globals become the player's, and the musical extension's media are made.

#include "player/ttolvex.h"

#include "core/file_io.h"
#include "player/extension_reader.h"
#include "player/ttolvex_progressive.h"
#include "project/gif_app_extension.h"

#include <istream>
#include <iterator>

namespace tvx::player {

namespace {

gif::GifReadOptions readOptions(std::size_t frameLimit, bool decodeImages)
{
    gif::GifReadOptions options;
    options.frameLimit = frameLimit;
    options.decodeImages = decodeImages;
    // The musical extension's data is the player's; every other application block stays with its frame.
    options.collect = [](std::span<const std::uint8_t> identifier) {
        return project::IsTolvexAppIdentifier(identifier);
    };
    return options;
}

} // namespace

void TTolvex::takeGlobals(gif::GifStream& stream)
{
    // A copy, not a move: a stream read one frame at a time goes on adding to its comments and blocks.
    static_cast<gif::GifGlobals&>(*this) = stream;
    BackgroundColor = backgroundColor();
    Warnings.insert(Warnings.end(), stream.Warnings.begin(), stream.Warnings.end());
    stream.Warnings.clear();
    if (stream.HasCollected) {
        ExtensionData = std::move(stream.Collected);
        stream.Collected.clear();
        stream.HasCollected = false;
        ReadExtensionHeader(*this);
    }
}

void TTolvex::takeFrames(gif::GifStream& stream)
{
    for (auto& source : stream.Frames) {
        auto frame = NewFrame();
        static_cast<gif::GifFrame&>(*frame) = std::move(source);
        frame->PixelCount = static_cast<std::uint32_t>(std::uint64_t(frame->width()) * frame->height());
        frame->Left = frame->Descriptor.left;
        frame->Top = frame->Descriptor.top;
        frame->Transparent = frame->HasControl && frame->Control.transparent();
        frame->Interlaced = frame->Descriptor.interlaced();
        Frames.push_back(std::move(frame));
    }
    stream.Frames.clear();
}

void TTolvex::LoadFromBytes(std::span<const std::uint8_t> data)
{
    LoadShared(std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end()));
}

void TTolvex::LoadShared(std::shared_ptr<const std::vector<std::uint8_t>> data)
{
    Clear();
    try {
        gif::GifStream stream = gif::ReadGif(std::move(data), readOptions(FrameLimit, DecodeImages));
        takeGlobals(stream);
        takeFrames(stream);
        // The media: made from what was read, once the whole stream is in.
        if (ReadMediaSection)
            ExtractExtension(*this);
        Loaded = true;
    } catch (...) {
        Clear();
        throw;
    }
}

void TTolvex::LoadFromFile(const std::filesystem::path& fileName)
{
    LoadShared(std::make_shared<const std::vector<std::uint8_t>>(core::ReadWholeFile(fileName)));
}

void TTolvex::LoadFromStream(std::istream& stream)
{
    const auto start = stream.tellg();
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    try {
        LoadShared(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    } catch (...) {
        stream.clear();
        stream.seekg(start);
        throw;
    }
}

void TTolvex::OpenProgressive(const std::filesystem::path& fileName)
{
    Clear();
    try {
        m_progressive = std::make_unique<Progressive>(
            std::make_shared<const std::vector<std::uint8_t>>(core::ReadWholeFile(fileName)),
            readOptions(FrameLimit, DecodeImages));
        takeGlobals(m_progressive->stream);
        if (!m_progressive->reader.AtEnd())
            ReadNextFrame();
        FrameIndex = Frames.empty() ? -1 : 0;
    } catch (...) {
        m_progressive.reset();
        FrameIndex = -1;
    }
}

void TTolvex::CloseProgressive()
{
    m_progressive.reset();
}

void TTolvex::ReadNextFrame()
{
    if (!m_progressive) {
        Loaded = true;
        return;
    }
    auto& p = *m_progressive;
    try {
        const bool read = p.reader.ReadFrame();
        takeGlobals(p.stream);
        takeFrames(p.stream);
        if (!read) {
            m_progressive.reset();
            Loaded = true;
        }
    } catch (...) {
        FrameIndex = -1;
        m_progressive.reset();
        Loaded = false;
    }
}

} // namespace tvx::player
