#pragma once

// What the "Export to Flash" window does, without its window: the choices it offers and when, what OK
// makes of the file name, what the callers copy into the project, and the export itself.

#include "builders/swf/build_swf.h"

#include <array>
#include <string>
#include <vector>

namespace tvx::project {
class TTVXFile;
}

namespace tvx::builders {

class SWFBuildDialogLogic {
public:
    static constexpr const char* Caption = "Export to Flash";
    static constexpr std::array<const char*, 3> LoadingItems = {"Show first frame", "Show splash screen", "Nothing"};
    static constexpr std::array<const char*, 2> DisplayStyleItems = {"Center", "Top Left"};
    static constexpr std::array<const char*, 3> FrameFormatItems = {"256 Colors Bitmap", "True Color Bitmap", "JPEG"};
    static constexpr const char* SWFFilter = "SWF Files (*.SWF)|*.SWF";
    static constexpr const char* SplashFilter = "All supported|*.BMP;*.JPG";
    static constexpr const char* DefaultQuality = "70";
    static constexpr int LoadingFirstFrame = 0;
    static constexpr int LoadingSplash = 1;
    static constexpr int LoadingNothing = 2;

    // Opening the window on a project: the proposed file name, the frame format back at its first item.
    // A project with a transparent frame or an effect is offered only the two bitmap formats: a JPEG has
    // neither (offered and then taken back, the choice would be lost).
    void Open(const project::TTVXFile& project, const std::string& proposedFileName);
    const std::vector<std::string>& FrameFormats() const { return m_formats; }

    void SetFileName(const std::string& fileName) { m_fileName = fileName; }
    void SetProtected(bool protect) { m_protect = protect; }
    // The loading choice; a change puts the display style back to "Center".
    void SelectLoading(int index);
    void SetSplashFile(const std::string& fileName) { m_splash = fileName; }
    void SelectDisplayStyle(int index);
    void SelectFrameFormat(int index);
    void SetQualityText(const std::string& text) { m_quality = text; }
    // Leaving the quality field: a value below 1 (or no number) becomes "70".
    void QualityLeft();

    // The splash file, its browse button and the display style are for "Show splash screen" only; the
    // quality for "JPEG".
    bool SplashEnabled() const { return m_loading == LoadingSplash; }
    bool QualityEnabled() const { return m_frameFormat == static_cast<int>(SWFFrameFormat::Jpeg); }

    // OK: nothing with an empty file name (false); otherwise ".SWF" is added unless the name ends so (in
    // any case), its folder goes to the setting "SWFDir", and the window closes confirmed (true).
    bool Ok();

    // What the callers copy into the project before they export.
    void ApplyTo(project::TTVXFile& project) const;
    // The export with the choices made; false when it failed or was declined (it says why itself).
    bool Export(project::TTVXFile& project, TSWFEncodedCache* cache = nullptr) const;

    // The folders the file pickers start in.
    static std::string SWFFolder();
    static std::string SplashFolder();
    static void RememberSplashFolder(const std::string& fileName);
    // The window going away takes the temporary preview page with it.
    static void RemovePreviewPage();

    const std::string& FileName() const { return m_fileName; }
    bool Protected() const { return m_protect; }
    int Loading() const { return m_loading; }
    const std::string& SplashFile() const { return m_splash; }
    int DisplayStyle() const { return m_displayStyle; }
    int FrameFormat() const { return m_frameFormat; }
    const std::string& QualityText() const { return m_quality; }
    int Quality() const;

private:
    std::vector<std::string> m_formats;
    std::string m_fileName;
    bool m_protect = false;
    int m_loading = LoadingNothing;
    std::string m_splash;
    int m_displayStyle = 0;
    int m_frameFormat = 0;
    std::string m_quality = DefaultQuality;
};

} // namespace tvx::builders
