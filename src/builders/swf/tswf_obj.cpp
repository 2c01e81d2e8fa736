#include "builders/swf/tswf_obj.h"

#include "builders/swf/swf_sound_data.h"
#include "core/errors.h"
#include "core/file_io.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace tvx::builders {

namespace {

// The 5-bit width fields of MATRIX, RECT and the move record hold at most 31.
constexpr int MaxFieldBits = 31;
// A straight or curved edge stores NumBits - 2 in 4 bits.
constexpr int MaxEdgeBits = 17;
// The 16-bit word of a short record header: code and a length below 63.
constexpr std::uint32_t TagCodeShift = 6;

int checkedWidth(int bits)
{
    if (bits > MaxFieldBits)
        throw core::TolvexException("Value too large for an SWF record");
    return bits;
}

std::int64_t largest(std::initializer_list<std::int64_t> values)
{
    std::int64_t result = 0;
    for (const std::int64_t v : values)
        result = std::max(result, v < 0 ? -v : v);
    return result;
}

void writeRGB(TSWFObj& tag, TColor color)
{
    tag.WriteByte(static_cast<std::uint8_t>(color & 0xFF));
    tag.WriteByte(static_cast<std::uint8_t>((color >> 8) & 0xFF));
    tag.WriteByte(static_cast<std::uint8_t>((color >> 16) & 0xFF));
}

} // namespace

int SignedBitCount(std::int64_t n)
{
    if (n < 0)
        n = -n;
    if (n == 0)
        return 1;
    int i = 1;
    while (i < 63 && n >= (std::int64_t(1) << i))
        ++i;
    return i + 1;
}

int UnsignedBitCount(std::uint32_t count)
{
    int i = 0;
    while (i < 32 && std::uint64_t(count) >= (std::uint64_t(1) << i))
        ++i;
    return i;
}

// --- TSWFObj ---

TSWFObj::TSWFObj(std::uint16_t tagCode, bool longHeader) : TagCode(tagCode), LongHeader(longHeader) {}

void TSWFObj::Clear()
{
    Body = core::ByteWriter{};
    BitBuffer = 0;
    BitCount = 0;
}

void TSWFObj::WriteBits(std::int64_t value, int count)
{
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = count - 1; i >= 0; --i) {
        if ((bits >> i) & 1u)
            BitBuffer = static_cast<std::uint8_t>(BitBuffer | (0x80u >> BitCount));
        if (++BitCount == 8) {
            Body.u8(BitBuffer);
            BitBuffer = 0;
            BitCount = 0;
        }
    }
}

void TSWFObj::FlushBits()
{
    if (BitCount > 0)
        Body.u8(BitBuffer);
    BitBuffer = 0;
    BitCount = 0;
}

void TSWFObj::WriteByte(std::uint8_t value)
{
    FlushBits();
    Body.u8(value);
}

void TSWFObj::WriteWord(std::uint16_t value)
{
    FlushBits();
    Body.u16(value);
}

void TSWFObj::WriteDWord(std::uint32_t value)
{
    FlushBits();
    Body.u32(value);
}

void TSWFObj::WriteMatrix(const TSWFMatrix& m)
{
    FlushBits();
    if (m.HasScale) {
        const int n = checkedWidth(SignedBitCount(largest({m.ScaleX, m.ScaleY})));
        WriteBits(1, 1);
        WriteBits(n, 5);
        WriteBits(m.ScaleX, n);
        WriteBits(m.ScaleY, n);
    } else {
        WriteBits(0, 1);
    }
    if (m.HasRotate) {
        const int n = checkedWidth(SignedBitCount(largest({m.RotateSkew0, m.RotateSkew1})));
        WriteBits(1, 1);
        WriteBits(n, 5);
        WriteBits(m.RotateSkew0, n);
        WriteBits(m.RotateSkew1, n);
    } else {
        WriteBits(0, 1);
    }
    if (m.TranslateX != 0 || m.TranslateY != 0) {
        const int n = checkedWidth(SignedBitCount(largest({m.TranslateX, m.TranslateY})));
        WriteBits(n, 5);
        WriteBits(m.TranslateX, n);
        WriteBits(m.TranslateY, n);
    } else {
        WriteBits(0, 5);
    }
    FlushBits();
}

void TSWFObj::WriteGradient(const TSWFGradient& gradient)
{
    const int count = std::min<int>(gradient.Count, static_cast<int>(gradient.Entries.size()));
    WriteByte(static_cast<std::uint8_t>(count));
    for (int i = 0; i < count; ++i) {
        WriteByte(gradient.Entries[static_cast<std::size_t>(i)].Ratio);
        writeRGB(*this, gradient.Entries[static_cast<std::size_t>(i)].Color);
    }
}

void TSWFObj::WriteCXForm(const TSWFCXForm& form)
{
    constexpr int TermBits = 10;
    FlushBits();
    WriteBits(form.HasAddTerms ? 1 : 0, 1);
    WriteBits(form.HasMultTerms ? 1 : 0, 1);
    WriteBits(TermBits, 4);
    if (form.HasMultTerms)
        for (const std::int32_t term : form.MultTerms)
            WriteBits(std::clamp(term, 0, 255), TermBits);
    if (form.HasAddTerms)
        for (const std::int32_t term : form.AddTerms)
            WriteBits(std::clamp(term, 0, 255), TermBits);
    FlushBits();
}

void TSWFObj::WriteRect(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax)
{
    FlushBits();
    const int n = checkedWidth(SignedBitCount(largest({xMin, yMin, xMax, yMax})));
    WriteBits(n, 5);
    WriteBits(xMin, n);
    WriteBits(xMax, n);
    WriteBits(yMin, n);
    WriteBits(yMax, n);
    FlushBits();
}

void TSWFObj::WriteTagTo(core::ByteWriter& stream, std::span<const std::uint8_t> payload) const
{
    const std::size_t length = Body.size() + payload.size();
    // A tag meant for the short form whose body grew to 63 bytes or more would corrupt every tag after
    // it; it takes the long form instead.
    if (!LongHeader && length < ShortTagLimit) {
        stream.u16(static_cast<std::uint16_t>((std::uint32_t(TagCode) << TagCodeShift) | length));
    } else {
        if (length > 0xFFFFFFFFu)
            throw core::TolvexException("SWF tag too large");
        stream.u16(static_cast<std::uint16_t>((std::uint32_t(TagCode) << TagCodeShift) | ShortTagLimit));
        stream.u32(static_cast<std::uint32_t>(length));
    }
    stream.bytes(Body.data());
    stream.bytes(payload);
}

// --- Simple tags ---

TSWFShowFrame::TSWFShowFrame() : TSWFObj(swftag::ShowFrame, false) {}

void TSWFShowFrame::WriteTo(core::ByteWriter& stream)
{
    Clear();
    WriteTagTo(stream);
}

TSWFProtectImport::TSWFProtectImport() : TSWFObj(swftag::Protect, false) {}

void TSWFProtectImport::WriteTo(core::ByteWriter& stream)
{
    Clear();
    WriteTagTo(stream);
}

TSWFSetBackground::TSWFSetBackground(TColor color) : TSWFObj(swftag::SetBackgroundColor, false), Color(color) {}

void TSWFSetBackground::WriteTo(core::ByteWriter& stream)
{
    Clear();
    writeRGB(*this, Color);
    WriteTagTo(stream);
}

TSWFRemoveObject2::TSWFRemoveObject2(std::uint16_t depth) : TSWFObj(swftag::RemoveObject2, false), Depth(depth) {}

void TSWFRemoveObject2::WriteTo(core::ByteWriter& stream)
{
    Clear();
    WriteWord(Depth);
    WriteTagTo(stream);
}

TSWFPlaceObject2::TSWFPlaceObject2(std::uint8_t flags, std::uint16_t depth, std::uint16_t character,
                                   std::optional<TSWFMatrix> matrix, std::optional<TSWFCXForm> cxform)
    : TSWFObj(swftag::PlaceObject2, false), Flags(flags), Depth(depth), Character(character), Matrix(std::move(matrix)),
      CXForm(std::move(cxform))
{
}

void TSWFPlaceObject2::WriteTo(core::ByteWriter& stream)
{
    TSWFObj::Clear();
    // Name and ratio are never written, so their flags never stand.
    std::uint8_t flags = Flags & (PlaceHasCharacter | PlaceMove);
    if (Matrix)
        flags |= PlaceHasMatrix;
    if (CXForm)
        flags |= PlaceHasColorTransform;
    WriteByte(flags);
    WriteWord(Depth);
    if (flags & PlaceHasCharacter)
        WriteWord(Character);
    if (Matrix)
        WriteMatrix(*Matrix);
    if (CXForm)
        WriteCXForm(*CXForm);
    WriteTagTo(stream);
}

void TSWFPlaceObject2::Clear()
{
    TSWFObj::Clear();
    CXForm.reset();
}

// --- DoAction ---

TSWFAction::TSWFAction() : TSWFObj(swftag::DoAction, false) {}

void TSWFAction::WriteTo(core::ByteWriter& stream)
{
    TSWFObj::Clear();
    Body.bytes(m_actions);
    Body.u8(swfaction::End);
    WriteTagTo(stream);
}

void TSWFAction::Clear()
{
    TSWFObj::Clear();
    m_actions.clear();
}

void TSWFAction::PushString(const std::string& text)
{
    constexpr std::uint8_t StringType = 0;
    const std::size_t length = text.size() + 2; // type byte, characters, zero
    if (length > 0xFFFF)
        throw core::TolvexException("Action string too long");
    m_actions.push_back(swfaction::Push);
    m_actions.push_back(static_cast<std::uint8_t>(length & 0xFF));
    m_actions.push_back(static_cast<std::uint8_t>(length >> 8));
    m_actions.push_back(StringType);
    m_actions.insert(m_actions.end(), text.begin(), text.end());
    m_actions.push_back(0);
}

void TSWFAction::GetVariable()
{
    m_actions.push_back(swfaction::GetVariable);
}
void TSWFAction::SetVariable()
{
    m_actions.push_back(swfaction::SetVariable);
}
void TSWFAction::Add()
{
    m_actions.push_back(swfaction::Add);
}
void TSWFAction::Less()
{
    m_actions.push_back(swfaction::Less);
}
void TSWFAction::Not()
{
    m_actions.push_back(swfaction::Not);
}
void TSWFAction::Stop()
{
    m_actions.push_back(swfaction::Stop);
}
void TSWFAction::Play()
{
    m_actions.push_back(swfaction::Play);
}

void TSWFAction::GotoFrame(std::uint16_t frame)
{
    m_actions.insert(m_actions.end(), {swfaction::GotoFrame, 2, 0, static_cast<std::uint8_t>(frame & 0xFF),
                                       static_cast<std::uint8_t>(frame >> 8)});
}

void TSWFAction::If(std::int16_t offset)
{
    const auto value = static_cast<std::uint16_t>(offset);
    m_actions.insert(m_actions.end(), {swfaction::If, 2, 0, static_cast<std::uint8_t>(value & 0xFF),
                                       static_cast<std::uint8_t>(value >> 8)});
}

void TSWFAction::Jump(std::int16_t offset)
{
    const auto value = static_cast<std::uint16_t>(offset);
    m_actions.insert(m_actions.end(), {swfaction::Jump, 2, 0, static_cast<std::uint8_t>(value & 0xFF),
                                       static_cast<std::uint8_t>(value >> 8)});
}

void TSWFAction::GetProperty(int property)
{
    PushString("");
    PushString(std::to_string(property));
    m_actions.push_back(swfaction::GetProperty);
}

// --- StartSound ---

TSWFStartSound::TSWFStartSound(std::uint16_t soundId, std::uint16_t loopCount, std::uint8_t sync)
    : TSWFObj(swftag::StartSound, false), SoundID(soundId), LoopCount(loopCount), Sync(sync)
{
}

void TSWFStartSound::WriteTo(core::ByteWriter& stream)
{
    constexpr std::uint8_t HasLoops = 0x04;
    Clear();
    WriteWord(SoundID);
    // SOUNDINFO: sync bits in the top nibble, then envelope, loops, out point, in point.
    WriteByte(static_cast<std::uint8_t>(((Sync & 0x0F) << 4) | (LoopCount != 0 ? HasLoops : 0)));
    if (LoopCount != 0)
        WriteWord(LoopCount);
    WriteTagTo(stream);
}

// --- DefineSound ---

TSWFSound::TSWFSound(std::string fileName, std::uint16_t id)
    : TSWFObj(swftag::DefineSound, true), FileName(std::move(fileName))
{
    CharacterID = id;
}

void TSWFSound::readFile()
{
    SWFSoundData sound = ReadSWFSoundData(FileName);
    SoundFormat = sound.format;
    SoundRate = sound.rate;
    SoundSize = sound.size;
    SoundType = sound.type;
    SampleCount = sound.sampleCount;
    Data = std::move(sound.data);
}

void TSWFSound::WriteTo(core::ByteWriter& stream)
{
    TSWFObj::Clear();
    readFile();
    WriteWord(static_cast<std::uint16_t>(CharacterID));
    WriteBits(SoundFormat, 4);
    WriteBits(SoundRate, 2);
    WriteBits(SoundSize, 1);
    WriteBits(SoundType, 1);
    WriteDWord(SampleCount);
    WriteTagTo(stream, Data);
    // The sound's bytes are in the stream now; a long movie should not hold every sound twice.
    Data.clear();
    Data.shrink_to_fit();
}

void TSWFSound::Clear()
{
    TSWFObj::Clear();
    Data.clear();
}

// --- DefineBitsLossless ---

TSWFBitsLosses::TSWFBitsLosses(int width, int height, std::uint16_t id, bool alpha, int colorTableSize)
    : TSWFObj(alpha ? swftag::DefineBitsLossless2 : swftag::DefineBitsLossless, true), Width(width), Height(height),
      Alpha(alpha), ColorTableSize(colorTableSize)
{
    CharacterID = id;
}

void TSWFBitsLosses::WriteTo(core::ByteWriter& stream)
{
    TSWFObj::Clear();
    WriteWord(static_cast<std::uint16_t>(CharacterID));
    WriteByte(Format);
    WriteWord(static_cast<std::uint16_t>(Width));
    WriteWord(static_cast<std::uint16_t>(Height));
    if (Format == 3)
        WriteByte(static_cast<std::uint8_t>(std::clamp(ColorTableSize, 1, 256) - 1));
    FlushBits();
    if (Compressed)
        WriteTagTo(stream, *Compressed);
    else
        WriteTagTo(stream);
}

void TSWFBitsLosses::Clear()
{
    TSWFObj::Clear();
    Compressed.reset();
}

// --- DefineBitsJPEG2 ---

TSWFDefineBitsJPEG2::TSWFDefineBitsJPEG2(std::filesystem::path fileName, std::uint16_t id)
    : TSWFObj(swftag::DefineBitsJPEG2, true), FileName(std::move(fileName))
{
    CharacterID = id;
}

TSWFDefineBitsJPEG2::TSWFDefineBitsJPEG2(std::vector<std::uint8_t> jpeg, std::uint16_t id)
    : TSWFObj(swftag::DefineBitsJPEG2, true), JPEG(std::move(jpeg))
{
    CharacterID = id;
}

void TSWFDefineBitsJPEG2::WriteTo(core::ByteWriter& stream)
{
    TSWFObj::Clear();
    WriteWord(static_cast<std::uint16_t>(CharacterID));
    // An end-of-image marker followed by a start-of-image one, as the movie players expect in front
    // of the JPEG data of this tag.
    for (const std::uint8_t b : {0xFF, 0xD9, 0xFF, 0xD8})
        Body.u8(b);
    if (!JPEG.empty()) {
        WriteTagTo(stream, JPEG);
    } else {
        const std::vector<std::uint8_t> file = core::ReadWholeFile(FileName);
        WriteTagTo(stream, file);
    }
}

void TSWFDefineBitsJPEG2::Clear()
{
    TSWFObj::Clear();
    JPEG.clear();
}

// --- DefineShape ---

TSWFShape::TSWFShape(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax, std::uint16_t id)
    : TSWFObj(swftag::DefineShape, true), XMin(xMin), YMin(yMin), XMax(xMax), YMax(yMax)
{
    CharacterID = id;
}

void TSWFShape::MoveTo(std::int32_t x, std::int32_t y, int fillStyle1, int lineStyle, int fillStyle0)
{
    MoveX = x;
    MoveY = y;
    MoveFill1 = fillStyle1;
    MoveLine = lineStyle;
    MoveFill0 = fillStyle0;
    m_penX = x;
    m_penY = y;
    Edges.clear();
}

void TSWFShape::LineTo(std::int32_t x, std::int32_t y)
{
    Edge edge;
    edge.X1 = m_penX;
    edge.Y1 = m_penY;
    edge.X2 = x;
    edge.Y2 = y;
    Edges.push_back(edge);
    m_penX = x;
    m_penY = y;
}

void TSWFShape::Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    LineTo(x1, y2);
    LineTo(x1, y1);
    LineTo(x2, y1);
    LineTo(x2, y2);
}

void TSWFShape::Clear()
{
    TSWFObj::Clear();
    FillStyles.clear();
    LineStyles.clear();
    Edges.clear();
}

void TSWFShape::writeStraightEdge(const Edge& e)
{
    const std::int64_t dx = std::int64_t(e.X2) - e.X1;
    const std::int64_t dy = std::int64_t(e.Y2) - e.Y1;
    int n = SignedBitCount(largest({e.X1, e.Y1, e.X2, e.Y2, dx, dy}));
    // The width counts the end points as well as the deltas, which only the deltas need; on a canvas
    // so large that the points pass the field's 17 bits, the deltas alone decide.
    if (n > MaxEdgeBits)
        n = SignedBitCount(largest({dx, dy}));
    if (n > MaxEdgeBits)
        throw core::TolvexException("Shape edge too long for an SWF record");
    WriteBits(1, 1); // edge
    WriteBits(1, 1); // straight
    WriteBits(n - 2, 4);
    if (dx == 0) {
        WriteBits(0, 1);
        WriteBits(1, 1); // vertical
        WriteBits(dy, n);
    } else if (dy == 0) {
        WriteBits(0, 1);
        WriteBits(0, 1); // horizontal
        WriteBits(dx, n);
    } else {
        WriteBits(1, 1); // general
        WriteBits(dx, n);
        WriteBits(dy, n);
    }
}

void TSWFShape::writeCurvedEdge(const Edge& e)
{
    const int n = SignedBitCount(largest({e.ControlDX, e.ControlDY, e.AnchorDX, e.AnchorDY}));
    if (n > MaxEdgeBits)
        throw core::TolvexException("Shape edge too long for an SWF record");
    WriteBits(1, 1);
    WriteBits(0, 1);
    WriteBits(n - 2, 4);
    WriteBits(e.ControlDX, n);
    WriteBits(e.ControlDY, n);
    WriteBits(e.AnchorDX, n);
    WriteBits(e.AnchorDY, n);
}

void TSWFShape::WriteTo(core::ByteWriter& stream)
{
    TSWFObj::Clear();
    WriteWord(static_cast<std::uint16_t>(CharacterID));
    WriteRect(XMin, YMin, XMax, YMax);
    if (FillStyles.size() > 255 || LineStyles.size() > 255)
        throw core::TolvexException("Too many shape styles");
    WriteByte(static_cast<std::uint8_t>(FillStyles.size()));
    for (const TSWFFillStyle& fill : FillStyles) {
        WriteByte(fill.Type);
        if (fill.Type == FillSolid) {
            writeRGB(*this, fill.Color);
        } else if (fill.Type == FillLinearGradient || fill.Type == FillRadialGradient) {
            WriteMatrix(fill.Matrix);
            WriteGradient(fill.Gradient);
        } else {
            WriteWord(fill.BitmapID);
            WriteMatrix(fill.Matrix);
        }
    }
    WriteByte(static_cast<std::uint8_t>(LineStyles.size()));
    for (const TSWFLineStyle& line : LineStyles) {
        WriteWord(line.Width);
        writeRGB(*this, line.Color);
    }
    FlushBits();
    const int fillBits = UnsignedBitCount(static_cast<std::uint32_t>(FillStyles.size()));
    const int lineBits = UnsignedBitCount(static_cast<std::uint32_t>(LineStyles.size()));
    WriteBits(fillBits, 4);
    WriteBits(lineBits, 4);

    // The one style-change record: move-to always, and the styles it selects.
    const int moveBits = checkedWidth(SignedBitCount(largest({MoveX, MoveY})));
    WriteBits(0, 1);
    WriteBits((MoveLine ? 0x08 : 0) | (MoveFill1 ? 0x04 : 0) | (MoveFill0 ? 0x02 : 0) | 0x01, 5);
    WriteBits(moveBits, 5);
    WriteBits(MoveX, moveBits);
    WriteBits(MoveY, moveBits);
    if (MoveFill0)
        WriteBits(MoveFill0, fillBits);
    if (MoveFill1)
        WriteBits(MoveFill1, fillBits);
    if (MoveLine)
        WriteBits(MoveLine, lineBits);
    for (const Edge& edge : Edges) {
        if (edge.Straight)
            writeStraightEdge(edge);
        else
            writeCurvedEdge(edge);
    }
    WriteBits(0, 6); // end of shape
    FlushBits();
    WriteTagTo(stream);
}

} // namespace tvx::builders
