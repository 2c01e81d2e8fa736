#include "tools/frame_splitter_dialog_logic.h"

#include "core/interaction.h"
#include "core/settings.h"

#include <system_error>

namespace tvx::tools {

FrameSplitterDialogLogic::FrameSplitterDialogLogic(FolderChooser chooser) : m_chooser(std::move(chooser)) {}

void FrameSplitterDialogLogic::Show(const std::string& gifPath)
{
    m_gifPath = gifPath;
    m_folder = core::ReadSetting("SequenceDir", "");
    m_result = {};
}

void FrameSplitterDialogLogic::Browse()
{
    if (m_chooser)
        m_folder = m_chooser(m_folder);
}

bool FrameSplitterDialogLogic::Ok(TrailingZeros zeros)
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_folder, error))
        Browse();
    m_result = SplitGifFrames(m_gifPath, m_folder, zeros);
    if (!m_result.error.empty()) {
        core::ShowMessage(std::string(ErrorText) + "\n" + m_result.error, core::MessageKind::Error);
        return false;
    }
    if (!m_result.cancelled)
        core::WriteSetting("SequenceDir", m_folder);
    core::ShowMessage(SplitReport(m_result));
    return !m_result.cancelled;
}

} // namespace tvx::tools
