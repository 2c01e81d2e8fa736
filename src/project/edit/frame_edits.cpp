#include "project/edit/frame_edits.h"

#include <algorithm>

#include "image/bmp_codec.h"

namespace tvx::project::edit {

namespace {

// ItemIndex as it was, or the nearest frame that still exists.
void restoreItemIndex(TTVXFile& project, int index)
{
    project.SetItemIndex(project.Count() == 0 ? -1 : std::clamp(index, -1, project.Count() - 1));
}

} // namespace

void SetFrameDelay::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_old = frame.GIF.Delay;
    frame.GIF.Delay = m_new;
    project.FrameChanged(frame.Index);
}

void SetFrameDelay::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    frame.GIF.Delay = m_old;
    project.FrameChanged(frame.Index);
}

void SetFramePosition::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_oldLeft = frame.Left;
    m_oldTop = frame.Top;
    frame.Left = m_left;
    frame.Top = m_top;
    project.FrameChanged(frame.Index);
}

void SetFramePosition::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    frame.Left = m_oldLeft;
    frame.Top = m_oldTop;
    project.FrameChanged(frame.Index);
}

SetFrameGIFSettings::State SetFrameGIFSettings::stateOf(const TTVXImage& frame)
{
    return {frame.GIF, frame.HasGIFInfo, frame.Bitmap.transparent, frame.Bitmap.transparentColor};
}

void SetFrameGIFSettings::put(TTVXImage& frame, const State& state)
{
    frame.GIF = state.settings;
    frame.HasGIFInfo = state.hasGIFInfo;
    frame.Bitmap.transparent = state.bitmapTransparent;
    frame.Bitmap.transparentColor = state.bitmapTransparentColor;
}

void SetFrameGIFSettings::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_old = stateOf(frame);
    frame.GIF = m_new;
    frame.HasGIFInfo = 1;
    ApplyTransparency(frame);
    project.FrameChanged(frame.Index);
}

void SetFrameGIFSettings::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    put(frame, m_old);
    project.FrameChanged(frame.Index);
}

void SetFramePicture::swapInto(TTVXImage& frame, Picture& picture)
{
    std::swap(frame.Bitmap, picture.bitmap);
    std::swap(frame.Kind, picture.kind);
    std::swap(frame.Data, picture.data);
    std::swap(frame.JPEG, picture.jpeg);
}

void SetFramePicture::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    if (m_new.data.empty()) {
        // Prepared once; a JPEG frame whose picture changed is a bitmap frame from now on, or its JPEG
        // bytes would be saved in place of the new picture.
        m_new.kind = BitmapFrameKind;
        m_new.bitmap.transparent = frame.GIF.Transparent != 0;
        m_new.bitmap.transparentColor = frame.GIF.TransparentColor;
        m_new.data = image::WriteBmp(m_new.bitmap);
    }
    swapInto(frame, m_new);
    m_old = std::move(m_new);
    m_new = {};
    project.FrameChanged(frame.Index);
}

void SetFramePicture::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    swapInto(frame, m_old);
    m_new = std::move(m_old);
    m_old = {};
    project.FrameChanged(frame.Index);
}

InsertFrames::InsertFrames(int at, std::vector<std::unique_ptr<TTVXImage>> frames)
    : m_at(at), m_frames(std::move(frames))
{
}

InsertFrames::InsertFrames(int at, std::unique_ptr<TTVXImage> frame) : m_at(at)
{
    m_frames.push_back(std::move(frame));
}

void InsertFrames::onApply(TTVXFile& project)
{
    m_oldItemIndex = project.ItemIndex();
    m_at = std::clamp(m_at, 0, project.Count());
    m_sounds.Restore(project);
    std::vector<TTVXImage*> frames;
    for (const auto& frame : m_frames)
        frames.push_back(frame.get());
    ModelAccess::Insert(project, m_at, std::move(m_frames));
    m_frames.clear();
    m_ids.clear();
    for (const TTVXImage* frame : frames)
        m_ids.push_back(frame->Id);
    project.Modified = true;
    for (const TTVXImage* frame : frames)
        project.FrameChanged(frame->Index);
}

void InsertFrames::onRevert(TTVXFile& project)
{
    // Every frame is found before any is taken, so a frame gone missing changes nothing.
    for (const FrameId id : m_ids)
        PositionOf(project, id);
    for (const FrameId id : m_ids)
        m_frames.push_back(ModelAccess::Take(project, PositionOf(project, id)));
    m_sounds.DetachUnused(project);
    restoreItemIndex(project, m_oldItemIndex);
    project.Modified = true;
}

void MoveFrame::onApply(TTVXFile& project)
{
    m_from = PositionOf(project, m_frame);
    m_oldItemIndex = project.ItemIndex();
    m_placed = std::clamp(m_to, 0, project.Count() - 1);
    ModelAccess::Move(project, m_from, m_placed);
    project.FrameChanged(m_from);
    project.FrameChanged(m_placed);
}

void MoveFrame::onRevert(TTVXFile& project)
{
    const int now = PositionOf(project, m_frame);
    const int back = std::clamp(m_from, 0, project.Count() - 1);
    ModelAccess::Move(project, now, back);
    restoreItemIndex(project, m_oldItemIndex);
    project.FrameChanged(now);
    project.FrameChanged(back);
}

void RemoveFrame::onApply(TTVXFile& project)
{
    m_index = PositionOf(project, m_frame);
    m_oldItemIndex = project.ItemIndex();
    m_removed = ModelAccess::Take(project, m_index);
    m_sounds.DetachUnused(project);
    project.Modified = true;
}

void RemoveFrame::onRevert(TTVXFile& project)
{
    m_sounds.Restore(project);
    std::vector<std::unique_ptr<TTVXImage>> frames;
    frames.push_back(std::move(m_removed));
    ModelAccess::Insert(project, m_index, std::move(frames));
    restoreItemIndex(project, m_oldItemIndex);
    project.FrameChanged(std::min(m_index, project.Count() - 1));
}

} // namespace tvx::project::edit
