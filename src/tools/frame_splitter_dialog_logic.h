#pragma once

#include "tools/frame_splitter.h"

#include <functional>
#include <string>

namespace tvx::tools {

// What the "Frame Sequence Save" dialog does, without its window: the target folder remembered in
// "SequenceDir", the folder browser, and the split with its closing message.
class FrameSplitterDialogLogic {
public:
    // The folder browser: gets the folder to start in, returns the chosen one (or that folder when the
    // person cancels).
    using FolderChooser = std::function<std::string(const std::string& defaultFolder)>;

    explicit FrameSplitterDialogLogic(FolderChooser chooser);

    // Showing the dialog for a GIF: the folder comes from "SequenceDir".
    void Show(const std::string& gifPath);
    void Browse();
    void SetFolder(const std::string& folder) { m_folder = folder; }
    // "&OK": splits, stores the folder as "SequenceDir" once every frame is written, and says what was
    // written ("File saved on ...") or that it failed ("Error occured" and the reason). True when every
    // frame was written.
    bool Ok(TrailingZeros zeros);

    const std::string& Folder() const { return m_folder; }
    const std::string& GifPath() const { return m_gifPath; }
    const SplitResult& LastResult() const { return m_result; }

    static constexpr const char* ErrorText = "Error occured";

private:
    FolderChooser m_chooser;
    std::string m_gifPath;
    std::string m_folder;
    SplitResult m_result;
};

} // namespace tvx::tools
