#include "project/editor/new_animation_wizard.h"

#include <algorithm>
#include <filesystem>

#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/number_format.h"
#include "core/settings.h"
#include "image/bmp_codec.h"
#include "project/edit/edit.h"
#include "project/edit/media_edits.h"

namespace tvx::project::editor {

namespace {

constexpr int DefaultCanvasSide = 200;

// The display list's items stand for these display values, in order.
constexpr BackgroundDisplay DisplayValues[] = {BackgroundDisplay::Centre, BackgroundDisplay::Stretch,
                                               BackgroundDisplay::Tile};
constexpr int StretchItem = 1;

std::uint16_t side(int value)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

bool exists(const std::string& path)
{
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

} // namespace

std::vector<std::string> NewAnimationWizardLogic::DisplayItems()
{
    return {"Center", "Strech", "Tile"};
}

std::vector<std::string> NewAnimationWizardLogic::ResultItems()
{
    return {"Animated Musical GIF", "E-Card (Win32 Application)", "Screen Saver", "Macromedia Flash File",
            "Edit animation"};
}

void NewAnimationWizardLogic::Open(const std::string& defaultWidth, const std::string& defaultHeight)
{
    m_finished = false;
    Delay = DefaultDelay;
    Result = static_cast<int>(WizardResult::MusicalGif);
    m_files.clear();
    m_selectedEntry = -1;
    m_selectedEffect = -1;
    AutoSize = true;
    WidthText = defaultWidth;
    HeightText = defaultHeight;
    m_page = WizardPage::Welcome;
    m_buttons = {};
    m_buttons.backVisible = false;
}

std::optional<std::string> NewAnimationWizardLogic::Next(const std::function<bool(const std::string&)>& fileExists)
{
    switch (m_page) {
    case WizardPage::Welcome:
        setPage(BackgroundStyle == 1 ? WizardPage::BackgroundPicture : WizardPage::Colour);
        break;
    case WizardPage::Colour:
        setPage(WizardPage::Pictures);
        break;
    case WizardPage::BackgroundPicture:
        if (!fileExists(BackgroundName))
            return "The background file " + BackgroundName + " cannot be found";
        setPage(WizardPage::Pictures);
        break;
    case WizardPage::Pictures:
        setPage(WizardPage::Music);
        break;
    case WizardPage::Music:
        setPage(WizardPage::Finish);
        break;
    case WizardPage::Finish:
        m_finished = true;
        break;
    }
    return std::nullopt;
}

void NewAnimationWizardLogic::Back()
{
    switch (m_page) {
    case WizardPage::Colour:
    case WizardPage::BackgroundPicture:
        setPage(WizardPage::Welcome);
        break;
    case WizardPage::Pictures:
        setPage(BackgroundStyle == 1 ? WizardPage::BackgroundPicture : WizardPage::Colour);
        break;
    case WizardPage::Music:
        setPage(WizardPage::Pictures);
        break;
    case WizardPage::Finish:
        setPage(WizardPage::Music);
        break;
    case WizardPage::Welcome:
        break;
    }
}

void NewAnimationWizardLogic::setPage(WizardPage page)
{
    m_page = page;
}

void NewAnimationWizardLogic::RefreshButtons(const std::function<bool(const std::string&)>& fileExists,
                                             bool clipboardHasPicture)
{
    m_buttons = {};
    m_buttons.sizeEnabled = !AutoSize;
    switch (m_page) {
    case WizardPage::Welcome:
        m_buttons.backVisible = false;
        break;
    case WizardPage::BackgroundPicture:
        if (!fileExists(BackgroundName))
            BackgroundName.clear();
        m_buttons.nextEnabled = !BackgroundName.empty();
        m_buttons.focus = WizardFocus::BackgroundName;
        break;
    case WizardPage::Pictures:
        pictureNextState();
        m_buttons.clipboardEnabled = clipboardHasPicture;
        break;
    case WizardPage::Music:
        m_buttons.focus = WizardFocus::Music;
        break;
    case WizardPage::Finish:
        m_buttons.editVisible = true;
        m_buttons.nextCaption = "Finish";
        break;
    case WizardPage::Colour:
        break;
    }
}

void NewAnimationWizardLogic::pictureNextState()
{
    m_buttons.nextEnabled = !m_files.empty();
    m_buttons.removeEnabled = m_selectedEntry >= 0;
    m_buttons.addEffectEnabled = m_selectedEntry >= 0 && m_selectedEffect < 0;
}

void NewAnimationWizardLogic::BackgroundNameLeft()
{
    // The name field is also left when its page goes (on Back): only its own page's Next follows it.
    if (m_page == WizardPage::BackgroundPicture)
        m_buttons.nextEnabled = !BackgroundName.empty() && DisplayIndex >= 0;
}

void NewAnimationWizardLogic::DisplayChosen(int index)
{
    DisplayIndex = index >= 0 && index < static_cast<int>(std::size(DisplayValues)) ? index : -1;
    BackgroundNameLeft();
}

void NewAnimationWizardLogic::BackgroundBrowsed(const std::string& path)
{
    BackgroundName = path;
    if (DisplayIndex < 0) {
        DisplayIndex = StretchItem;
        m_buttons.nextEnabled = m_page == WizardPage::BackgroundPicture;
    }
}

void NewAnimationWizardLogic::SetAutoSize(bool autoSize)
{
    AutoSize = autoSize;
    m_buttons.sizeEnabled = !autoSize;
}

void NewAnimationWizardLogic::SelectNode(int entry, int effect)
{
    if (entry < 0 || static_cast<std::size_t>(entry) >= m_files.size()) {
        m_selectedEntry = -1;
        m_selectedEffect = -1;
    } else {
        const auto& effects = m_files[static_cast<std::size_t>(entry)].Effects;
        m_selectedEntry = entry;
        m_selectedEffect = effect >= 0 && static_cast<std::size_t>(effect) < effects.size() ? effect : -1;
    }
    pictureNextState();
}

void NewAnimationWizardLogic::SetPictures(const std::vector<std::string>& paths, const std::string& delayText)
{
    m_files.clear();
    for (const std::string& path : paths)
        m_files.push_back(TSelectedFile{path, false, {}});
    Delay = static_cast<std::int16_t>(std::clamp<std::int32_t>(core::ParseNumber(delayText), -32768, 32767));
    SelectNode(-1);
}

void NewAnimationWizardLogic::AddClipboardPicture()
{
    m_files.push_back(TSelectedFile{ClipboardEntryName, true, {}});
    SelectNode(m_selectedEntry, m_selectedEffect);
}

void NewAnimationWizardLogic::AddEffect(WizardEffect effect)
{
    if (m_selectedEntry < 0)
        return;
    m_files[static_cast<std::size_t>(m_selectedEntry)].Effects.push_back(std::move(effect));
    SelectNode(m_selectedEntry, m_selectedEffect);
}

void NewAnimationWizardLogic::RemoveSelected()
{
    if (m_selectedEntry < 0)
        return;
    auto& entry = m_files[static_cast<std::size_t>(m_selectedEntry)];
    if (m_selectedEffect >= 0)
        entry.Effects.erase(entry.Effects.begin() + m_selectedEffect);
    else
        m_files.erase(m_files.begin() + m_selectedEntry);
    SelectNode(-1);
}

void NewAnimationWizardLogic::Edit()
{
    m_finished = true;
    Result = static_cast<int>(WizardResult::None);
}

void BuildWizardProject(TTVXFile& project, const NewAnimationWizardLogic& wizard,
                        const std::function<std::optional<image::Bitmap>()>& clipboardPicture)
{
    int largestWidth = 0;
    int largestHeight = 0;
    for (const TSelectedFile& entry : wizard.Files()) {
        const int first = project.Count();
        if (entry.IsClipboard) {
            if (std::optional<image::Bitmap> picture = clipboardPicture ? clipboardPicture() : std::nullopt) {
                auto frame = TTVXFile::NewImage();
                frame->Bitmap = std::move(*picture);
                frame->Data = image::WriteBmp(frame->Bitmap);
                frame->HasGIFInfo = 1;
                frame->GIF.Delay = 10;
                project.AppendImage(std::move(frame));
            }
        } else if (exists(entry.FileName)) {
            project.AddFromFile(entry.FileName);
        } else {
            core::ShowErrorText("File not found " + entry.FileName, "");
        }
        // The entry's own first frame takes what was chosen for the entry. (Counting by the entry's place
        // in the list instead put a later picture's delay and effects on a frame of an earlier animation,
        // or on nothing after a missing file.)
        TTVXImage* frame = project.Images(first);
        if (frame == nullptr || first == project.Count())
            continue;
        largestWidth = std::max(largestWidth, frame->Bitmap.width());
        largestHeight = std::max(largestHeight, frame->Bitmap.height());
        frame->GIF.Delay = wizard.Delay;
        const FrameId id = frame->Id;
        edit::RunCommand(project, [&](edit::Transaction& t) {
            for (const WizardEffect& effect : entry.Effects)
                t.Do<edit::AddEffect>(id, effect.EffectId, effect.Parameters);
        });
    }

    if (wizard.BackgroundStyle == 1) {
        try {
            std::vector<std::uint8_t> data = core::ReadWholeFile(wizard.BackgroundName);
            project.SetBackgroundImage(wizard.BackgroundName);
            project.BackgroundKind = static_cast<std::uint8_t>(core::FileTypeCode(wizard.BackgroundName));
            project.BackgroundData = std::move(data);
            const int item = wizard.DisplayIndex >= 0 ? wizard.DisplayIndex : StretchItem;
            project.BackgroundDisplay = DisplayValues[std::min<std::size_t>(item, std::size(DisplayValues) - 1)];
        } catch (const std::exception& error) {
            // The colour stands in for a picture that went away after its page.
            core::ShowError(error, "Error loading background picture");
            project.SetBackgroundColor(wizard.BackgroundColor);
        }
    } else {
        project.SetBackgroundColor(wizard.BackgroundColor);
    }

    int width = largestWidth;
    int height = largestHeight;
    if (!wizard.AutoSize) {
        width = core::ParseNumber(wizard.WidthText);
        height = core::ParseNumber(wizard.HeightText);
        if (width <= 0)
            width = DefaultCanvasSide;
        if (height <= 0)
            height = DefaultCanvasSide;
        try {
            core::WriteSetting("DefWidth", std::to_string(width));
            core::WriteSetting("DefHeight", std::to_string(height));
        } catch (const std::exception& error) {
            core::ShowError(error, "Error writing registry");
        }
    }

    if (project.Count() > 0 && exists(wizard.Music)) {
        project.SetItemIndex(0);
        const FrameId id = project.Images(0)->Id;
        edit::RunCommand(
            project, [&](edit::Transaction& t) { t.Do<edit::AttachSound>(id, wizard.Music, PlayMode::Continuous); });
    }
    project.SetWidth(side(width));
    project.SetHeight(side(height));
    project.SetItemIndex(project.Count() > 0 ? 0 : -1);
}

} // namespace tvx::project::editor
