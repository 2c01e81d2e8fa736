#pragma once

// The GIF size optimizer's dialog ("Optimize Form") without its window: the file it works on, the choices
// of its boxes and lists, one run of the optimiser for "&Save" or "Preview", and what its result panel
// says.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/optimizer/gif_optimizer.h"

namespace tvx::tools {

class GifOptimizeDialogLogic {
public:
    static constexpr std::array<const char*, 2> WelcomeLines = {
        "Welcome", "You can use this feature for minimize your GIF file size."};
    static constexpr std::array<const char*, 7> DitherItems = {
        "Nearest", "Floyd Steinberg", "Stucki", "Sierra", "Jarrvis, Judice & Ninke", "SteveArche", "Burkes"};
    static constexpr std::array<const char*, 4> ReductionItems = {"None", "Quantize", "Netscape", "QuantizeWindows"};

    enum class Action { Save, Preview };

    // The open operation: the result forgotten, the file read (its name then shows in the result panel).
    // Throws when the file cannot be read.
    void Open(const std::string& fileName);
    // Closing forgets the file name.
    void Close();
    const std::string& FileName() const { return m_fileName; }
    const std::vector<std::uint8_t>& Gif() const { return m_gif; }

    // The boxes and lists. Checking "Two-Pass Optimation" checks the four option boxes.
    OptimizerChoice Choice;
    void SetTwoPass(bool checked) { tools::SetTwoPass(Choice, checked); }
    void SetReductionIndex(int index);
    void SetDitherIndex(int index);
    int ReductionIndex() const { return m_reductionIndex; }
    int DitherIndex() const { return m_ditherIndex; }

    // One run. Preview and Save optimise alike; an improvement says both sizes, and Save then writes the
    // result over the file (whole or not at all) and keeps it as the dialog's GIF. Anything else (already
    // optimal, damaged, cancelled by progress returning false, not written) says why and changes nothing.
    // Returns whether the GIF got smaller. Safe to run off the user-interface thread: it only computes,
    // writes the file and sets its own state.
    bool Run(Action action, const std::function<bool(std::size_t, std::size_t)>& progress = {});
    const std::string& ResultText() const { return m_resultText; }
    // The smaller GIF of the last improving run (what Preview shows).
    const std::vector<std::uint8_t>& Result() const { return m_result; }
    std::size_t OldSize() const { return m_oldSize; }
    std::size_t NewSize() const { return m_newSize; }

private:
    std::string m_fileName;
    std::vector<std::uint8_t> m_gif;
    std::vector<std::uint8_t> m_result;
    std::string m_resultText;
    std::size_t m_oldSize = 0;
    std::size_t m_newSize = 0;
    int m_reductionIndex = 0;
    int m_ditherIndex = 0;
};

} // namespace tvx::tools
