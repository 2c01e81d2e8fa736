// A label's "&" marks its mnemonic only when the label has a buddy to send the focus to; without one Qt
// shows the "&" itself ("&Size" on screen). Every window a person meets from the main window is checked.
#include "gui_test_support.h"

#include "app/stub/ui/tfm_creator.h"
#include "gui/browser/tfm_copy_file.h"
#include "gui/browser/tfm_gif_properties.h"
#include "gui/browser/tfm_startup.h"
#include "gui/browser/tfm_tolvex20.h"
#include "gui/browser/tviewer.h"
#include "gui/tools/tfm_create_installer.h"
#include "gui/tools/tfm_executable.h"
#include "gui/tools/tfm_flash_setting.h"
#include "gui/tools/tfm_preferences.h"
#include "gui/tools/tfm_send_mail.h"
#include "gui/tools/tfm_sequence.h"
#include "gui/tools/tfm_swf_build.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The labels whose text shows a literal "&": a single "&" (not "&&") in plain text, and no buddy.
std::vector<std::string> LabelsShowingTheirAmpersand(const QWidget& window)
{
    std::vector<std::string> shown;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QString text = label->text();
        if (label->buddy() != nullptr || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
            continue;
        if (QString(text).replace("&&", "").contains('&'))
            shown.push_back(text.toStdString());
    }
    return shown;
}

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

template <typename T> std::unique_ptr<QWidget> Make()
{
    return std::make_unique<T>();
}

TEST(WindowLabels, NoLabelShowsTheAmpersandOfItsMnemonic)
{
    tvx::test::StartWindowTest();
    const Window windows[] = {
        {"main window", Make<tvx::gui::TfmTolvex20>},
        {"viewer", Make<tvx::gui::TViewer>},
        {"picture properties", Make<tvx::gui::TfmGIFProperties>},
        {"copy file", Make<tvx::gui::TfmCopyFile>},
        {"startup", Make<tvx::gui::TfmStartup>},
        {"executable builder", Make<tvx::gui::TfmExecutable>},
        {"flash setting", Make<tvx::gui::TfmFlashSetting>},
        {"export to flash", Make<tvx::gui::TfmSWFBuild>},
        {"preferences", Make<tvx::gui::TfmPreferences>},
        {"splitter", Make<tvx::gui::TfmSequence>},
        {"installer settings", Make<tvx::gui::TfmCreateInstaller>},
        {"send mail", Make<tvx::gui::TfmSendMail>},
        {"projector about", Make<tvx::app::TGIFProperties>},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        const auto widget = window.make();
        EXPECT_EQ(LabelsShowingTheirAmpersand(*widget), std::vector<std::string>());
    }
}

} // namespace
