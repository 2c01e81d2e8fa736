// link: tvx_player tvx_project tvx_image tvx_core
// The player-side reader of the musical extension over a whole GIF. The first byte picks what the rest is:
// a whole GIF file; raw extension data put into a two-frame GIF; or an embedded-file stream that gets a
// signed header (version and options from the next two bytes) and a real archive, so that the fuzzer
// reaches the media section and the data files instead of failing the archive's checks.
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "fuzz_support.h"
#include "player/media_interface.h"
#include "player/ttolvex.h"
#include "project/archive.h"
#include "project/extension_data.h"
#include "project/gif_app_extension.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes whatever the reader hands over; the bytes must be the ones it was given, whole.
class SinkMedia : public tvx::player::TolvexMediaPlayer {
public:
    void SetFileName(const std::string& fileName) override
    {
        if (!tvx::core::IsInsideTemporaryFolder(fileName))
            __builtin_trap();
    }
    void Open() override {}
    void LoadFromMemory(char kind, std::span<const std::uint8_t> data) override
    {
        if (!tvx::player::IsSoundKind(kind))
            __builtin_trap();
        m_kind = kind;
        m_sum = 0;
        for (const auto b : data)
            m_sum += b;
    }
    char Kind() const override { return m_kind; }
    void Play() override {}
    void Stop() override {}
    void Close() override {}
    void SetLoop(bool loop) override { m_loop = loop; }
    bool Loop() const override { return m_loop; }
    bool IsPlaying() const override { return false; }

private:
    char m_kind = 0;
    bool m_loop = false;
    std::uint64_t m_sum = 0;
};

class SinkSource : public tvx::player::MediaProvider {
public:
    std::unique_ptr<tvx::player::TolvexMediaPlayer> CreatePlayer() override { return std::make_unique<SinkMedia>(); }
    bool SoundAvailable() override { return true; }
};

// A 2 x 2 screen with two 1 x 1 frames (LZW: code size 2, clear, index 0, end), then the extension block.
Bytes gifAround(std::span<const std::uint8_t> extension)
{
    tvx::core::ByteWriter w;
    w.text("GIF89a");
    w.u16(2);
    w.u16(2);
    w.u8(0x80);
    w.u8(0);
    w.u8(0);
    w.bytes(Bytes{0, 0, 0, 255, 255, 255});
    for (int i = 0; i < 2; ++i)
        w.bytes(Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00});
    tvx::project::TGIFTolvexAppExt block;
    block.Data.assign(extension.begin(), extension.end());
    block.SaveBlock(w);
    w.u8(0x3B);
    return w.take();
}

Bytes signedExtension(std::span<const std::uint8_t> input)
{
    static constexpr std::uint16_t Versions[] = {1, 2, 3, 20, 21, 30, 31, 7};
    tvx::project::ExtensionHeader header;
    header.signature1 = tvx::project::ExtensionSignature1;
    header.signature2 = tvx::project::ExtensionSignature2;
    header.version = input.empty() ? 3 : Versions[input[0] % 8];
    header.options = input.size() < 2 ? 0 : input[1];
    header.archiveFlag = 1;
    header.infoText = "fuzz";
    const auto stream = input.size() < 2 ? std::span<const std::uint8_t>{} : input.subspan(2);
    Bytes archive;
    if (!tvx::project::PackStream(stream, archive))
        archive.clear();
    header.archiveSize = static_cast<std::uint32_t>(archive.size());
    tvx::core::ByteWriter w;
    w.u16(static_cast<std::uint16_t>(tvx::project::ExtensionHeaderSize));
    tvx::project::WriteExtensionHeader(w, header);
    w.bytes(archive);
    return w.take();
}

void check(const tvx::player::TTolvex& player, std::size_t framesAlone)
{
    // Whatever the extension holds, the frames are those of the GIF alone.
    if (player.Frames.size() != framesAlone)
        __builtin_trap();
    for (const auto& media : player.Media) {
        if (media->CueCount > tvx::player::TTolvexMedia::MaxCues)
            __builtin_trap();
        if (!media->FileName.empty() && !tvx::core::IsInsideTemporaryFolder(media->FileName))
            __builtin_trap();
    }
    if (!player.AttachmentFile.empty() && !tvx::core::IsInsideTemporaryFolder(player.AttachmentFile))
        __builtin_trap();
    if (!player.HeaderValid && (!player.Media.empty() || !player.Author.empty()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("extreader");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    Bytes gif;
    switch (data[0] % 3) {
    case 0:
        gif.assign(rest.begin(), rest.end());
        break;
    case 1:
        gif = gifAround(rest);
        break;
    default:
        gif = gifAround(signedExtension(rest));
        break;
    }
    std::size_t framesAlone = 0;
    {
        tvx::player::TTolvex alone;
        alone.ReadMediaSection = false;
        try {
            alone.LoadFromBytes(gif);
        } catch (const tvx::core::TolvexException&) {
            return 0;
        }
        framesAlone = alone.Frames.size();
    }
    tvx::player::TTolvex player;
    player.MediaSource = std::make_shared<SinkSource>();
    try {
        player.LoadFromBytes(gif);
    } catch (const tvx::core::TolvexException&) {
        __builtin_trap(); // the extension must never make a readable GIF fail
    }
    check(player, framesAlone);
    player.Clear();
    if (!player.AttachmentFile.empty() || !player.Media.empty())
        __builtin_trap();
    return 0;
}
