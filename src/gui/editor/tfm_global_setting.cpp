#include "gui/editor/tfm_global_setting.h"

#include "gui/common/shared_dialogs.h"
#include "gui/editor/dialog_instance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tvx::gui {

namespace editor = project::editor;

TfmGlobalSetting::TfmGlobalSetting(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmGlobalSetting");
    setWindowTitle("Global Setting");

    auto* banner = new QLabel("Change global setting", this);
    QFont bold = banner->font();
    bold.setBold(true);
    banner->setFont(bold);
    auto* explanation = new QLabel("In this window you can change some global information for your animation.", this);
    explanation->setWordWrap(true);

    auto* group = new QGroupBox(" Global Setting ", this);
    CBSetDelay = new QCheckBox("Set new delay", group);
    CBSetDelay->setObjectName("CBSetDelay");
    edNewDelay = new QSpinBox(group);
    edNewDelay->setObjectName("edNewDelay");
    edNewDelay->setRange(0, 32767);
    edNewDelay->setValue(15);
    CBNotrans = new QCheckBox("No transparent on Animation", group);
    CBNotrans->setObjectName("CBNotrans");
    CBTrim = new QCheckBox("Trim Animation", group);
    CBTrim->setObjectName("CBTrim");
    CBTrim->setToolTip("Cut every frame to the canvas");
    CBSetPosition = new QCheckBox("Set new position", group);
    CBSetPosition->setObjectName("CBSetPosition");
    CBPosition = new QComboBox(group);
    CBPosition->setObjectName("CBPosition");
    for (const std::string& item : editor::AnchorItems())
        CBPosition->addItem(QString::fromStdString(item));
    CBPosition->setCurrentIndex(-1);
    // A position is needed once the box is ticked.
    connect(CBSetPosition, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked && CBPosition->currentIndex() < 0)
            CBPosition->setCurrentIndex(0);
    });

    auto* grid = new QGridLayout(group);
    grid->addWidget(CBSetDelay, 0, 0);
    grid->addWidget(edNewDelay, 0, 1);
    grid->addWidget(new QLabel("ms", group), 0, 2);
    grid->addWidget(CBNotrans, 1, 0, 1, 3);
    grid->addWidget(CBTrim, 2, 0, 1, 3);
    grid->addWidget(CBSetPosition, 3, 0);
    grid->addWidget(CBPosition, 3, 1, 1, 2);

    QHBoxLayout* buttons = OkCancelRow(this, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(explanation);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

TfmGlobalSetting& TfmGlobalSetting::Instance()
{
    return DialogInstance<TfmGlobalSetting>();
}

void TfmGlobalSetting::clearBoxes()
{
    for (QCheckBox* box : {CBSetDelay, CBNotrans, CBTrim, CBSetPosition})
        box->setChecked(false);
}

bool TfmGlobalSetting::run()
{
    clearBoxes();
    return exec() == QDialog::Accepted;
}

editor::GlobalSettingRequest TfmGlobalSetting::request() const
{
    editor::GlobalSettingRequest request;
    request.SetDelay = CBSetDelay->isChecked();
    request.DelayText = edNewDelay->cleanText().toStdString();
    request.NoTransparency = CBNotrans->isChecked();
    request.Trim = CBTrim->isChecked();
    request.SetPosition = CBSetPosition->isChecked();
    request.Position = std::max(0, CBPosition->currentIndex());
    return request;
}

} // namespace tvx::gui
