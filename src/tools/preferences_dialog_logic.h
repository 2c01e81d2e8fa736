#pragma once

#include "tools/desktop_integration.h"

#include <string>

namespace tvx::tools {

// The controls of "Tolvex Application Preferences".
struct PreferencesValues {
    std::string workingDirectory;
    std::string smtpHost;
    std::string smtpPort;
    std::string senderName;
    bool gifAsBitmap = false;
    bool shellIntegration = false;
};

// What the preferences dialog does, without its window: the settings it shows and stores, the shell
// integration switched on and off, and the settings reset.
class PreferencesDialogLogic {
public:
    static constexpr const char* IntegrateQuestion = "Would you like to integrate Tolvex with your Windows ?";
    static constexpr const char* IntegrateError = "Error integrating Tolvex";
    static constexpr const char* ResetQuestion = "   Reset Setting to default ?";
    static constexpr const char* ResetDone = "Please close application to take effect";
    // The example shown beside "Name and E-mail. Ex:".
    static constexpr const char* SenderExample = "John Smith <john@example.com>";

    explicit PreferencesDialogLogic(DesktopIntegration integration);

    // Activation: the controls from the settings; the boxes are checked exactly when their setting is 1.
    PreferencesValues Load() const;
    // "&OK". The working folder gains a trailing "/" and becomes the temporary folder at once (an empty
    // field keeps the folder there was; values shows what is used). The integration is switched off, or
    // on after the question when it is not on yet; its failure says "Error integrating Tolvex", the other
    // settings being stored already.
    void Ok(PreferencesValues& values);
    // Any way of closing the dialog.
    void Close();
    // "Reset": on Yes the whole store is reset when the program ends.
    void Reset();

    // True when the last OK changed the desktop's files, whose caches then want refreshing.
    bool DesktopChanged() const { return m_desktopChanged; }
    const DesktopIntegration& Integration() const { return m_integration; }

private:
    DesktopIntegration m_integration;
    bool m_desktopChanged = false;
};

} // namespace tvx::tools
