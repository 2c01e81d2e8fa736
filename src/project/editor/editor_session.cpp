#include "project/editor/editor_session.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "image/bmp_codec.h"
#include "image/picture_helpers.h"
#include "project/edit/frame_edits.h"
#include "project/edit/option_edits.h"

namespace tvx::project::editor {

std::optional<CroppedFrame> CropToCanvas(const image::Bitmap& picture, int left, int top, int canvasWidth,
                                         int canvasHeight)
{
    // Each side on its own: a side that starts before the canvas loses what lies before it and moves to 0,
    // a side that runs past the canvas is cut at its edge. (The old rule also moved the other side to 0
    // when one side was cut at the far edge, which shifted the picture on the canvas.)
    auto cut = image::PlaceOnCanvas(picture, left, top, canvasWidth, canvasHeight);
    if (!cut)
        return std::nullopt;
    return CroppedFrame{std::move(*cut), std::max(left, 0), std::max(top, 0)};
}

EditorSession::EditorSession() = default;

EditorSession::~EditorSession()
{
    CloseProject();
}

TTVXFile& EditorSession::CreateProject(TCanvas* canvas)
{
    CloseProject();
    m_project = std::make_unique<TTVXFile>(canvas);
    m_project->EditorCreated = m_editorCreated;
    return *m_project;
}

void EditorSession::CloseProject()
{
    m_history.Clear();
    if (!m_project)
        return;
    // Listeners belong to a window that may be going away; the project's last notices reach nobody.
    m_project->OnSelect = nullptr;
    m_project->OnMove = nullptr;
    m_project->OnImageChanged = nullptr;
    m_project->OnFrameListChanged = nullptr;
    m_project->Clear();
    m_project.reset();
}

bool EditorSession::OpenPicture(const std::string& fileName)
{
    m_history.Clear();
    return m_project && m_project->OpenPicture(fileName);
}

bool EditorSession::LoadProject()
{
    m_history.Clear();
    if (!m_project || !m_project->LoadFromFile(m_project->FileName))
        return false;
    m_project->Modified = false;
    return true;
}

void EditorSession::record(edit::UndoKind kind, std::int32_t frameIndex, edit::EditBatch batch)
{
    m_history.Record(kind, frameIndex, std::move(batch));
}

void EditorSession::selectAt(int index)
{
    if (!m_project || m_project->Count() == 0)
        return;
    m_project->SetItemIndex(std::clamp(index, 0, m_project->Count() - 1));
    // -1 shows the current frame again: its layer on the canvas is made anew.
    m_project->Select(-1);
}

WriteBackResult EditorSession::WriteBack(const GeneralValues& controls, const FrameValues* frame,
                                         WriteBackSender sender)
{
    if (!m_project)
        return {};
    WriteBackResult result = editor::WriteBack(*m_project, controls, frame, sender);
    if (result.recordKind)
        record(*result.recordKind, result.frameIndex, std::move(result.frameEdits));
    if (result.frameChanged)
        selectAt(m_project->ItemIndex());
    return result;
}

bool EditorSession::Move(MoveDirection direction)
{
    if (!m_project)
        return false;
    const int index = m_project->ItemIndex();
    const int to = direction == MoveDirection::Left ? index - 1 : index + 1;
    const TTVXImage* frame = m_project->CurrentImage();
    if (frame == nullptr || to < 0 || to >= m_project->Count())
        return false;
    const FrameId id = frame->Id;
    edit::EditBatch batch = edit::RunCommand(*m_project, [&](edit::Transaction& t) { t.Do<edit::MoveFrame>(id, to); });
    record(direction == MoveDirection::Left ? edit::UndoKind::MovedLeft : edit::UndoKind::MovedRight, index,
           std::move(batch));
    selectAt(to);
    return true;
}

DeleteOutcome EditorSession::DeleteFrame()
{
    if (!m_project)
        return DeleteOutcome::Nothing;
    const TTVXImage* frame = m_project->CurrentImage();
    if (frame == nullptr)
        return DeleteOutcome::Nothing;
    const int index = m_project->ItemIndex();
    const FrameId id = frame->Id;
    edit::EditBatch batch = edit::RunCommand(*m_project, [&](edit::Transaction& t) { t.Do<edit::RemoveFrame>(id); });
    if (m_project->Count() == 0)
        return DeleteOutcome::LastFrameGone;
    record(edit::UndoKind::Deleted, index, std::move(batch));
    // The frame after it takes its place, or the new last frame.
    selectAt(index);
    return DeleteOutcome::Deleted;
}

const image::Bitmap* EditorSession::CopyFrame()
{
    const TTVXImage* frame = m_project ? m_project->CurrentImage() : nullptr;
    if (frame == nullptr)
        return nullptr;
    m_clipboard = TTVXFile::CloneImage(*frame);
    return &m_clipboard->Bitmap;
}

DeleteOutcome EditorSession::CutFrame()
{
    if (CopyFrame() == nullptr)
        return DeleteOutcome::Nothing;
    return DeleteFrame();
}

bool EditorSession::Paste(const image::Bitmap* systemPicture)
{
    if (!m_project)
        return false;
    std::unique_ptr<TTVXImage> frame;
    if (m_clipboard) {
        frame = TTVXFile::CloneImage(*m_clipboard);
    } else if (systemPicture != nullptr && !systemPicture->empty()) {
        frame = TTVXFile::NewImage();
        frame->Kind = BitmapFrameKind;
        frame->Bitmap = *systemPicture;
        // A bitmap file holds no alpha: the frame is what that file shows.
        for (std::size_t i = 0; i < frame->Bitmap.pixelCount(); ++i)
            frame->Bitmap.bits()[i] |= 0xFF000000u;
        frame->Bitmap.drawMode = image::DrawMode::Opaque;
        frame->Bitmap.transparent = false;
        frame->HasGIFInfo = 1;
        frame->GIF.Delay = 10;
        frame->Data = image::WriteBmp(frame->Bitmap);
    } else {
        return false;
    }
    const int index = m_project->ItemIndex();
    const int at = index < 0 ? m_project->Count() : index;
    edit::EditBatch batch =
        edit::RunCommand(*m_project, [&](edit::Transaction& t) { t.Do<edit::InsertFrames>(at, std::move(frame)); });
    record(edit::UndoKind::Pasted, at, std::move(batch));
    selectAt(at);
    m_project->ImageChanged();
    return true;
}

std::optional<edit::UndoneStep> EditorSession::Undo()
{
    if (!m_project)
        return std::nullopt;
    const auto step = m_history.Undo(*m_project);
    if (!step || m_project->Count() == 0)
        return step;
    // Delay and position records leave the selection where it is; the others select where they happened.
    const bool keepsSelection = step->Kind == edit::UndoKind::Delay || step->Kind == edit::UndoKind::Position;
    selectAt(keepsSelection ? m_project->ItemIndex() : step->FrameIndex);
    m_project->ImageChanged();
    return step;
}

int EditorSession::AddFrames(const AddFramesRequest& request)
{
    if (!m_project)
        return 0;
    TTVXFile& project = *m_project;
    const int insertAt = std::clamp(core::ParseNumber(request.insertAfter), 0, project.Count());
    const auto delay = ClampDelay(core::ParseNumber(request.delay));
    int at = insertAt;
    int added = 0;
    edit::Transaction transaction(project);
    for (const PictureEntry& entry : request.entries) {
        try {
            transaction.Do(edit::SetOption(&TTVXFile::DefaultDelay, ClampDelay(core::ParseNumber(entry.delay))));
            std::vector<std::unique_ptr<TTVXImage>> placed;
            // A project without a canvas yet (a new one) takes the first picture's size, so the pictures
            // are placed on a canvas that shows them.
            if ((project.Width() == 0 || project.Height() == 0) && project.Count() == 0) {
                if (!project.PlaceFromFile(delay, request.positionMode, entry.path, request.fillColor,
                                           request.spaceMode, placed))
                    continue;
                for (auto& frame : placed)
                    project.FreeImage(std::move(frame));
                transaction.Do<edit::SetCanvasSize>(project.ImportWidth, project.ImportHeight);
            }
            if (!project.PlaceFromFile(delay, request.positionMode, entry.path, request.fillColor, request.spaceMode,
                                       placed))
                continue;
            const int count = static_cast<int>(placed.size());
            const ImportedSettings settings = project.UnsetOnly(project.ImportMusic);
            transaction.Do<edit::InsertFrames>(at, std::move(placed));
            if (!settings.Empty())
                transaction.Do<edit::TakeImportedSettings>(settings);
            // The next file follows this one's frames, so the pictures keep the list's order.
            at += count;
            added += count;
        } catch (const core::TolvexException& error) {
            core::ShowError(error, "Error loading " + entry.path);
        }
    }
    edit::EditBatch batch = transaction.Commit();
    if (added > 0)
        record(edit::UndoKind::Added, insertAt, std::move(batch));
    for (const auto& frame : project.ImageList())
        frame->Dirty = 1;
    return added;
}

void EditorSession::SetTransparency(bool transparent, TColor colour)
{
    const TTVXImage* frame = m_project ? m_project->CurrentImage() : nullptr;
    if (frame == nullptr)
        return;
    TGIFSettings settings = frame->GIF;
    settings.Transparent = transparent ? 1 : 0;
    settings.TransparentColor = colour;
    const FrameId id = frame->Id;
    const int index = m_project->ItemIndex();
    edit::EditBatch batch =
        edit::RunCommand(*m_project, [&](edit::Transaction& t) { t.Do<edit::SetFrameGIFSettings>(id, settings); });
    record(edit::UndoKind::Transparency, index, std::move(batch));
    m_project->ImageChanged();
    selectAt(index);
}

void EditorSession::ResizeAnimation(const ResizeRequest& request)
{
    if (!m_project || request.width <= 0 || request.height <= 0)
        return;
    TTVXFile& project = *m_project;
    const int index = project.ItemIndex();
    // A canvas of no width has no ratio to scale by; the frames then keep their size.
    const double ratio = project.Width() > 0 ? static_cast<double>(request.width) / project.Width() : 1.0;
    const int count = project.Count();
    struct CloseProgress {
        ~CloseProgress() { core::ProgressClose(); }
    };
    edit::EditBatch batch = edit::RunCommand(project, [&](edit::Transaction& t) {
        t.Do<edit::SetCanvasSize>(static_cast<std::uint16_t>(std::min(request.width, 65535)),
                                  static_cast<std::uint16_t>(std::min(request.height, 65535)));
        core::ProgressStart(count);
        CloseProgress closing;
        for (int i = 0; i < count; ++i) {
            const TTVXImage& frame = *project.Images(i);
            const FrameId id = frame.Id;
            if (request.mode == ResizeMode::Crop) {
                core::ProgressStep("Croping frame " + std::to_string(i + 1) + " of " + std::to_string(count));
                // The area chosen is what stays: its corner becomes the canvas's.
                const int left = frame.Left - request.areaLeft;
                const int top = frame.Top - request.areaTop;
                auto cropped = CropToCanvas(frame.Bitmap, left, top, request.width, request.height);
                const int newLeft = cropped ? cropped->left : left;
                const int newTop = cropped ? cropped->top : top;
                if (cropped)
                    t.Do<edit::SetFramePicture>(id, std::move(cropped->picture));
                if (newLeft != frame.Left || newTop != frame.Top)
                    t.Do<edit::SetFramePosition>(id, newLeft, newTop);
            } else {
                core::ProgressStep("Scaling frame " + std::to_string(i + 1) + " of " + std::to_string(count));
                // Both sides by the width's ratio; positions stay.
                // A picture keeps at least one pixel a side: an empty frame could not be saved or shown.
                const auto scaled = [ratio](int length) {
                    return length == 0 ? 0 : std::max(1, static_cast<int>(core::RoundHalfEven(length * ratio)));
                };
                const int width = scaled(frame.Bitmap.width());
                const int height = scaled(frame.Bitmap.height());
                t.Do<edit::SetFramePicture>(id, image::Resample(frame.Bitmap, width, height, request.filter));
            }
        }
    });
    record(edit::UndoKind::CanvasResized, index, std::move(batch));
    selectAt(index);
}

void EditorSession::ReplacePicture(image::Bitmap picture)
{
    const TTVXImage* frame = m_project ? m_project->CurrentImage() : nullptr;
    if (frame == nullptr)
        return;
    const FrameId id = frame->Id;
    edit::RunCommand(*m_project, [&](edit::Transaction& t) { t.Do<edit::SetFramePicture>(id, std::move(picture)); });
    m_project->ImageChanged();
    for (const auto& each : m_project->ImageList())
        each->Dirty = 1;
    selectAt(m_project->ItemIndex());
}

void EditorSession::SaveFrameAs(const std::string& fileName) const
{
    const TTVXImage* frame = m_project ? m_project->CurrentImage() : nullptr;
    if (frame == nullptr)
        return;
    core::WriteFileAtomically(fileName, image::WriteBmp(frame->Bitmap));
}

} // namespace tvx::project::editor
