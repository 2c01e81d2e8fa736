#include "tools/build_gif_dialog_logic.h"

#include "core/number_format.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <algorithm>

namespace tvx::tools {

BuildGifDialogLogic::BuildGifDialogLogic(Builder builder) : m_builder(std::move(builder))
{
    if (!m_builder)
        m_builder = BuildGIF;
}

bool BuildGifDialogLogic::ExtensionOffered(const project::TTVXFile& project)
{
    return project.HasMedia();
}

void BuildGifDialogLogic::Prepare(project::TTVXFile& project, bool includeExtension)
{
    m_project = &project;
    m_includeExtension = includeExtension;
    m_original.clear();
    m_result.clear();
    m_modemSpeed = 56000;
    m_modemIndex = 4;
    m_optimizeIndex = 0;
    m_colorsIndex = 5;
    if (!m_builder(project, m_original, m_includeExtension, GifOptimizeLevel::None, 8))
        m_original.clear();
    m_result = m_original;
    updateLabels();
}

void BuildGifDialogLogic::SelectModemSpeed(int index)
{
    if (index < 0 || index >= static_cast<int>(ModemSpeeds.size()))
        return;
    m_modemIndex = index;
    m_modemSpeed = ModemSpeeds[static_cast<std::size_t>(index)];
    updateLabels();
}

void BuildGifDialogLogic::SelectOptimizeLevel(int index)
{
    m_optimizeIndex = std::clamp(index, 0, static_cast<int>(OptimizeItems.size()) - 1);
    m_result.clear();
}

void BuildGifDialogLogic::SelectColors(int index)
{
    m_colorsIndex = std::clamp(index, 0, static_cast<int>(ColorItems.size()) - 1);
    m_result.clear();
}

void BuildGifDialogLogic::SetIncludeExtension(bool include)
{
    m_includeExtension = include;
    m_result.clear();
}

void BuildGifDialogLogic::build()
{
    m_result.clear();
    if (!m_project)
        return;
    if (!m_builder(*m_project, m_result, m_includeExtension,
                   GifOptimizeLevelAt(m_optimizeIndex).value_or(GifOptimizeLevel::None), m_colorsIndex + 3))
        m_result.clear();
}

void BuildGifDialogLogic::PreviewOptimize()
{
    build();
    updateLabels();
}

void BuildGifDialogLogic::Ok()
{
    if (m_result.empty())
        build();
}

std::string BuildGifDialogLogic::DownloadTimeText(std::size_t size, int bitsPerSecond)
{
    const std::int64_t bytesPerSecond = std::max(1, bitsPerSecond / 8);
    return core::FormatThousands(static_cast<std::int64_t>(size) / bytesPerSecond);
}

void BuildGifDialogLogic::updateLabels()
{
    m_orgSize = core::FormatThousands(static_cast<std::int64_t>(m_original.size()));
    m_downloadTime1 = DownloadTimeText(m_original.size(), m_modemSpeed);
    if (m_result.empty()) {
        m_compressedSize = NotAvailable;
        m_downloadTime2 = NotAvailable;
    } else {
        m_compressedSize = core::FormatThousands(static_cast<std::int64_t>(m_result.size()));
        m_downloadTime2 = DownloadTimeText(m_result.size(), m_modemSpeed);
    }
}

} // namespace tvx::tools
