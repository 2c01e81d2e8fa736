#include "gui/tools/tfm_preferences.h"
#include "gui/common/theme_icons.h"

#include "gui/tools/choose_folder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

std::function<void(QWidget*)>& colorOptimizer()
{
    static std::function<void(QWidget*)> show;
    return show;
}

// The desktop reads its caches, not our files: each refresh program that is installed runs over the
// user's folders (a fraction of a second), and what it prints is not the person's concern.
void refreshDesktop(const tools::DesktopIntegration& integration)
{
    for (const auto& command : integration.RefreshCommands()) {
        const QString program = QStandardPaths::findExecutable(QString::fromStdString(command[0]));
        if (program.isEmpty())
            continue;
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(10000))
            process.kill();
    }
}

} // namespace

TfmPreferences::TfmPreferences(QWidget* parent)
    : TfmPreferences(tools::DesktopIntegration(QCoreApplication::applicationFilePath().toStdString(),
                                               tools::XdgDataPaths::FromEnvironment()),
                     parent)
{
}

TfmPreferences::TfmPreferences(tools::DesktopIntegration integration, QWidget* parent)
    : QDialog(parent), m_logic(std::move(integration))
{
    setObjectName("fmPreferences");
    setWindowTitle("Tolvex Application Preferences");
    auto* layout = new QVBoxLayout(this);

    auto* internet = new QGroupBox(" Internet Connection ", this);
    auto* internetForm = new QFormLayout(internet);
    edSMTPHost = new QLineEdit(internet);
    edSMTPHost->setObjectName("edSMTPHost");
    edSMTPPort = new QLineEdit(internet);
    edSMTPPort->setObjectName("edSMTPPort");
    edSMTPPort->setMaxLength(5);
    edSenderName = new QLineEdit(internet);
    edSenderName->setObjectName("edSenderName");
    lblExample = new QLabel(tools::PreferencesDialogLogic::SenderExample, internet);
    lblExample->setObjectName("lblExample");
    auto* senderLabel = new QLabel("Name and E-mail. Ex:", internet);
    auto* senderRow = new QHBoxLayout;
    senderRow->addWidget(senderLabel);
    senderRow->addWidget(lblExample, 1);
    internetForm->addRow("SMTP &Host", edSMTPHost);
    internetForm->addRow("SMTP &Port", edSMTPPort);
    internetForm->addRow(senderRow);
    internetForm->addRow(edSenderName);
    layout->addWidget(internet);

    auto* work = new QGroupBox(" Work ", this);
    auto* workLayout = new QVBoxLayout(work);
    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel("&Working Directory", work);
    tdir = new QLineEdit(work);
    tdir->setObjectName("tdir");
    tdir->setMinimumWidth(300);
    folderLabel->setBuddy(tdir);
    btntdir = new QToolButton(work);
    btntdir->setObjectName("btntdir");
    btntdir->setIcon(ThemeIcon("folder-open", "…", QColor(0xe0, 0xa0, 0x30)));
    btntdir->setText("...");
    btntdir->setToolTip("Select A Folder:");
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(tdir, 1);
    folderRow->addWidget(btntdir);
    workLayout->addLayout(folderRow);
    CBGIFAsBitmap = new QCheckBox("Import GIF as bitmap (Previous version compability)", work);
    CBGIFAsBitmap->setObjectName("CBGIFAsBitmap");
    CBIntegrate = new QCheckBox("Shell Integration", work);
    CBIntegrate->setObjectName("CBIntegrate");
    CBIntegrate->setToolTip("The project file type, and \"Convert to Executable\", \"Convert to Screen Saver\" and "
                            "\"Convert to Flash\" on GIF and SWF files in your file manager");
    workLayout->addWidget(CBGIFAsBitmap);
    workLayout->addWidget(CBIntegrate);
    layout->addWidget(work);

    // The two buttons that open something else stay apart from the ones that close the dialog (a button
    // box put "Color Optimize" between OK and Cancel).
    auto* buttonRow = new QHBoxLayout;
    btnColorOptimize = new QPushButton("Color Optimize", this);
    btnColorOptimize->setObjectName("btnColorOptimize");
    btnColorOptimize->setToolTip("Click Here to change default color optimizer");
    btnColorOptimize->setAutoDefault(false);
    btnReset = new QPushButton("Reset", this);
    btnReset->setObjectName("btnReset");
    btnReset->setToolTip("Reset All setting to default");
    btnReset->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    buttonRow->addWidget(btnColorOptimize);
    buttonRow->addWidget(btnReset);
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);

    connect(btntdir, &QToolButton::clicked, this, [this] { tdir->setText(ChooseFolder(this, tdir->text())); });
    connect(btnColorOptimize, &QPushButton::clicked, this, [this] {
        if (colorOptimizer())
            colorOptimizer()(this);
    });
    connect(btnReset, &QPushButton::clicked, this, [this] { m_logic.Reset(); });
    connect(btnOK, &QPushButton::clicked, this, &TfmPreferences::ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every way of closing counts, the close box included.
    connect(this, &QDialog::finished, this, [this] { m_logic.Close(); });
}

bool TfmPreferences::run()
{
    const tools::PreferencesValues values = m_logic.Load();
    tdir->setText(QString::fromStdString(values.workingDirectory));
    edSMTPHost->setText(QString::fromStdString(values.smtpHost));
    edSMTPPort->setText(QString::fromStdString(values.smtpPort));
    edSenderName->setText(QString::fromStdString(values.senderName));
    CBGIFAsBitmap->setChecked(values.gifAsBitmap);
    CBIntegrate->setChecked(values.shellIntegration);
    btnColorOptimize->setEnabled(static_cast<bool>(colorOptimizer()));
    return exec() == QDialog::Accepted;
}

void TfmPreferences::ok()
{
    tools::PreferencesValues values;
    values.workingDirectory = tdir->text().toStdString();
    values.smtpHost = edSMTPHost->text().trimmed().toStdString();
    values.smtpPort = edSMTPPort->text().trimmed().toStdString();
    values.senderName = edSenderName->text().trimmed().toStdString();
    values.gifAsBitmap = CBGIFAsBitmap->isChecked();
    values.shellIntegration = CBIntegrate->isChecked();
    m_logic.Ok(values);
    tdir->setText(QString::fromStdString(values.workingDirectory));
    if (m_logic.DesktopChanged())
        refreshDesktop(m_logic.Integration());
    accept();
}

bool RunPreferences(QWidget* parent)
{
    static QPointer<TfmPreferences> dialog;
    if (!dialog)
        dialog = new TfmPreferences(parent);
    return dialog->run();
}

void SetColorOptimizerDialog(std::function<void(QWidget* parent)> show)
{
    colorOptimizer() = std::move(show);
}

} // namespace tvx::gui
