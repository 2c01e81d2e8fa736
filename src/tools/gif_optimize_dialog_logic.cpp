#include "tools/gif_optimize_dialog_logic.h"

#include "core/errors.h"
#include "core/file_io.h"

namespace tvx::tools {

void GifOptimizeDialogLogic::Open(const std::string& fileName)
{
    m_result.clear();
    m_resultText.clear();
    m_oldSize = m_newSize = 0;
    m_gif = core::ReadWholeFile(fileName);
    m_fileName = fileName;
    m_resultText = fileName;
}

void GifOptimizeDialogLogic::Close()
{
    m_fileName.clear();
}

void GifOptimizeDialogLogic::SetReductionIndex(int index)
{
    m_reductionIndex = index >= 0 && static_cast<std::size_t>(index) < ReductionItems.size() ? index : 0;
    Choice.reduction = OptimizerListReduction(m_reductionIndex);
}

void GifOptimizeDialogLogic::SetDitherIndex(int index)
{
    m_ditherIndex = index >= 0 && static_cast<std::size_t>(index) < DitherItems.size() ? index : 0;
    Choice.dither = static_cast<image::DitherMode>(m_ditherIndex);
}

bool GifOptimizeDialogLogic::Run(Action action, const std::function<bool(std::size_t, std::size_t)>& progress)
{
    OptimizerChoice choice = Choice;
    choice.progress = progress;
    OptimizerRun run;
    try {
        run = RunOptimizer(m_gif, choice);
    } catch (const core::TolvexException& error) {
        // The file stays as it is; the panel says why.
        m_resultText = error.what();
        return false;
    }
    m_oldSize = run.oldSize;
    m_newSize = run.newSize;
    m_resultText = run.message;
    if (!run.improved)
        return false;
    if (action == Action::Save && !m_fileName.empty()) {
        try {
            core::WriteFileAtomically(m_fileName, run.result);
        } catch (const core::TolvexException& error) {
            m_resultText = error.what();
            return false;
        }
    }
    if (action == Action::Save)
        m_gif = run.result;
    m_result = std::move(run.result);
    return true;
}

} // namespace tvx::tools
