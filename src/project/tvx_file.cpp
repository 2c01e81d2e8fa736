#include "project/tvx_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <system_error>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/rounding.h"
#include "core/temporary_file.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "image/picture_helpers.h"
#include "image/resample.h"
#include "project/frame_import.h"

namespace tvx::project {
namespace {

image::Bitmap DecodeBmpPicture(std::span<const std::uint8_t> bytes)
{
    return image::ReadBmp(bytes);
}

std::vector<std::uint8_t> EncodeBmpPicture(const image::Bitmap& bitmap)
{
    return image::WriteBmp(bitmap);
}

image::Bitmap DecodeJpegPicture(std::span<const std::uint8_t> bytes)
{
    return image::DecodeJpeg(bytes);
}

constexpr const char* DefaultComment = "Add any string here";
constexpr TColor White = 0xFFFFFF;

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// One frame from a BMP or JPEG file: the whole picture, no GIF settings of its own.
void DecodeSinglePicture(TTVXFile& project, std::span<const std::uint8_t> bytes, int typeCode)
{
    const bool isJpeg = typeCode == core::JpgFileCode;
    core::ProgressStart(1);
    struct CloseProgress {
        ~CloseProgress() { core::ProgressClose(); }
    } closeProgress;
    core::ProgressStep(isJpeg ? "Add JPG File" : "Add BMP File");

    auto frame = TTVXFile::NewImage();
    frame->Kind = isJpeg ? JpegFrameKind : BitmapFrameKind;
    frame->Data.assign(bytes.begin(), bytes.end());
    DecodeFrameData(*frame);
    if (!isJpeg) {
        // The bitmap is the frame: its 24-bit BMP file image is made when the project is saved, and
        // keeping one beside it would double what every frame holds.
        std::vector<std::uint8_t>().swap(frame->Data);
    }
    if (frame->Bitmap.width() > 0xFFFF || frame->Bitmap.height() > 0xFFFF)
        throw core::TolvexException("Picture too large");
    frame->HasGIFInfo = 1;
    frame->GIF.Delay = project.DefaultDelay;
    frame->GIF.Transparent = 0;
    frame->GIF.Disposal = 0;
    project.ImportWidth = static_cast<std::uint16_t>(frame->Bitmap.width());
    project.ImportHeight = static_cast<std::uint16_t>(frame->Bitmap.height());
    project.DecodeList.push_back(std::move(frame));
}

std::string LettersAndDigits(const std::string& text, std::size_t limit)
{
    std::string result;
    for (const char c : text) {
        if (result.size() == limit)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            result += c;
    }
    return result;
}

} // namespace

std::uint8_t MediaFlagForFile(const std::string& fileName)
{
    const auto code = core::FileTypeCode(fileName);
    switch (code) {
    case core::MidFileCode:
        return MediaMidi;
    case core::WavFileCode:
        return MediaWav;
    case core::Mp3FileCode:
        return MediaMp3;
    default:
        return code >= core::ModFileCode && code <= core::MppFileCode ? MediaModule : 0;
    }
}

PlayMode PlayModeFromByte(std::uint8_t stored)
{
    return static_cast<PlayMode>(stored);
}

std::uint8_t PlayModeByte(PlayMode mode)
{
    return static_cast<std::uint8_t>(mode);
}

const char* PlayModeName(PlayMode mode)
{
    switch (mode) {
    case PlayMode::Once:
        return "Play once";
    case PlayMode::RestartWithAnimation:
        return "Loop when animation restart";
    case PlayMode::Continuous:
        return "Continous Play";
    }
    return "unknown";
}

BackgroundStyle BackgroundStyleFromByte(std::uint8_t stored)
{
    return static_cast<BackgroundStyle>(stored);
}

std::uint8_t BackgroundStyleByte(BackgroundStyle style)
{
    return static_cast<std::uint8_t>(style);
}

BackgroundDisplay BackgroundDisplayFromByte(std::uint8_t stored)
{
    return static_cast<BackgroundDisplay>(stored);
}

std::uint8_t BackgroundDisplayByte(BackgroundDisplay display)
{
    return static_cast<std::uint8_t>(display);
}

const char* BackgroundDisplayName(BackgroundDisplay display)
{
    switch (display) {
    case BackgroundDisplay::Tile:
        return "tile";
    case BackgroundDisplay::Stretch:
        return "stretch";
    case BackgroundDisplay::Centre:
        return "center";
    }
    return "unknown";
}

std::int16_t ClampDelay(int delay)
{
    return static_cast<std::int16_t>(std::clamp(delay, 0, int(std::numeric_limits<std::int16_t>::max())));
}

TGIFSettings ReadGIFSettings(core::ByteReader& reader)
{
    reader.require(GIFSettingsSize);
    TGIFSettings settings;
    settings.Transparent = reader.u8();
    settings.ReservedAfterTransparent = reader.u8();
    settings.Disposal = reader.u8();
    settings.ReservedAfterDisposal = reader.u8();
    settings.Delay = reader.i16();
    settings.ReservedAfterDelay = reader.u16();
    settings.TransparentColor = reader.u32();
    settings.ReservedAfterColor = reader.u32();
    settings.Reserved1 = reader.i32();
    settings.Reserved2 = reader.i32();
    return settings;
}

void WriteGIFSettings(core::ByteWriter& writer, const TGIFSettings& settings)
{
    writer.u8(settings.Transparent);
    writer.u8(settings.ReservedAfterTransparent);
    writer.u8(settings.Disposal);
    writer.u8(settings.ReservedAfterDisposal);
    writer.i16(settings.Delay);
    writer.u16(settings.ReservedAfterDelay);
    writer.u32(settings.TransparentColor);
    writer.u32(settings.ReservedAfterColor);
    writer.i32(settings.Reserved1);
    writer.i32(settings.Reserved2);
}

image::Bitmap TransparentPicture(const TTVXImage& frame)
{
    image::Bitmap picture = frame.Bitmap;
    const bool transparent = frame.Bitmap.transparent;
    const image::Argb key = image::ColorToArgb(frame.Bitmap.transparentColor) & 0x00FFFFFFu;
    image::Argb* pixel = picture.bits();
    for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
        const image::Argb rgb = pixel[i] & 0x00FFFFFFu;
        pixel[i] = transparent && rgb == key ? 0 : (rgb | 0xFF000000u);
    }
    return picture;
}

void ApplyTransparency(TTVXImage& frame)
{
    frame.Bitmap.transparent = frame.GIF.Transparent != 0;
    if (frame.GIF.Transparent != 0)
        frame.Bitmap.transparentColor = frame.GIF.TransparentColor;
}

void DecodeFrameData(TTVXImage& frame)
{
    switch (frame.Kind) {
    case BitmapFrameKind:
        frame.Bitmap = DecodeBmpPicture(frame.Data);
        frame.JPEG.clear();
        break;
    case JpegFrameKind:
        frame.Bitmap = DecodeJpegPicture(frame.Data);
        frame.JPEG = frame.Data;
        break;
    default:
        throw core::TolvexException("Unknown frame kind " + std::to_string(frame.Kind));
    }
    ApplyTransparency(frame);
}

std::vector<std::uint8_t> FrameBitmapFile(const TTVXImage& frame)
{
    return EncodeBmpPicture(frame.Bitmap);
}

std::vector<std::uint8_t> FrameStoredData(const TTVXImage& frame)
{
    if (frame.Kind == JpegFrameKind)
        return frame.JPEG.empty() ? frame.Data : frame.JPEG;
    return FrameBitmapFile(frame);
}

std::unique_ptr<TEffectConfig> MakeEffect(const TPlugInCode& row, std::span<const EffectParameter> parameters,
                                          int frameIndex)
{
    const std::vector<EffectParameter> defaults =
        parameters.empty() ? DefaultParameters(row) : std::vector<EffectParameter>{};
    if (parameters.empty())
        parameters = defaults;
    auto effect = std::make_unique<TEffectConfig>();
    effect->Name = row.Name;
    effect->Kind = row.Kind;
    effect->EffectId = row.Id;
    effect->FrameIndex = static_cast<std::int16_t>(frameIndex);
    effect->Parameters = EncodeParameters(parameters);
    for (std::size_t i = 0; i < parameters.size() && i < effect->Values.size(); ++i)
        effect->Values[i] = parameters[i].value;
    return effect;
}

// --- TTVXFile ---

TTVXFile::TTVXFile(TCanvas* canvas) : m_canvas(canvas)
{
    Clear();
    if (m_canvas != nullptr)
        m_canvas->SetBitmapSize(0, 0);
}

TTVXFile::~TTVXFile()
{
    try {
        // The layer's drag callback points at this project.
        if (m_canvas != nullptr)
            m_canvas->DropFrameLayer();
        // Whoever listens may be going away with the project.
        OnFrameListChanged = nullptr;
        Clear();
    } catch (...) {
        // Destruction cannot report; whatever temporary file survives is in the delete list.
    }
}

void TTVXFile::SetWidth(std::uint16_t width)
{
    m_width = width;
    if (m_canvas != nullptr)
        m_canvas->SetBitmapSize(m_width, m_height);
}

void TTVXFile::SetHeight(std::uint16_t height)
{
    m_height = height;
    if (m_canvas != nullptr)
        m_canvas->SetBitmapSize(m_width, m_height);
}

void TTVXFile::SetItemIndex(std::int32_t index)
{
    m_itemIndex = index;
    Renumber();
}

TTVXImage* TTVXFile::Images(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_images[static_cast<std::size_t>(index)].get();
}

int TTVXFile::IndexOf(FrameId id) const
{
    if (id == FrameId::None)
        return -1;
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (m_images[i]->Id == id)
            return static_cast<int>(i);
    }
    return -1;
}

void TTVXFile::adopt(TTVXImage& frame)
{
    // A frame coming back (an undone deletion, a pasted copy of a frame that is gone) keeps its id; the
    // counter moves past it so that no later frame is given the same one.
    const auto id = static_cast<std::uint64_t>(frame.Id);
    if (frame.Id == FrameId::None || IndexOf(frame.Id) >= 0)
        frame.Id = static_cast<FrameId>(++m_lastFrameId);
    else
        m_lastFrameId = std::max(m_lastFrameId, id);
}

void TTVXFile::notify(const FrameListChange& change)
{
    if (OnFrameListChanged)
        OnFrameListChanged(change);
}

void TTVXFile::insertImages(int at, std::vector<std::unique_ptr<TTVXImage>> frames)
{
    checkRoomFor(frames.size());
    at = std::clamp(at, 0, Count());
    bool withSounds = false;
    for (auto& frame : frames) {
        adopt(*frame);
        withSounds = withSounds || !frame->Sounds.empty();
    }
    const int count = static_cast<int>(frames.size());
    // As when they are loaded: frames that come with effects set the effects bit.
    if (std::any_of(frames.begin(), frames.end(), [](const auto& frame) { return !frame->Effects.empty(); }))
        MediaFlags |= MediaEffects;
    m_images.insert(m_images.begin() + at, std::make_move_iterator(frames.begin()),
                    std::make_move_iterator(frames.end()));
    Renumber();
    if (withSounds)
        poolSounds();
    notify({FrameListChange::Kind::Inserted, at, count, 0});
}

std::unique_ptr<TTVXImage> TTVXFile::takeImage(int index)
{
    auto frame = std::move(m_images[static_cast<std::size_t>(index)]);
    m_images.erase(m_images.begin() + index);
    Renumber();
    if (m_itemIndex >= Count())
        m_itemIndex = Count() - 1;
    notify({FrameListChange::Kind::Removed, index, 1, 0});
    return frame;
}

void TTVXFile::moveImage(int from, int to)
{
    auto frame = std::move(m_images[static_cast<std::size_t>(from)]);
    m_images.erase(m_images.begin() + from);
    m_images.insert(m_images.begin() + to, std::move(frame));
    Renumber();
    notify({FrameListChange::Kind::Moved, from, 1, to});
}

void TTVXFile::poolSounds()
{
    for (const auto& frame : m_images) {
        for (const auto& sound : frame->Sounds) {
            const bool pooled = std::any_of(m_mediaPool.begin(), m_mediaPool.end(), [&](const auto& entry) {
                return SameNameIgnoringCase(entry->FileName, sound->FileName);
            });
            if (!pooled) {
                auto entry = std::make_unique<TTVXMediaStream>();
                entry->FileName = sound->FileName;
                entry->IsTemporary = sound->IsTemporary;
                m_mediaPool.push_back(std::move(entry));
            }
        }
    }
    for (auto& entry : m_mediaPool)
        entry->UseCount = 0;
    MediaFlags &= static_cast<std::uint8_t>(~MediaSoundBits);
    for (const auto& frame : m_images) {
        for (auto& sound : frame->Sounds) {
            const auto found = std::find_if(m_mediaPool.begin(), m_mediaPool.end(), [&](const auto& entry) {
                return SameNameIgnoringCase(entry->FileName, sound->FileName);
            });
            sound->MediaIndex = static_cast<std::int32_t>(found - m_mediaPool.begin());
            ++(*found)->UseCount;
            MediaFlags |= MediaFlagForFile(sound->FileName);
        }
    }
}

void TTVXFile::deleteTemporaryFile(const std::string& path)
{
    // Only files of our own temporary folder are ever deleted: a flag is no licence to remove a file
    // the user picked.
    if (path.empty() || !core::IsInsideTemporaryFolder(path))
        return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void TTVXFile::Clear()
{
    for (auto& frame : m_images) {
        for (const auto& sound : frame->Sounds) {
            if (sound->IsTemporary != 0)
                deleteTemporaryFile(sound->FileName);
        }
    }
    m_images.clear();
    discardDecoded();
    for (const auto& entry : m_mediaPool) {
        if (entry->IsTemporary != 0)
            deleteTemporaryFile(entry->FileName);
    }
    m_mediaPool.clear();
    ImportComments.clear();
    notify({FrameListChange::Kind::Reset, 0, 0, 0});

    Author.clear();
    URL = "http://";
    m_width = 0;
    m_height = 0;
    Modified = false;
    Loop = 0;
    m_itemIndex = -1;
    FullScreen = false;
    CloseOnEnd = false;
    ShowBorder = true;
    ShowMenu = true;
    FitToScreen = true;
    BackgroundStyle = BackgroundStyle::Color;
    BackgroundColor = 0;
    BackgroundImage.clear();
    BackgroundDisplay = BackgroundDisplay::Stretch;
    BackgroundData.clear();
    DefaultDelay = 10;
    MediaFlags = 0;
    SWFLoadingText.clear();
    SWFLoadingPosition = 3;
    WindowTitle.clear();
    WindowWidth = 0;
    WindowHeight = 0;
    Comments.assign(1, DefaultComment);

    for (std::size_t i = 0; i < PlayerLibrariesExtracted.size(); ++i) {
        if (PlayerLibrariesExtracted[i])
            deleteTemporaryFile(PlayerLibraryFiles[i]);
        PlayerLibrariesExtracted[i] = false;
        PlayerLibraryFiles[i].clear();
    }
    for (const auto& file : TempFiles)
        deleteTemporaryFile(file);
    TempFiles.clear();
}

std::unique_ptr<TTVXImage> TTVXFile::NewImage()
{
    return std::make_unique<TTVXImage>();
}

TTVXImage& TTVXFile::AppendImage(std::unique_ptr<TTVXImage> frame)
{
    TTVXImage& appended = *frame;
    std::vector<std::unique_ptr<TTVXImage>> frames;
    frames.push_back(std::move(frame));
    insertImages(Count(), std::move(frames));
    return appended;
}

bool TTVXFile::HasDecoder(int typeCode)
{
    return typeCode == core::GifFileCode || typeCode == core::BmpFileCode || typeCode == core::JpgFileCode;
}

bool TTVXFile::DecodePicture(std::span<const std::uint8_t> bytes, int typeCode)
{
    discardDecoded();
    ImportLoop = 1;
    ImportComments.clear();
    ImportBackgroundColor = White;
    ImportExtension.clear();
    ImportMusic = {};

    try {
        if (typeCode == core::GifFileCode) {
            DecodeGif(*this, bytes, GifImport.value_or(GifImportModeSetting()));
        } else if (typeCode == core::BmpFileCode || typeCode == core::JpgFileCode) {
            DecodeSinglePicture(*this, bytes, typeCode);
        } else {
            core::ShowMessage("File is not supported", core::MessageKind::Error);
            return false;
        }
        attachImportedExtension();
    } catch (...) {
        discardDecoded();
        throw;
    }
    return true;
}

void TTVXFile::discardDecoded()
{
    for (auto& frame : DecodeList)
        FreeImage(std::move(frame));
    DecodeList.clear();
}

bool TTVXFile::DecodeFile(const std::string& fileName)
{
    const int code = core::FileTypeCode(fileName);
    if (!HasDecoder(code)) {
        core::ShowMessage("File is not supported", core::MessageKind::Error);
        DecodeList.clear();
        return false;
    }
    const auto bytes = core::ReadWholeFile(fileName);
    return DecodePicture(bytes, code);
}

void TTVXFile::appendDecoded(const std::string& text)
{
    if (!text.empty()) {
        for (auto& frame : DecodeList)
            frame->Text = text;
    }
    insertImages(Count(), std::move(DecodeList));
    DecodeList.clear();
}

bool TTVXFile::OpenPictureBytes(std::span<const std::uint8_t> bytes, int typeCode, const std::string& text)
{
    // Decoded into a fresh project first: a picture that fails leaves this one as it was, and the decoder
    // sees what a cleared project holds (DefaultDelay among it), as if Clear had come first.
    TTVXFile decoded;
    decoded.GifImport = GifImport;
    if (!decoded.DecodePicture(bytes, typeCode))
        return false;
    try {
        decoded.checkRoomFor(decoded.DecodeList.size());
    } catch (...) {
        decoded.discardDecoded();
        throw;
    }
    Clear();
    DecodeList = std::move(decoded.DecodeList);
    ImportWidth = decoded.ImportWidth;
    ImportHeight = decoded.ImportHeight;
    ImportLoop = decoded.ImportLoop;
    ImportComments = decoded.ImportComments;
    ImportBackgroundColor = decoded.ImportBackgroundColor;
    ImportExtension = std::move(decoded.ImportExtension);
    ImportMusic = std::move(decoded.ImportMusic);
    appendDecoded(text);
    // The picture becomes the project: what its music says about the project is taken whole.
    TakeImportedSettings(ImportMusic);
    SetWidth(ImportWidth);
    SetHeight(ImportHeight);
    Loop = static_cast<std::uint16_t>(ImportLoop);
    BackgroundColor = ImportBackgroundColor;
    Comments = ImportComments;
    Modified = true;
    // Without frames there is no current frame (a GIF may hold no picture at all).
    m_itemIndex = m_images.empty() ? -1 : 0;
    Renumber();
    return true;
}

bool TTVXFile::OpenPicture(const std::string& fileName)
{
    const int code = core::FileTypeCode(fileName);
    if (!HasDecoder(code)) {
        core::ShowMessage("File is not supported", core::MessageKind::Error);
        return false;
    }
    const auto bytes = core::ReadWholeFile(fileName);
    return OpenPictureBytes(bytes, code, fileName);
}

void TTVXFile::checkRoomFor(std::size_t frames) const
{
    // Index is 16-bit.
    if (m_images.size() + frames > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        throw core::TolvexException("Too many frames");
}

bool TTVXFile::AddFromFile(const std::string& fileName)
{
    if (!DecodeFile(fileName))
        return false;
    try {
        checkRoomFor(DecodeList.size());
    } catch (...) {
        discardDecoded();
        throw;
    }
    appendDecoded("");
    // Added to a project of its own, a musical GIF keeps what the project does not already say.
    TakeImportedSettings(UnsetOnly(ImportMusic));
    Modified = true;
    return true;
}

namespace {

// Draws the pixels of source that are not fully transparent onto target at (left, top), clipped.
void DrawPicture(image::Bitmap& target, const image::Bitmap& source, int left, int top)
{
    for (int y = std::max(0, -top); y < source.height() && y + top < target.height(); ++y) {
        const image::Argb* from = source.scanLine(y);
        image::Argb* to = target.scanLine(y + top);
        for (int x = std::max(0, -left); x < source.width() && x + left < target.width(); ++x) {
            if ((from[x] >> 24) != 0)
                to[x + left] = from[x] | 0xFF000000u;
        }
    }
}

// The decoded frame as an inserted one: a bitmap frame placed on a canvas of canvasWidth x canvasHeight
// by the position and space modes.
std::unique_ptr<TTVXImage> PlaceDecodedFrame(TTVXImage& decoded, int canvasWidth, int canvasHeight, int importWidth,
                                             int importHeight, std::int16_t delay, int positionMode, TColor fillColor,
                                             int spaceMode)
{
    auto frame = TTVXFile::NewImage();
    frame->HasGIFInfo = decoded.HasGIFInfo;
    frame->Kind = BitmapFrameKind;
    if (decoded.HasGIFInfo != 0)
        frame->GIF = decoded.GIF;
    frame->GIF.Delay = decoded.GIF.Delay != 0 ? decoded.GIF.Delay : delay;
    switch (positionMode) {
    case PositionCentred:
        // The decoded position is kept inside the centred screen: every frame of a GIF is centred as one
        // animation, and its images keep their places relative to each other.
        frame->Left = (canvasWidth - importWidth) / 2 + decoded.Left;
        frame->Top = (canvasHeight - importHeight) / 2 + decoded.Top;
        frame->Bitmap = std::move(decoded.Bitmap);
        break;
    case PositionKeepOffset:
        frame->Left = decoded.Left;
        frame->Top = decoded.Top;
        frame->Bitmap = std::move(decoded.Bitmap);
        break;
    case PositionStretchCentred:
    case PositionStretchLeft: {
        const bool transparentSpace = spaceMode == SpaceTransparent;
        image::Bitmap work(importWidth, importHeight,
                           image::ColorToArgb(transparentSpace ? decoded.GIF.TransparentColor : fillColor));
        if (transparentSpace) {
            frame->GIF.Transparent = 1;
            frame->GIF.TransparentColor = decoded.GIF.TransparentColor;
        }
        DrawPicture(work, TransparentPicture(decoded), decoded.Left, decoded.Top);
        // With no canvas to fit into, the picture keeps its size rather than shrinking to nothing.
        const double factor = canvasWidth > 0 && canvasHeight > 0
                                  ? image::FitFactor(importWidth, importHeight, canvasWidth, canvasHeight)
                                  : 1.0;
        if (factor == 1.0) {
            frame->Bitmap = std::move(work);
        } else {
            const auto width = static_cast<int>(core::RoundHalfEven(importWidth * factor));
            const auto height = static_cast<int>(core::RoundHalfEven(importHeight * factor));
            // A colour key survives only exact pixels: filtering would blend it into colours that are
            // neither key nor picture.
            frame->Bitmap = image::Resample(work, width, height,
                                            frame->GIF.Transparent != 0 ? image::StretchFilter::Nearest
                                                                        : image::StretchFilter::Linear);
        }
        if (positionMode == PositionStretchCentred) {
            frame->Left = (canvasWidth - frame->Bitmap.width()) / 2;
            frame->Top = (canvasHeight - frame->Bitmap.height()) / 2;
        }
        break;
    }
    default:
        throw core::TolvexException("Unknown position mode " + std::to_string(positionMode));
    }
    frame->Bitmap.drawMode = image::DrawMode::Opaque;
    frame->Bitmap.masterAlpha = 255;
    for (std::size_t i = 0; i < frame->Bitmap.pixelCount(); ++i)
        frame->Bitmap.bits()[i] |= 0xFF000000u;
    ApplyTransparency(*frame);
    frame->Data = FrameBitmapFile(*frame);
    return frame;
}

} // namespace

bool TTVXFile::InsertFromFile(std::int16_t delay, int positionMode, const std::string& fileName, TColor fillColor,
                              int spaceMode)
{
    std::vector<std::unique_ptr<TTVXImage>> placed;
    if (!PlaceFromFile(delay, positionMode, fileName, fillColor, spaceMode, placed))
        return false;
    insertImages(m_itemIndex, std::move(placed));
    TakeImportedSettings(UnsetOnly(ImportMusic));
    Modified = true;
    return true;
}

bool TTVXFile::PlaceFromFile(std::int16_t delay, int positionMode, const std::string& fileName, TColor fillColor,
                             int spaceMode, std::vector<std::unique_ptr<TTVXImage>>& placed)
{
    placed.clear();
    if (!DecodeFile(fileName))
        return false;
    // Every frame is placed before any is inserted, so a failure part-way leaves the project unchanged.
    try {
        checkRoomFor(DecodeList.size());
        for (auto& decoded : DecodeList) {
            placed.push_back(PlaceDecodedFrame(*decoded, m_width, m_height, ImportWidth, ImportHeight, delay,
                                               positionMode, fillColor, spaceMode));
        }
    } catch (...) {
        discardDecoded();
        throw;
    }
    // The placed frame is a new picture; the decoded frame's music goes with it.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        placed[i]->Sounds = std::move(DecodeList[i]->Sounds);
        placed[i]->Effects = std::move(DecodeList[i]->Effects);
    }
    DecodeList.clear();
    return true;
}

void TTVXFile::AddSound(const std::string& fileName, PlayMode playMode)
{
    TTVXImage* frame = CurrentImage();
    if (m_itemIndex < 0 || frame == nullptr)
        return;
    std::size_t index = 0;
    while (index < m_mediaPool.size() && !SameNameIgnoringCase(m_mediaPool[index]->FileName, fileName))
        ++index;
    if (index == m_mediaPool.size()) {
        auto entry = std::make_unique<TTVXMediaStream>();
        entry->FileName = fileName;
        m_mediaPool.push_back(std::move(entry));
    }
    ++m_mediaPool[index]->UseCount;
    MediaFlags |= MediaFlagForFile(fileName);

    auto sound = std::make_unique<TTVXMedia>();
    // The name keeps its case: paths are case-sensitive here, and every comparison ignores case anyway.
    sound->FileName = fileName;
    sound->MediaIndex = static_cast<std::int32_t>(index);
    sound->PlayMode = playMode;
    frame->Sounds.push_back(std::move(sound));
    Modified = true;
    Select(-1);
}

void TTVXFile::RemoveSound(int index)
{
    TTVXImage* frame = CurrentImage();
    if (m_itemIndex == -1 || frame == nullptr)
        return;
    RebuildMediaPool();
    if (index < 0 || static_cast<std::size_t>(index) >= frame->Sounds.size())
        return;
    auto sound = std::move(frame->Sounds[static_cast<std::size_t>(index)]);
    frame->Sounds.erase(frame->Sounds.begin() + index);
    RebuildMediaPool();
    // The pool entry of a loaded sound is shared by every frame that plays it; its file goes with the
    // entry (RebuildMediaPool), never while another reference still plays it.
    if (sound->IsTemporary != 0) {
        const bool stillPooled = std::any_of(m_mediaPool.begin(), m_mediaPool.end(), [&](const auto& entry) {
            return SameNameIgnoringCase(entry->FileName, sound->FileName);
        });
        if (!stillPooled)
            deleteTemporaryFile(sound->FileName);
    }
}

void TTVXFile::AddEffect(std::uint16_t effectId)
{
    TTVXImage* frame = CurrentImage();
    if (m_itemIndex < 0 || frame == nullptr)
        return;
    if (const TPlugInCode* row = FindPlugInCode(effectId)) {
        frame->Effects.push_back(MakeEffect(*row, {}, m_itemIndex));
        MediaFlags |= MediaEffects;
    }
    ImageChanged();
}

void TTVXFile::RemoveEffect(int index)
{
    TTVXImage* frame = CurrentImage();
    if (m_itemIndex == -1 || frame == nullptr)
        return;
    if (index < 0 || static_cast<std::size_t>(index) >= frame->Effects.size())
        return;
    frame->Effects.erase(frame->Effects.begin() + index);
    ImageChanged();
}

void TTVXFile::Select(int index)
{
    const bool valid = index == -1 || (index >= 0 && index < Count());
    // A project whose frames were appended without a current frame still lets a frame be picked.
    if (valid && (index != m_itemIndex || index == -1) && (m_itemIndex >= 0 || index >= 0)) {
        if (index != -1)
            m_itemIndex = index;
        if (m_canvas != nullptr) {
            m_canvas->DropFrameLayer();
            if (const TTVXImage* frame = CurrentImage()) {
                const FloatRect location{static_cast<double>(frame->Left), static_cast<double>(frame->Top),
                                         static_cast<double>(frame->Left) + frame->Bitmap.width(),
                                         static_cast<double>(frame->Top) + frame->Bitmap.height()};
                try {
                    m_canvas->CreateFrameLayer(TransparentPicture(*frame), location);
                    m_canvas->SelectFrameLayer([this](double left, double top) {
                        TTVXImage* moved = CurrentImage();
                        if (moved == nullptr)
                            return;
                        const int newLeft = static_cast<int>(core::RoundHalfEven(left));
                        const int newTop = static_cast<int>(core::RoundHalfEven(top));
                        if (OnMove)
                            OnMove(moved->Left, moved->Top, newLeft, newTop);
                        moved->Left = newLeft;
                        moved->Top = newTop;
                    });
                } catch (const std::exception&) {
                    // A layer that could not be built leaves no selection; the caller still hears of it.
                    m_canvas->DropFrameLayer();
                }
            }
        }
    }
    if (OnSelect)
        OnSelect(*this, m_itemIndex);
}

void TTVXFile::RefreshTransparency(int index)
{
    if (TTVXImage* frame = Images(index))
        ApplyTransparency(*frame);
    Select(-1);
}

void TTVXFile::ImageChanged()
{
    if (TTVXImage* frame = CurrentImage()) {
        if (frame->Kind == JpegFrameKind && !frame->JPEG.empty()) {
            frame->Bitmap = DecodeJpegPicture(frame->JPEG);
            ApplyTransparency(*frame);
        }
    }
    FrameChanged(m_itemIndex);
    if (OnSelect)
        OnSelect(*this, m_itemIndex);
}

void TTVXFile::FrameChanged(int index)
{
    Modified = true;
    if (TTVXImage* frame = Images(index))
        frame->Dirty = 1;
    if (OnImageChanged)
        OnImageChanged(index);
}

void TTVXFile::Renumber()
{
    for (std::size_t i = 0; i < m_images.size(); ++i)
        m_images[i]->Index = static_cast<std::int16_t>(i);
}

std::unique_ptr<TTVXImage> TTVXFile::CloneImage(const TTVXImage& source)
{
    auto copy = NewImage();
    copy->Id = source.Id;
    copy->Bitmap = source.Bitmap;
    copy->JPEG = source.JPEG;
    copy->Kind = source.Kind;
    copy->Data = source.Data;
    copy->Text = source.Text;
    copy->Left = source.Left;
    copy->Top = source.Top;
    copy->HasGIFInfo = source.HasGIFInfo;
    copy->GIF = source.GIF;
    return copy;
}

void TTVXFile::FreeImage(std::unique_ptr<TTVXImage> frame)
{
    if (!frame)
        return;
    for (const auto& sound : frame->Sounds) {
        if (sound->IsTemporary == 0)
            continue;
        const bool stillPooled = std::any_of(m_mediaPool.begin(), m_mediaPool.end(), [&](const auto& entry) {
            return SameNameIgnoringCase(entry->FileName, sound->FileName);
        });
        if (!stillPooled)
            deleteTemporaryFile(sound->FileName);
    }
    frame.reset();
}

void TTVXFile::RebuildMediaPool()
{
    // Names are looked up in a table: a scan of the pool for every reference, and the whole count again
    // for every unused entry, made a project of N sounds load in time quadratic in N.
    for (;;) {
        if ((MediaFlags & MediaEffects) != 0)
            MediaFlags = MediaEffects;
        else
            MediaFlags &= static_cast<std::uint8_t>(~MediaSoundBits);
        std::map<std::string, std::vector<std::size_t>> byName;
        for (std::size_t k = 0; k < m_mediaPool.size(); ++k) {
            m_mediaPool[k]->UseCount = 0;
            byName[UpperAscii(m_mediaPool[k]->FileName)].push_back(k);
        }

        for (auto& frame : m_images) {
            for (auto& sound : frame->Sounds) {
                sound->MediaIndex = -1;
                const std::string name = UpperAscii(sound->FileName);
                auto& entries = byName[name];
                // Every entry of the name counts the reference; the last one is its index.
                for (const std::size_t k : entries) {
                    sound->MediaIndex = static_cast<std::int32_t>(k);
                    ++m_mediaPool[k]->UseCount;
                }
                MediaFlags |= MediaFlagForFile(sound->FileName);
                if (sound->MediaIndex == -1) {
                    auto entry = std::make_unique<TTVXMediaStream>();
                    entry->FileName = sound->FileName;
                    entry->UseCount = 1;
                    sound->MediaIndex = static_cast<std::int32_t>(m_mediaPool.size());
                    entries.push_back(m_mediaPool.size());
                    m_mediaPool.push_back(std::move(entry));
                }
            }
        }

        // Unused entries go all at once (their files with them); the indices are then counted again.
        const auto unused = [](const auto& entry) { return entry->UseCount == 0; };
        if (std::none_of(m_mediaPool.begin(), m_mediaPool.end(), unused))
            return;
        for (const auto& entry : m_mediaPool)
            if (unused(entry) && entry->IsTemporary != 0)
                deleteTemporaryFile(entry->FileName);
        m_mediaPool.erase(std::remove_if(m_mediaPool.begin(), m_mediaPool.end(), unused), m_mediaPool.end());
    }
}

bool TTVXFile::HasMedia() const
{
    return std::any_of(m_images.begin(), m_images.end(),
                       [](const auto& frame) { return !frame->Sounds.empty() || !frame->Effects.empty(); });
}

std::string TTVXFile::TempFileName(const std::string& ext) const
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> number(0, 511);
    const std::string name = std::filesystem::path(FileName).filename().string();
    const std::string base = name.size() > 4 ? name.substr(0, name.size() - 4) : "";
    // The letter counts the names already made; it wraps inside printable ASCII so that a long session
    // never puts a byte above 0x7E into a file name.
    const char letter = static_cast<char>(64 + TempFiles.size() % 63);
    return core::TemporaryFolderSetting() + "tolvex_" + base + "@_" + std::to_string(number(generator)) + letter + "." +
           LettersAndDigits(ext, 4);
}

void TTVXFile::SetBackgroundImage(const std::string& fileName)
{
    BackgroundStyle = BackgroundStyle::Picture;
    BackgroundImage = fileName;
}

void TTVXFile::SetBackgroundColor(TColor color)
{
    BackgroundStyle = BackgroundStyle::Color;
    BackgroundColor = color;
}

} // namespace tvx::project
