#pragma once

// What the executable builder's dialog ("Tolvex PRO Executable Builder") does, without its window:
// which controls are enabled, the kept aspect ratio, the stub list of the mode, and the output file's
// choice with the settings it reads and stores. The window maps its controls onto this.

#include "builders/projector/stub_trailer.h"

#include <optional>
#include <string>
#include <vector>

namespace tvx::builders {

enum class ExecutableBuildMode { Projector = 1, ScreenSaver = 2 };

inline constexpr const char* ExecutableBuilderTitle = "Tolvex PRO Executable Builder";
inline constexpr const char* OverwriteQuestion = "Overwrite existing file ?";
inline constexpr const char* IconPictureFilter =
    "All supported picture|*.BMP;*.JPG;*.GIF|Bitmap files|*.BMP|JPEG files|*.JPG|GIF files|*.GIF";

// Which controls can be used.
struct ExecutableDialogControls {
    bool Menu = true;
    bool Border = true;
    bool Caption = true;
    bool Width = true;
    bool Height = true;
    bool Scale = true;
    bool IconLoad = true;
    bool Transparent = true;
    bool CreateInstaller = true;
    bool Install = false;
    bool InstallerSettings = false;
    bool FlashSettingVisible = false;
    bool Ok = true;

    bool operator==(const ExecutableDialogControls&) const = default;
};

// How the output file is asked for.
struct OutputFileQuestion {
    std::string Filter; // "Executable file (*.EXE)|*.EXE" or "Screen Saver file (*.SCR)|*.SCR"
    std::string Folder; // the folder the picker starts in
    std::string ProposedName;
    std::string FolderSetting; // "EXEDir" or "SCRDir"
};

class ExecutableDialogLogic {
public:
    // Prepares the dialog for a mode: the stubs of its kind from folder (none: the dialog is not
    // shown), the caption from the setting "WindowCaption", the proposed window size, and the ratios
    // taken from it. flashSource: the file is an SWF movie (the "Flash Setting" button shows). locked:
    // every option is disabled. False without a stub.
    bool Prepare(ExecutableBuildMode mode, const std::filesystem::path& stubFolder, int width, int height,
                 bool flashSource, bool locked = false);

    // The values the controls hold; change them through the setters, which apply the rules.
    ExecutableBuildMode Mode() const { return m_mode; }
    const std::vector<StubCatalogueEntry>& Stubs() const { return m_stubs; }
    const std::string& Caption() const { return m_caption; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool KeepRatio() const { return m_keepRatio; }
    bool Scale() const { return m_scale; }
    bool Install() const { return m_install; }
    bool CreateInstaller() const { return m_createInstaller; }
    const ExecutableDialogControls& Controls() const { return m_controls; }

    void SetCaption(const std::string& caption);
    // With "Keep aspect ratio" the other side follows, rounded to the nearest (halves to even).
    void SetWidth(int width);
    void SetHeight(int height);
    void SetKeepRatio(bool keep) { m_keepRatio = keep; }
    void SetScale(bool scale);
    void SetInstall(bool install);
    void SetCreateInstaller(bool create);

    // "&OK": how the output file is asked for.
    OutputFileQuestion OutputQuestion() const;
    // The file a chosen name stands for: ".EXE" added, or a screen saver's extension changed to ".SCR",
    // in the case of the name. This is the file the build replaces, so it is the one asked about.
    std::string OutputName(const std::string& chosen) const;
    // The chosen file accepted: OutputName of it, the caption stored as "WindowCaption" and the folder
    // as "EXEDir" or "SCRDir"; the lock is cleared. Returns the output path.
    std::string AcceptOutput(const std::string& chosen, int stubIndex);

    const std::string& OutputPath() const { return m_output; }
    int ChosenStub() const { return m_chosenStub; }
    bool Locked() const { return m_locked; }
    double HeightPerWidth() const { return m_heightPerWidth; }
    double WidthPerHeight() const { return m_widthPerHeight; }

private:
    void update();
    bool buildsExecutable() const;

    ExecutableBuildMode m_mode = ExecutableBuildMode::Projector;
    std::vector<StubCatalogueEntry> m_stubs;
    std::string m_caption;
    int m_width = 0;
    int m_height = 0;
    double m_heightPerWidth = 0;
    double m_widthPerHeight = 0;
    bool m_keepRatio = true;
    bool m_scale = true;
    bool m_install = false;
    bool m_createInstaller = false;
    bool m_flashSource = false;
    bool m_locked = false;
    std::string m_output;
    int m_chosenStub = -1;
    ExecutableDialogControls m_controls;
};

// The "Flash Setting" dialog's values and where they come from.
inline constexpr const char* FlashSettingTitle = "Flash Setting";
inline constexpr const char* FlashSettingText = "In this window you can define a text which appear on configure / "
                                                "about box and you can also define background sound.";
inline constexpr const char* FlashSoundFilter =
    "All supported media files|*.MID;*.MP3;*.WAV;*.MOD;*.S3M;*.ITZ;*.XM;*.MPP;*.IT|Midi Files|*.MID|WAV "
    "Files|*.WAV|MOD Files|*.MOD|S3M Files|*.S3M|ITZ Files|*.ITZ|XM Files|*.XM|MPP Files|*.MPP|IT Files|*.IT|MP3 "
    "Files|*.MP3";

struct FlashSettings {
    std::string Author;
    std::string Website;
    std::string BackgroundSound;
    int PlaySetting = 1; // 0 "Play Once", 1 "Continous Play"

    bool operator==(const FlashSettings&) const = default;
};

// The dialog opens with the settings "DefAuthor" and "DefHTTP"; OK stores them back.
FlashSettings LoadFlashSettings();
void SaveFlashSettings(const FlashSettings& settings);

// A filter of the form "Name|*.A;*.B|Other|*.C" as the pairs a file picker shows, each pattern also
// in lower case (names on this system are case-sensitive): {"Name (*.A *.a *.B *.b)", ...}.
std::vector<std::string> FilterEntries(const std::string& filter);

} // namespace tvx::builders
