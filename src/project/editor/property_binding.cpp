#include "project/editor/property_binding.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/file_types.h"
#include "core/number_format.h"
#include "project/edit/frame_edits.h"
#include "project/edit/option_edits.h"

namespace tvx::project::editor {

namespace {

// Adds the edit only when the field holds something else, so that an unchanged control writes nothing.
template <class T> void setIfDifferent(edit::Transaction& transaction, T TTVXFile::*field, const T& value)
{
    if (transaction.Project().*field != value)
        transaction.Do(edit::SetOption(field, value));
}

struct BackgroundFile {
    bool present = false;
    std::vector<std::uint8_t> bytes;
};

BackgroundFile readBackground(const std::string& name)
{
    std::error_code error;
    if (name.empty() || !std::filesystem::is_regular_file(name, error))
        return {};
    try {
        return {true, core::ReadWholeFile(name)};
    } catch (const core::TolvexException&) {
        // A file that cannot be read is treated like one that is gone.
        return {};
    }
}

void writeBackground(edit::Transaction& transaction, GeneralValues& shown)
{
    TTVXFile& project = transaction.Project();
    if (!shown.bitmapBackground) {
        setIfDifferent(transaction, &TTVXFile::BackgroundStyle, BackgroundStyle::Color);
        return;
    }
    const std::string& name = shown.backgroundImage;
    BackgroundFile file = readBackground(name);
    const bool keptFromFile = !file.present && !name.empty() && name == project.BackgroundImage &&
                              !project.BackgroundData.empty() && (project.MediaFlags & MediaProjectBackground) != 0;
    if (file.present) {
        setIfDifferent(transaction, &TTVXFile::BackgroundStyle, BackgroundStyle::Picture);
        setIfDifferent(transaction, &TTVXFile::BackgroundImage, name);
        setIfDifferent(transaction, &TTVXFile::BackgroundData, file.bytes);
        setIfDifferent(transaction, &TTVXFile::BackgroundKind, static_cast<std::uint8_t>(core::FileTypeCode(name)));
    } else if (keptFromFile) {
        setIfDifferent(transaction, &TTVXFile::BackgroundStyle, BackgroundStyle::Picture);
    } else {
        // The picture is gone: the swatch's colour stands in, and the name is cleared.
        setIfDifferent(transaction, &TTVXFile::BackgroundStyle, BackgroundStyle::Color);
        setIfDifferent(transaction, &TTVXFile::BackgroundImage, std::string());
        shown.backgroundImage.clear();
        shown.bitmapBackground = false;
        return;
    }
    if (shown.displayIndex >= 0 && shown.displayIndex <= 2)
        setIfDifferent(transaction, &TTVXFile::BackgroundDisplay,
                       BackgroundDisplayFromByte(static_cast<std::uint8_t>(shown.displayIndex + 1)));
}

std::optional<edit::UndoKind> kindOf(WriteBackSender sender)
{
    switch (sender) {
    case WriteBackSender::Delay:
        return edit::UndoKind::Delay;
    case WriteBackSender::Left:
    case WriteBackSender::Top:
        return edit::UndoKind::Position;
    case WriteBackSender::Disposal:
        return edit::UndoKind::Disposal;
    default:
        return std::nullopt;
    }
}

// The frame box's values as edits of the current frame, each in the batch of its own kind so that the
// sender's record holds only what its control changed.
void writeFrame(TTVXFile& project, const FrameValues& values, std::optional<edit::UndoKind> recorded,
                edit::EditBatch& recordedEdits, bool& changed)
{
    const TTVXImage* frame = project.CurrentImage();
    if (frame == nullptr)
        return;
    const FrameId id = frame->Id;
    const std::int16_t delay = ClampDelay(core::ParseNumber(values.delay));
    const std::int32_t left = core::ParseNumber(values.left);
    const std::int32_t top = core::ParseNumber(values.top);
    const auto disposal = static_cast<std::uint8_t>(std::clamp(values.disposal, 0, 3));

    const auto run = [&](edit::UndoKind kind, auto&& body) {
        edit::Transaction transaction(project);
        body(transaction);
        if (transaction.Empty())
            return;
        changed = true;
        edit::EditBatch batch = transaction.Commit();
        if (recorded == kind)
            recordedEdits = std::move(batch);
    };
    run(edit::UndoKind::Delay, [&](edit::Transaction& t) {
        if (frame->GIF.Delay != delay)
            t.Do<edit::SetFrameDelay>(id, delay);
    });
    run(edit::UndoKind::Position, [&](edit::Transaction& t) {
        if (frame->Left != left || frame->Top != top)
            t.Do<edit::SetFramePosition>(id, left, top);
    });
    run(edit::UndoKind::Disposal, [&](edit::Transaction& t) {
        if (frame->GIF.Disposal != disposal) {
            TGIFSettings settings = frame->GIF;
            settings.Disposal = disposal;
            t.Do<edit::SetFrameGIFSettings>(id, settings);
        }
    });
}

} // namespace

GeneralValues ShowProject(const TTVXFile& project, int shownDisplayIndex)
{
    GeneralValues values;
    values.loopText = std::to_string(project.Loop);
    values.infinite = project.Loop == 0;
    values.loopEnabled = !values.infinite;
    values.author = project.Author;
    values.url = project.URL;
    values.comments = project.Comments;
    values.fullScreen = project.FullScreen;
    values.closeOnEnd = project.CloseOnEnd;
    values.backgroundColor = project.BackgroundColor;
    values.bitmapBackground = project.BackgroundStyle != BackgroundStyle::Color;
    values.backgroundImage = project.BackgroundImage;
    const int display = BackgroundDisplayByte(project.BackgroundDisplay);
    values.displayIndex = display >= 1 && display <= 3 ? display - 1 : shownDisplayIndex;
    return values;
}

FrameValues ShowFrame(const TTVXImage& frame)
{
    return {std::to_string(frame.GIF.Delay),           std::to_string(frame.Left), std::to_string(frame.Top),
            std::clamp<int>(frame.GIF.Disposal, 0, 3), frame.GIF.Transparent != 0, frame.GIF.TransparentColor};
}

LoopText NormalisedLoop(const std::string& text, bool infinite)
{
    LoopText loop{core::DigitsOrZero(text), 0};
    if (loop.text == "0" && !infinite)
        loop.text = "1";
    if (infinite)
        return loop;
    // Digits alone, but possibly more than a loop count holds.
    const auto value = core::ParsePlainDecimal(loop.text);
    loop.value = static_cast<std::uint16_t>(std::clamp<std::int64_t>(value.value_or(65535), 0, 65535));
    loop.text = std::to_string(loop.value);
    return loop;
}

WriteBackResult WriteBack(TTVXFile& project, const GeneralValues& controls, const FrameValues* frame,
                          WriteBackSender sender)
{
    WriteBackResult result;
    result.shown = controls;
    result.frameIndex = project.ItemIndex();
    GeneralValues& shown = result.shown;

    // An animation that closes its window at the end plays a finite number of times.
    if (shown.closeOnEnd) {
        shown.infinite = false;
        if (core::DigitsOrZero(shown.loopText) == "0")
            shown.loopText = "1";
    }
    const LoopText loop = NormalisedLoop(shown.loopText, shown.infinite);
    shown.loopText = loop.text;
    shown.loopEnabled = !shown.infinite;

    {
        edit::Transaction transaction(project);
        setIfDifferent(transaction, &TTVXFile::Loop, loop.value);
        setIfDifferent(transaction, &TTVXFile::DefaultDelay, std::int16_t{10});
        setIfDifferent(transaction, &TTVXFile::FullScreen, shown.fullScreen);
        setIfDifferent(transaction, &TTVXFile::CloseOnEnd, shown.closeOnEnd);
        setIfDifferent(transaction, &TTVXFile::Author, shown.author);
        setIfDifferent(transaction, &TTVXFile::URL, shown.url);
        setIfDifferent(transaction, &TTVXFile::BackgroundColor, shown.backgroundColor);
        writeBackground(transaction, shown);
        setIfDifferent(transaction, &TTVXFile::Comments, shown.comments);
        result.projectChanged = !transaction.Empty();
        transaction.Commit();
    }
    result.showProjectAgain = sender == WriteBackSender::RadioButton;

    if (frame != nullptr) {
        result.recordKind = kindOf(sender);
        writeFrame(project, *frame, result.recordKind, result.frameEdits, result.frameChanged);
        if (result.frameEdits.Empty())
            result.recordKind.reset();
    }
    return result;
}

std::string PositionText(int left, int top)
{
    return "X:" + std::to_string(left) + "  Y:" + std::to_string(top);
}

std::string FrameCountText(int count)
{
    return std::to_string(count) + " frame(s)";
}

} // namespace tvx::project::editor
