#pragma once

// The animation editor without its window: the project being edited, the undo history, the private
// clipboard frame, and the commands of the editor, each one transaction of edits (project/edit/). The
// window maps its actions onto these and shows what the project raises (OnSelect, OnImageChanged,
// OnFrameListChanged); everything here runs in tests without widgets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/resample.h"
#include "project/edit/undo_history.h"
#include "project/editor/property_binding.h"
#include "project/tvx_file.h"

namespace tvx::project::editor {

enum class MoveDirection { Left, Right };

// What a deletion left: nothing to delete, a frame gone, or the last frame gone (the window then closes
// the project).
enum class DeleteOutcome { Nothing, Deleted, LastFrameGone };

// One picture of the Add Picture dialog, with the delay recorded for it when it was added.
struct PictureEntry {
    std::string path;
    std::string delay;

    bool operator==(const PictureEntry&) const = default;
};

// The Add Picture dialog's answer.
struct AddFramesRequest {
    std::vector<PictureEntry> entries;
    std::string insertAfter; // 1-based number of the frame the pictures follow; 0 puts them first
    std::string delay;       // replaces a delay of 0 of an imported GIF frame
    int positionMode = PositionCentred;
    TColor fillColor = 0;
    int spaceMode = SpaceTransparent;
};

enum class ResizeMode { Scale, Crop };

struct ResizeRequest {
    int width = 0;
    int height = 0;
    ResizeMode mode = ResizeMode::Scale;
    image::StretchFilter filter = image::StretchFilter::Nearest;
    // Crop mode: the top-left corner of the area kept, in the old canvas; the frames move by its negative.
    int areaLeft = 0;
    int areaTop = 0;
};

// A frame's picture at (left, top) cut to a canvas: the part of the picture on the canvas, with a side that
// began before the canvas moved to 0. Nothing when the frame lies inside.
struct CroppedFrame {
    image::Bitmap picture;
    std::int32_t left = 0;
    std::int32_t top = 0;
};
std::optional<CroppedFrame> CropToCanvas(const image::Bitmap& picture, int left, int top, int canvasWidth,
                                         int canvasHeight);

class EditorSession {
public:
    EditorSession();
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // --- The project ---
    TTVXFile* Project() const { return m_project.get(); }
    // A project with at least one frame: what enables the commands.
    bool HasFrames() const { return m_project && m_project->Count() > 0; }
    // Set by the main window on every editor it makes; the projects made here carry it.
    void SetEditorCreated(bool created) { m_editorCreated = created; }
    // A new empty project showing its frame on canvas (may be null); the previous one is closed first.
    TTVXFile& CreateProject(TCanvas* canvas);
    // Clears and frees the project (its temporary files go with it) and empties the undo history; the
    // clipboard frame stays.
    void CloseProject();
    // The picture or animation becomes the project's frames (OpenPicture); false, with the project
    // unchanged, for a type that is not supported. Throws for a picture that cannot be decoded.
    bool OpenPicture(const std::string& fileName);
    // The project named by its FileName loads itself, reporting its own errors; false when it failed.
    bool LoadProject();

    edit::UndoHistory& History() { return m_history; }
    const TTVXImage* ClipboardFrame() const { return m_clipboard.get(); }

    // --- Commands ---
    // The controls written into the project; a frame edit of the sender's kind is recorded.
    WriteBackResult WriteBack(const GeneralValues& controls, const FrameValues* frame, WriteBackSender sender);
    // Swaps the selected frame with its neighbour; false at the first (Left) or last (Right) frame.
    bool Move(MoveDirection direction);
    DeleteOutcome DeleteFrame();
    // The clipboard frame becomes a copy of the selected frame (picture and GIF settings, no sounds or
    // effects). Returns the picture for the system clipboard, or null without a selected frame.
    const image::Bitmap* CopyFrame();
    // Copy, then the deletion recorded as a deletion.
    DeleteOutcome CutFrame();
    // The clipboard frame, else the picture of the system clipboard (null when it holds none), takes the
    // selected frame's place. False when there was nothing to paste.
    bool Paste(const image::Bitmap* systemPicture);
    // Puts back the newest undo record and selects where it happened; nothing with an empty history.
    std::optional<edit::UndoneStep> Undo();
    // The pictures inserted after frame insertAfter, in the list's order; every one that cannot be read is
    // reported and skipped. Returns the number of frames added (all undone by one undo).
    int AddFrames(const AddFramesRequest& request);
    // The Frame Properties answer for the selected frame.
    void SetTransparency(bool transparent, TColor colour);
    // A new canvas size, every frame scaled by the width's ratio or cut to the canvas; the history is
    // emptied (it cannot be undone). Progress is shown frame by frame.
    void ResizeAnimation(const ResizeRequest& request);
    // A new picture for the selected frame (colour reduction); no undo record, as for sounds and effects.
    void ReplacePicture(image::Bitmap picture);
    // The selected frame's picture as a BMP file, written whole or not at all.
    void SaveFrameAs(const std::string& fileName) const;

private:
    void record(edit::UndoKind kind, std::int32_t frameIndex, edit::EditBatch batch);
    void selectAt(int index);

    std::unique_ptr<TTVXFile> m_project;
    edit::UndoHistory m_history;
    std::unique_ptr<TTVXImage> m_clipboard;
    bool m_editorCreated = false;
};

} // namespace tvx::project::editor
