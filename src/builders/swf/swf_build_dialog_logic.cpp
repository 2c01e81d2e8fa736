#include "builders/swf/swf_build_dialog_logic.h"

#include "core/file_types.h"
#include "core/number_format.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "project/tvx_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tvx::builders {

namespace {

// The preview page the editor writes for the browser, which this window removes when it goes.
constexpr const char* PreviewPageName = "TempTolvex.HTM";

bool hasTransparencyOrEffects(const project::TTVXFile& project)
{
    for (int i = 0; i < project.Count(); ++i) {
        const project::TTVXImage& frame = *project.Images(i);
        if ((frame.HasGIFInfo != 0 && frame.GIF.Transparent != 0) || !frame.Effects.empty())
            return true;
    }
    return false;
}

std::string folderOf(const std::string& fileName)
{
    return std::filesystem::path(fileName).parent_path().string();
}

} // namespace

void SWFBuildDialogLogic::Open(const project::TTVXFile& project, const std::string& proposedFileName)
{
    m_fileName = proposedFileName;
    const std::size_t offered = hasTransparencyOrEffects(project) ? 2 : FrameFormatItems.size();
    m_formats.assign(FrameFormatItems.begin(), FrameFormatItems.begin() + static_cast<std::ptrdiff_t>(offered));
    m_frameFormat = 0;
}

void SWFBuildDialogLogic::SelectLoading(int index)
{
    const int chosen = std::clamp(index, 0, static_cast<int>(LoadingItems.size()) - 1);
    if (chosen != m_loading)
        m_displayStyle = 0;
    m_loading = chosen;
}

void SWFBuildDialogLogic::SelectDisplayStyle(int index)
{
    m_displayStyle = std::clamp(index, 0, static_cast<int>(DisplayStyleItems.size()) - 1);
}

void SWFBuildDialogLogic::SelectFrameFormat(int index)
{
    m_frameFormat = std::clamp(index, 0, std::max(0, static_cast<int>(m_formats.size()) - 1));
}

void SWFBuildDialogLogic::QualityLeft()
{
    if (core::ParseNumber(m_quality) < 1)
        m_quality = DefaultQuality;
}

int SWFBuildDialogLogic::Quality() const
{
    return core::ParseNumber(m_quality);
}

bool SWFBuildDialogLogic::Ok()
{
    if (m_fileName.empty())
        return false;
    if (core::UpperExtension(m_fileName) != ".SWF")
        m_fileName += ".SWF";
    const std::string folder = folderOf(m_fileName);
    if (!folder.empty())
        core::WriteSetting("SWFDir", folder);
    return true;
}

void SWFBuildDialogLogic::ApplyTo(project::TTVXFile& project) const
{
    project.SWFLoadingMode = static_cast<std::uint8_t>(m_loading);
    if (m_loading == LoadingSplash) {
        project.SWFLoadingText = m_splash;
        project.SWFLoadingPosition = m_displayStyle == 1 ? 4 : 3;
    } else {
        project.SWFLoadingText.clear();
    }
}

bool SWFBuildDialogLogic::Export(project::TTVXFile& project, TSWFEncodedCache* cache) const
{
    return BuildSWF(project, m_fileName, m_protect, Quality(), m_frameFormat, cache);
}

std::string SWFBuildDialogLogic::SWFFolder()
{
    return core::ReadSetting("SWFDir", "");
}

std::string SWFBuildDialogLogic::SplashFolder()
{
    return core::ReadSetting("BGImageDir", "");
}

void SWFBuildDialogLogic::RememberSplashFolder(const std::string& fileName)
{
    const std::string folder = folderOf(fileName);
    if (!folder.empty())
        core::WriteSetting("BGImageDir", folder);
}

void SWFBuildDialogLogic::RemovePreviewPage()
{
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(core::TemporaryFolderSetting()) / PreviewPageName, ignored);
}

} // namespace tvx::builders
