#pragma once

// Edits of the frames: their delay, position, GIF settings and picture, and the frame list itself.
// Every edit marks the project modified and reports the frames it changed (FrameChanged); structural
// edits put ItemIndex back on revert as it was before them.

#include <cstdint>
#include <memory>
#include <vector>

#include "image/bitmap.h"
#include "project/edit/edit.h"
#include "project/edit/model_access.h"
#include "project/tvx_file.h"

namespace tvx::project::edit {

class SetFrameDelay final : public Edit {
public:
    SetFrameDelay(FrameId frame, std::int16_t delay) : m_frame(frame), m_new(delay) {}
    std::int16_t OldDelay() const { return m_old; }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::int16_t m_new;
    std::int16_t m_old = 0;
};

class SetFramePosition final : public Edit {
public:
    SetFramePosition(FrameId frame, std::int32_t left, std::int32_t top) : m_frame(frame), m_left(left), m_top(top) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::int32_t m_left;
    std::int32_t m_top;
    std::int32_t m_oldLeft = 0;
    std::int32_t m_oldTop = 0;
};

// The whole GIF-settings block (disposal, transparency, delay and the reserved values); the frame then has
// GIF settings of its own (HasGIFInfo), and its bitmap shows the transparency they give.
class SetFrameGIFSettings final : public Edit {
public:
    SetFrameGIFSettings(FrameId frame, const TGIFSettings& settings) : m_frame(frame), m_new(settings) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    struct State {
        TGIFSettings settings;
        std::uint8_t hasGIFInfo = 0;
        bool bitmapTransparent = false;
        TColor bitmapTransparentColor = 0;
    };
    static State stateOf(const TTVXImage& frame);
    static void put(TTVXImage& frame, const State& state);

    FrameId m_frame;
    TGIFSettings m_new;
    State m_old;
};

// A new picture for the frame (a scaled, cropped or colour-reduced one): the frame becomes a bitmap frame
// whose stored bytes are that picture, keeping its transparency.
class SetFramePicture final : public Edit {
public:
    SetFramePicture(FrameId frame, image::Bitmap picture) : m_frame(frame) { m_new.bitmap = std::move(picture); }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    struct Picture {
        image::Bitmap bitmap;
        std::int16_t kind = BitmapFrameKind;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> jpeg;
    };
    static void swapInto(TTVXImage& frame, Picture& picture);

    FrameId m_frame;
    Picture m_new;
    Picture m_old;
};

// Frames put into the list at a position (clamped to 0..Count), in order; their sounds join the pool.
// While reverted the edit holds the frames, and the pool entries only they used.
class InsertFrames final : public Edit {
public:
    InsertFrames(int at, std::vector<std::unique_ptr<TTVXImage>> frames);
    InsertFrames(int at, std::unique_ptr<TTVXImage> frame);
    // The ids the frames have in the project, once applied.
    const std::vector<FrameId>& Ids() const { return m_ids; }
    int At() const { return m_at; }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    int m_at;
    std::vector<std::unique_ptr<TTVXImage>> m_frames;
    std::vector<FrameId> m_ids;
    DetachedSounds m_sounds;
    int m_oldItemIndex = -1;
};

// The frame taken out of its place and put in at `to` (clamped to the list), the others closing up.
class MoveFrame final : public Edit {
public:
    MoveFrame(FrameId frame, int to) : m_frame(frame), m_to(to) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_to;
    int m_from = 0;
    int m_placed = 0;
    int m_oldItemIndex = -1;
};

// The frame out of the project, whole: undone, it comes back to its place with its sounds and effects.
class RemoveFrame final : public Edit {
public:
    explicit RemoveFrame(FrameId frame) : m_frame(frame) {}
    int Position() const { return m_index; }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::unique_ptr<TTVXImage> m_removed;
    DetachedSounds m_sounds;
    int m_index = 0;
    int m_oldItemIndex = -1;
};

} // namespace tvx::project::edit
