#include "gui/tools/tfm_optimizer_config.h"

#include "core/interaction.h"
#include "gui/common/shared_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

template <std::size_t N> QComboBox* list(QWidget* parent, const char* name, const std::array<const char*, N>& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items)
        box->addItem(item);
    return box;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

TfmOptimizerConfig::TfmOptimizerConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmOptimizerConfig");
    setWindowTitle("Color Optimation Configuration");

    using Logic = tools::OptimizerConfigLogic;
    CBOptimized = check(this, "CBOptimized", "Optimized");
    CBOptimized->setToolTip("Make the palette from the picture's own colours");
    CBColorDepth = list(this, "CBColorDepth", Logic::DepthItems);
    auto* reduction = new QGroupBox(" Color Reduction ", this);
    reduction->setObjectName("GBReduction");
    CBReduction = list(reduction, "CBReduction", Logic::ReductionItems);
    (new QVBoxLayout(reduction))->addWidget(CBReduction);
    auto* dither = new QGroupBox(" Dither ", this);
    CBDither = list(dither, "CBDither", Logic::DitherItems);
    (new QVBoxLayout(dither))->addWidget(CBDither);
    CBOptimizePalette = check(this, "CBOptimizePalette", "Optimize Palette");
    CBCrop = check(this, "CBCrop", "Removes transparent area");
    CBMerge = check(this, "CBMerge", "Removes redundant pixels between image layers ");
    connect(CBOptimized, &QCheckBox::clicked, this, &TfmOptimizerConfig::showEnabling);

    QHBoxLayout* buttons = OkCancelRow(this, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfmOptimizerConfig::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(CBOptimized);
    top->addWidget(CBColorDepth);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(reduction);
    layout->addWidget(dither);
    layout->addWidget(CBOptimizePalette);
    layout->addWidget(CBCrop);
    layout->addWidget(CBMerge);
    layout->addLayout(buttons);
}

void TfmOptimizerConfig::load()
{
    tools::OptimizerConfigValues values;
    try {
        values = tools::OptimizerConfigLogic::Load();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error reading registry");
    }
    CBOptimized->setChecked(values.Optimized);
    CBColorDepth->setCurrentIndex(values.DepthIndex);
    CBReduction->setCurrentIndex(values.ReductionIndex);
    CBDither->setCurrentIndex(values.DitherIndex);
    CBOptimizePalette->setChecked(values.OptimizePalette);
    CBCrop->setChecked(values.Crop);
    CBMerge->setChecked(values.Merge);
    showEnabling();
}

tools::OptimizerConfigValues TfmOptimizerConfig::values() const
{
    tools::OptimizerConfigValues values;
    values.Optimized = CBOptimized->isChecked();
    values.DepthIndex = CBColorDepth->currentIndex();
    values.ReductionIndex = CBReduction->currentIndex();
    values.DitherIndex = CBDither->currentIndex();
    values.OptimizePalette = CBOptimizePalette->isChecked();
    values.Crop = CBCrop->isChecked();
    values.Merge = CBMerge->isChecked();
    return values;
}

void TfmOptimizerConfig::showEnabling()
{
    const tools::OptimizerConfigValues now = values();
    CBReduction->setEnabled(tools::OptimizerConfigLogic::ReductionEnabled(now));
    CBColorDepth->setEnabled(tools::OptimizerConfigLogic::DepthEnabled(now));
}

bool TfmOptimizerConfig::run()
{
    load();
    return exec() == QDialog::Accepted;
}

void TfmOptimizerConfig::okClick()
{
    try {
        tools::OptimizerConfigLogic::Store(values());
    } catch (const std::exception& error) {
        core::ShowError(error, "Error writing registry");
        return;
    }
    accept();
}

void RunOptimizerConfig(QWidget* parent)
{
    static QPointer<TfmOptimizerConfig> dialog;
    if (!dialog)
        dialog = new TfmOptimizerConfig(parent);
    dialog->run();
}

} // namespace tvx::gui
