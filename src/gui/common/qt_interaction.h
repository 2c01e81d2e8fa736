#pragma once

#include "core/interaction.h"

#include <QString>

#include <memory>

class QWidget;

namespace tvx::gui {

class TfmError;
class TfmProgress;
class TfmWarning;

// The editor's answer to core::Interaction: the shared progress, warning and error dialogs and Qt
// message boxes. The dialogs are made once and reused for the rest of the run. Calls from a thread other
// than the user-interface thread are carried over to it and wait for the answer.
class QtInteraction : public core::Interaction {
public:
    QtInteraction();
    ~QtInteraction() override;
    QtInteraction(const QtInteraction&) = delete;
    QtInteraction& operator=(const QtInteraction&) = delete;

    // Creates the dialogs now instead of on first use, so a start can make them in its own order.
    void createWarningDialog();
    void createProgressDialog();
    void createErrorDialog();

    // The caption of message boxes (the application's title by default).
    void setCaption(const QString& caption) { m_caption = caption; }

    TfmWarning* warningDialog();
    TfmProgress* progressDialog();
    TfmError* errorDialog();

protected:
    void onProgressStart(int maximum) override;
    void onProgressStep(const std::string& text) override;
    void onProgressClose() override;
    core::WarningAnswer onWarning(int number, const std::string& text) override;
    void onError(const std::vector<std::string>& lines) override;
    core::Answer onMessage(core::MessageKind kind, const std::string& text, core::Buttons buttons) override;

private:
    QString caption() const;

    std::unique_ptr<TfmWarning> m_warning;
    std::unique_ptr<TfmProgress> m_progress;
    std::unique_ptr<TfmError> m_error;
    QString m_caption;
};

// Texts of the program join their lines with a lone carriage return; Qt breaks lines only on a line
// feed, so those become line feeds for display.
QString DisplayText(const std::string& text);

} // namespace tvx::gui
