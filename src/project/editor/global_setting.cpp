#include "project/editor/global_setting.h"

#include <algorithm>

#include "core/interaction.h"
#include "core/number_format.h"
#include "project/edit/edit.h"
#include "project/edit/frame_edits.h"
#include "project/editor/editor_session.h"

namespace tvx::project::editor {

std::vector<std::string> AnchorItems()
{
    return {"Top Left", "Top Center",  "Top Right",     "Left",        "Center",
            "Right",    "Bottom Left", "Bottom Center", "Bottom Right"};
}

std::pair<int, int> AnchorPosition(int anchor, int width, int height, int canvasWidth, int canvasHeight)
{
    if (anchor < 0 || anchor > 8)
        anchor = 0;
    const int column = anchor % 3;
    const int row = anchor / 3;
    // C++ division truncates toward zero, as the positions of a larger picture need (-31 / 2 = -15).
    const auto along = [](int place, int room) { return place == 0 ? 0 : place == 1 ? room / 2 : room; };
    return {along(column, canvasWidth - width), along(row, canvasHeight - height)};
}

void ApplyGlobalSetting(TTVXFile& project, edit::UndoHistory& history, const GlobalSettingRequest& request)
{
    const std::int32_t selected = project.ItemIndex();
    const int count = project.Count();
    const std::int16_t delay = ClampDelay(core::ParseNumber(request.DelayText));
    struct CloseProgress {
        ~CloseProgress() { core::ProgressClose(); }
    };
    edit::EditBatch batch = edit::RunCommand(project, [&](edit::Transaction& t) {
        core::ProgressStart(count);
        CloseProgress closing;
        for (int i = 0; i < count; ++i) {
            core::ProgressStep("Processing frame " + std::to_string(i + 1) + " of " + std::to_string(count));
            const TTVXImage& frame = *project.Images(i);
            const FrameId id = frame.Id;
            if (request.SetDelay)
                t.Do<edit::SetFrameDelay>(id, delay);
            if (request.NoTransparency && (frame.GIF.Transparent != 0 || frame.Bitmap.transparent)) {
                TGIFSettings settings = frame.GIF;
                settings.Transparent = 0;
                t.Do<edit::SetFrameGIFSettings>(id, settings);
            }
            if (request.Trim) {
                if (auto cropped =
                        CropToCanvas(frame.Bitmap, frame.Left, frame.Top, project.Width(), project.Height())) {
                    t.Do<edit::SetFramePicture>(id, std::move(cropped->picture));
                    if (cropped->left != frame.Left || cropped->top != frame.Top)
                        t.Do<edit::SetFramePosition>(id, cropped->left, cropped->top);
                }
            }
            if (request.SetPosition) {
                const auto [left, top] = AnchorPosition(request.Position, frame.Bitmap.width(), frame.Bitmap.height(),
                                                        project.Width(), project.Height());
                if (left != frame.Left || top != frame.Top)
                    t.Do<edit::SetFramePosition>(id, left, top);
            }
            project.FrameChanged(i);
        }
    });
    history.Record(edit::UndoKind::GlobalSetting, selected, std::move(batch));
    project.SetItemIndex(selected);
    project.Select(-1);
}

} // namespace tvx::project::editor
