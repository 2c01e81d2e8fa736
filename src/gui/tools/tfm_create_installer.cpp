#include "gui/tools/tfm_create_installer.h"
#include "gui/common/theme_icons.h"

#include "core/settings.h"
#include "gui/common/run_and_wait.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

QToolButton* browseButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(ThemeIcon("document-open", "…", QColor(0x4a, 0x90, 0xd9)));
    button->setText("...");
    return button;
}

QHBoxLayout* row(QLineEdit* edit, QToolButton* button)
{
    auto* layout = new QHBoxLayout;
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return layout;
}

} // namespace

TfmCreateInstaller::TfmCreateInstaller(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmCreateInstaller");
    setWindowTitle("Installer/Uninstaller Creator");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(320);
        return e;
    };
    edAppName = edit("edAppName");
    edPublisherName = edit("edPublisherName");
    edWebsite = edit("edWebsite");
    edProgramGroup = edit("edProgramGroup");
    edLicenseFile = edit("edLicenseFile");
    edInstallerName = edit("edInstallerName");
    edCompiler = edit("edCompiler");
    edCompiler->setPlaceholderText("ISCC.exe in Plug-ins/Installer, or iscc on the PATH");
    edCompiler->setToolTip("The setup compiler; a Windows program runs through wine");
    btnLicenseFile = browseButton(this, "btnLicenseFile");
    btnInstallerName = browseButton(this, "btnInstallerName");
    btnCompiler = browseButton(this, "btnCompiler");
    form->addRow("Application &Name", edAppName);
    form->addRow("&Publisher Name", edPublisherName);
    form->addRow("&Website", edWebsite);
    form->addRow("Program &Folder", edProgramGroup);
    const auto labelled = [this](const char* text, QLineEdit* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    form->addRow(labelled("&License Agreement file", edLicenseFile), row(edLicenseFile, btnLicenseFile));
    form->addRow(labelled("&Output Setup file name", edInstallerName), row(edInstallerName, btnInstallerName));
    form->addRow(labelled("Setup &compiler", edCompiler), row(edCompiler, btnCompiler));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    layout->addWidget(buttons);

    connect(edAppName, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnOK->setEnabled(!text.isEmpty()); });
    connect(btnLicenseFile, &QToolButton::clicked, this, [this] {
        QFileDialog dialog(this, "License Agreement file", QFileInfo(edLicenseFile->text()).path(),
                           "Rich text file (*.rtf)");
        dialog.setDefaultSuffix("rtf");
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            edLicenseFile->setText(dialog.selectedFiles().first());
    });
    connect(btnInstallerName, &QToolButton::clicked, this, [this] {
        QFileDialog dialog(this, "Output Setup file name",
                           QString::fromStdString(core::ReadSetting("DefaultInstallerDir", "")),
                           "Executable Name (*.exe)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("EXE");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const QString file = dialog.selectedFiles().first();
        edInstallerName->setText(file);
        core::WriteSetting("DefaultInstallerDir", QFileInfo(file).path().toStdString());
    });
    connect(btnCompiler, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Setup compiler", QFileInfo(edCompiler->text()).path());
        if (!file.isEmpty())
            edCompiler->setText(file);
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this] {
        fromEdits();
        core::WriteSetting("InstallerCompiler", edCompiler->text().trimmed().toStdString());
    });

    m_builder.LoadSettings();
    edCompiler->setText(QString::fromStdString(core::ReadSetting("InstallerCompiler", "")));
    toEdits();
}

TfmCreateInstaller::~TfmCreateInstaller()
{
    fromEdits();
    m_builder.SaveSettings();
}

bool TfmCreateInstaller::run()
{
    toEdits();
    return exec() == QDialog::Accepted;
}

builders::TInstallerBuilder& TfmCreateInstaller::builder()
{
    fromEdits();
    return m_builder;
}

void TfmCreateInstaller::toEdits()
{
    const auto& f = m_builder.Fields;
    edAppName->setText(QString::fromStdString(f.AppName));
    edPublisherName->setText(QString::fromStdString(f.PublisherName));
    edWebsite->setText(QString::fromStdString(f.Website));
    edProgramGroup->setText(QString::fromStdString(f.ProgramGroup));
    edLicenseFile->setText(QString::fromStdString(f.LicenseFile));
    edInstallerName->setText(QString::fromStdString(f.InstallerName));
    btnOK->setEnabled(m_builder.OkEnabled());
}

void TfmCreateInstaller::fromEdits()
{
    auto& f = m_builder.Fields;
    f.AppName = edAppName->text().toStdString();
    f.PublisherName = edPublisherName->text().toStdString();
    f.Website = edWebsite->text().toStdString();
    f.ProgramGroup = edProgramGroup->text().toStdString();
    f.LicenseFile = edLicenseFile->text().toStdString();
    f.InstallerName = edInstallerName->text().toStdString();
}

TfmCreateInstaller& InstallerDialog(QWidget* parent)
{
    static QPointer<TfmCreateInstaller> dialog;
    if (!dialog) {
        dialog = new TfmCreateInstaller(parent);
        // Without a parent it lives until the program ends, and goes (storing its values) then.
        if (!parent && QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { delete dialog; });
    }
    return *dialog;
}

bool ShowInstallerSettings(QWidget* parent)
{
    return InstallerDialog(parent).run();
}

bool BuildInstallerPackage(QWidget* parent, const builders::InstallerBuildRequest& request)
{
    TfmCreateInstaller& dialog = InstallerDialog(parent);
    builders::TInstallerBuilder& builder = dialog.builder();
    const bool made = builders::BuildInstaller(
        builder, request,
        [](const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
            QStringList list;
            for (const auto& a : arguments)
                list << QString::fromStdString(a);
            // RunAndWait says itself why a program did not start.
            const RunResult result = RunAndWait(QString::fromStdString(program), list, QString::fromStdString(folder));
            return builders::ProgramRun{result.started, result.crashed ? -1 : result.exitCode, ""};
        });
    // A name taken from the title or the file shows next time.
    dialog.edAppName->setText(QString::fromStdString(builder.Fields.AppName));
    return made;
}

} // namespace tvx::gui
