#include "tools/preferences_dialog_logic.h"

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"

#include <filesystem>
#include <system_error>

namespace tvx::tools {

PreferencesDialogLogic::PreferencesDialogLogic(DesktopIntegration integration) : m_integration(std::move(integration))
{
}

PreferencesValues PreferencesDialogLogic::Load() const
{
    PreferencesValues values;
    values.workingDirectory = core::ReadSetting("TemporaryFolder", "");
    values.smtpHost = core::ReadSetting("SMTPHost", "");
    values.smtpPort = core::ReadSetting("SMTPPort", "25");
    values.senderName = core::ReadSetting("SenderName", "");
    values.gifAsBitmap = core::ReadIntegerSimple("GIFAsBitmap", 0) == 1;
    values.shellIntegration = core::ReadIntegerSimple("Integrate", 0) == 1;
    return values;
}

void PreferencesDialogLogic::Ok(PreferencesValues& values)
{
    m_desktopChanged = false;
    // An empty field would make the temporary folder the current directory of whatever runs next; the
    // folder there was stays instead.
    if (values.workingDirectory.empty())
        values.workingDirectory = core::ReadSetting("TemporaryFolder", "");
    values.workingDirectory = core::WithBackslash(values.workingDirectory);
    if (!values.workingDirectory.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(values.workingDirectory, ignored);
    }
    core::WriteSetting("SMTPHost", values.smtpHost);
    core::WriteSetting("SMTPPort", values.smtpPort);
    core::WriteSetting("SenderName", values.senderName);
    if (!values.workingDirectory.empty())
        core::WriteSetting("TemporaryFolder", values.workingDirectory);
    try {
        core::SetInteger("GIFAsBitmap", values.gifAsBitmap ? 1 : 0);
        if (!values.shellIntegration) {
            core::SetInteger("Integrate", 0);
            m_desktopChanged = !m_integration.RemoveVerbs().empty();
        } else if (core::GetInteger("Integrate", 0) == 0 &&
                   core::Ask(IntegrateQuestion, core::Buttons::YesNo) == core::Answer::Yes) {
            // Stored once it is written: an integration that failed half-way would otherwise count as
            // done, and the next OK, finding it on, would never complete it.
            m_desktopChanged = !m_integration.Install().empty();
            core::SetInteger("Integrate", 1);
        }
    } catch (const std::exception& error) {
        core::ShowMessage(std::string(IntegrateError) + "\n" + error.what(), core::MessageKind::Error);
    }
}

void PreferencesDialogLogic::Close()
{
    core::SetInteger("Inited", 1);
}

void PreferencesDialogLogic::Reset()
{
    if (core::Ask(ResetQuestion, core::Buttons::YesNo) != core::Answer::Yes)
        return;
    core::RequestSettingsReset();
    core::ShowMessage(ResetDone);
}

} // namespace tvx::tools
