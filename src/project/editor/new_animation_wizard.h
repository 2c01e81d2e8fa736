#pragma once

// The new-animation wizard without its window: six pages with their Next and Back rules and button states,
// the pictures with the transition effects chosen for each, and the project made from what was chosen
// (NewProject's building steps).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "project/tvx_file.h"

namespace tvx::project::editor {

// The name a picture taken from the system clipboard stands under in the list.
inline constexpr const char* ClipboardEntryName = "<<CLIPBOARD>>";

// An effect chosen for a picture: only its id and stream, as the effect dialog gives them.
struct WizardEffect {
    std::uint16_t EffectId = 0;
    std::vector<std::uint8_t> Parameters;
};

struct TSelectedFile {
    std::string FileName;
    bool IsClipboard = false;
    std::vector<WizardEffect> Effects;
};

enum class WizardPage { Welcome = 0, Colour = 1, BackgroundPicture = 2, Pictures = 3, Music = 4, Finish = 5 };

// The result list's items, by index; Edit stands for the "&Edit" button, which leaves none selected.
enum class WizardResult {
    None = -1,
    MusicalGif = 0,
    ECard = 1,
    ScreenSaver = 2,
    Flash = 3,
    EditAnimation = 4,
};

// What the window puts where a page changes.
enum class WizardFocus { None, BackgroundName, Music };

struct WizardButtons {
    bool backVisible = true;
    bool nextEnabled = true;
    std::string nextCaption = "Next >";
    bool editVisible = false;
    bool removeEnabled = false;
    bool clipboardEnabled = false; // "Add Picture from Clipboard"
    bool addEffectEnabled = false; // "Add Frame Transition Effect"
    bool sizeEnabled = false;      // the width and height fields
    WizardFocus focus = WizardFocus::None;
};

class NewAnimationWizardLogic {
public:
    static constexpr int DefaultDelay = 20;
    // The background display list's items in order, and the display each stands for.
    static std::vector<std::string> DisplayItems();
    static std::vector<std::string> ResultItems();

    // Opening (each time it is shown): the first page, delay 20, the first result, no pictures, the
    // imported size, and the width and height the settings give.
    void Open(const std::string& defaultWidth, const std::string& defaultHeight);

    // --- The pages ---
    WizardPage Page() const { return m_page; }
    // The error that keeps the page (a background file that cannot be found), else nothing. On the last
    // page the wizard is finished.
    std::optional<std::string> Next(const std::function<bool(const std::string&)>& fileExists);
    void Back();
    // The buttons after a page change; entering the background picture page clears a name whose file is
    // gone.
    const WizardButtons& Buttons() const { return m_buttons; }
    void RefreshButtons(const std::function<bool(const std::string&)>& fileExists, bool clipboardHasPicture);

    // --- Values of the pages ---
    int BackgroundStyle = 0; // 0 "Flat color", 1 "Fill from file"
    TColor BackgroundColor = 0;
    std::string BackgroundName;
    int DisplayIndex = -1; // "Center", "Strech", "Tile"; -1 none chosen
    bool AutoSize = true;
    std::string WidthText;
    std::string HeightText;
    std::string Music;
    int Result = 0;
    std::int16_t Delay = DefaultDelay;
    bool Finished() const { return m_finished; }

    // The background picture page: leaving the name or choosing a display item, and Browse.
    void BackgroundNameLeft();
    void DisplayChosen(int index);
    void BackgroundBrowsed(const std::string& path);
    // "Use imported picture size".
    void SetAutoSize(bool autoSize);

    // --- The pictures ---
    const std::vector<TSelectedFile>& Files() const { return m_files; }
    // The tree's selection: an entry, and one of its effects or -1 for the entry itself.
    void SelectNode(int entry, int effect = -1);
    int SelectedEntry() const { return m_selectedEntry; }
    int SelectedEffect() const { return m_selectedEffect; }
    // The Add Picture dialog's whole list replaces the pictures (clipboard entries and effects go);
    // its "Delay" becomes the wizard's (a text that is not a number reads as 0).
    void SetPictures(const std::vector<std::string>& paths, const std::string& delayText);
    void AddClipboardPicture();
    // An effect appended to the selected entry's.
    void AddEffect(WizardEffect effect);
    // The selected effect, or the selected entry with all its effects.
    void RemoveSelected();

    // --- Closing ---
    // "&Edit": finished, no result.
    void Edit();

private:
    void setPage(WizardPage page);
    void pictureNextState();

    WizardPage m_page = WizardPage::Welcome;
    WizardButtons m_buttons;
    std::vector<TSelectedFile> m_files;
    int m_selectedEntry = -1;
    int m_selectedEffect = -1;
    bool m_finished = false;
};

// The project's own part of NewProject: the project built from the wizard's choices, in their order. A
// clipboard entry becomes a frame of the picture the clipboard holds (nothing when it holds none); a file
// is added with its frames; a missing file is reported ("File not found <path>") and adds nothing. Each
// entry's first frame takes the wizard's delay and the entry's effects, and counts for the imported size;
// then the background, the size (an empty or 0 width or height gives 200, stored as the settings
// "DefWidth" and "DefHeight" when the size was typed) and the background music on the first frame, played
// continuously.
void BuildWizardProject(TTVXFile& project, const NewAnimationWizardLogic& wizard,
                        const std::function<std::optional<image::Bitmap>()>& clipboardPicture);

} // namespace tvx::project::editor
