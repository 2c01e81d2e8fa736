#include "gui/editor/tfm_effect.h"

#include "gui/common/player_view.h"
#include "gui/common/shared_dialogs.h"
#include "player/load_into_player.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tvx::gui {

namespace editor = project::editor;

TfmEffect::TfmEffect(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEffect");
    setWindowTitle("Frame Transition Effect");

    auto* title = new QLabel("Effect List", this);
    QFont underlined = title->font();
    underlined.setBold(true);
    underlined.setUnderline(true);
    title->setFont(underlined);
    LBEffect = new QListWidget(this);
    LBEffect->setObjectName("LBEffect");
    LBEffect->setFixedWidth(150);
    connect(LBEffect, &QListWidget::itemClicked, this, &TfmEffect::listClick);
    connect(LBEffect, &QListWidget::itemSelectionChanged, this, &TfmEffect::listClick);

    PCEffect = new QStackedWidget(this);
    PCEffect->setObjectName("PCEffect");
    PCEffect->setMinimumSize(190, 150);
    PCEffect->setFrameShape(QFrame::StyledPanel);

    // The preview sits in a sunken frame, the decoration around the 153 x 113 image.
    auto* decoration = new QFrame(this);
    decoration->setObjectName("PreviewFrame");
    decoration->setFrameShape(QFrame::Panel);
    decoration->setFrameShadow(QFrame::Sunken);
    decoration->setLineWidth(2);
    imgPreview = new PlayerView(decoration);
    imgPreview->setObjectName("imgPreview");
    imgPreview->setFixedSize(editor::EffectDialogLogic::PreviewWidth, editor::EffectDialogLogic::PreviewHeight);
    imgPreview->setScaling(ViewScaling::Auto);
    imgPreview->setBackdrop(Qt::black);
    imgPreview->setToolTip("The effect on this frame, as the animation will show it");
    auto* decorationLayout = new QHBoxLayout(decoration);
    decorationLayout->setContentsMargins(8, 8, 8, 8);
    decorationLayout->addWidget(imgPreview);

    QHBoxLayout* buttons = OkCancelRow(this, btnOK, btnCancel);
    btnOK->setEnabled(false);
    btnPreview = new QPushButton("&Preview", this);
    btnPreview->setObjectName("btnPreview");
    btnPreview->setEnabled(false);
    btnPreview->setToolTip("Play the chosen effect on the frame");
    connect(btnOK, &QPushButton::clicked, this, &TfmEffect::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPreview, &QPushButton::clicked, this, &TfmEffect::previewClick);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(title);
    listColumn->addWidget(LBEffect, 1);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(PCEffect, 1);
    rightColumn->addWidget(decoration, 0, Qt::AlignHCenter);
    auto* top = new QHBoxLayout;
    top->addLayout(listColumn);
    top->addLayout(rightColumn, 1);
    buttons->insertWidget(0, btnPreview);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

TfmEffect::~TfmEffect()
{
    imgPreview->closePlayer();
}

void TfmEffect::setEffect(int effectId, const std::vector<std::uint8_t>& parameters)
{
    m_logic.SetEffect(effectId, parameters);
}

void TfmEffect::prepare(const image::Bitmap& frame)
{
    m_logic.Prepare(frame);
    imgPreview->showPicture(frame);
    buildPages();
    const QSignalBlocker quiet(LBEffect);
    LBEffect->clear();
    for (const std::string& name : editor::EffectDialogLogic::ListNames())
        LBEffect->addItem(QString::fromStdString(name));
    LBEffect->setCurrentRow(m_logic.InitialRow());
    if (m_logic.InitialRow() < 0)
        LBEffect->clearSelection();
    // The dialog opened on an effect shows its page at once, as a click on it would.
    if (m_logic.InitialRow() >= 0)
        listClick();
}

bool TfmEffect::run(const image::Bitmap& frame)
{
    prepare(frame);
    return exec() == QDialog::Accepted;
}

void TfmEffect::buildPages()
{
    while (PCEffect->count() > 0) {
        QWidget* page = PCEffect->widget(0);
        PCEffect->removeWidget(page);
        delete page;
    }
    controls.clear();
    const auto& all = m_logic.Controls();
    const auto rows = project::PlugInCodes();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto* page = new QWidget(PCEffect);
        page->setObjectName(QString("ts%1").arg(row));
        const std::vector<std::size_t> indices = m_logic.ControlsOfRow(static_cast<int>(row));
        // The controls keep their column unless a label of the page is wider than the room before it
        // (fonts here are wider than the ones the layout was drawn for).
        int shift = 0;
        for (const std::size_t index : indices) {
            const editor::ParameterControl& control = all[index];
            const int labelRight = control.labelLeft + QLabel(QString::fromStdString(control.label)).sizeHint().width();
            shift = std::max(shift, labelRight + 6 - control.left);
        }
        for (const std::size_t index : indices) {
            const editor::ParameterControl& control = all[index];
            auto* label = new QLabel(QString::fromStdString(control.label), page);
            label->move(control.labelLeft, control.labelTop);
            QWidget* widget = nullptr;
            switch (control.kind) {
            case editor::ParameterControlKind::Number: {
                auto* edit = new QLineEdit(QString::fromStdString(control.text), page);
                widget = edit;
                break;
            }
            case editor::ParameterControlKind::Switch: {
                auto* box = new QCheckBox(page);
                box->setChecked(control.checked);
                widget = box;
                break;
            }
            case editor::ParameterControlKind::Choice: {
                auto* list = new QComboBox(page);
                for (const std::string& choice : control.choices)
                    list->addItem(QString::fromStdString(choice));
                list->setCurrentIndex(control.itemIndex);
                widget = list;
                break;
            }
            }
            widget->setObjectName(QString("param%1_%2").arg(control.effectId).arg(controls.size()));
            widget->setGeometry(control.left + shift, control.top, control.width, widget->sizeHint().height());
            label->setBuddy(widget);
            controls.push_back(widget);
        }
        PCEffect->addWidget(page);
    }
    // Rows without controls keep the list in step with the pages.
    while (controls.size() < all.size())
        controls.push_back(nullptr);
}

void TfmEffect::readControls()
{
    auto& all = m_logic.Controls();
    for (std::size_t i = 0; i < all.size() && i < controls.size(); ++i) {
        if (auto* edit = qobject_cast<QLineEdit*>(controls[i]))
            all[i].text = edit->text().toStdString();
        else if (auto* box = qobject_cast<QCheckBox*>(controls[i]))
            all[i].checked = box->isChecked();
        else if (auto* list = qobject_cast<QComboBox*>(controls[i]))
            all[i].itemIndex = list->currentIndex();
    }
}

void TfmEffect::listClick()
{
    const int row = LBEffect->currentItem() && LBEffect->currentItem()->isSelected() ? LBEffect->currentRow() : -1;
    m_logic.Select(row);
    if (row >= 0)
        PCEffect->setCurrentIndex(row);
    btnOK->setEnabled(m_logic.OkEnabled());
    btnPreview->setEnabled(m_logic.PreviewEnabled());
}

void TfmEffect::previewClick()
{
    readControls();
    const project::TTVXFile* project = m_logic.Preview();
    btnPreview->setEnabled(m_logic.PreviewEnabled());
    if (project == nullptr)
        return;
    player::TTolvex& player = imgPreview->newPlayer(PlayerSound::Silent);
    player::LoadIntoPlayer(*project, player);
    imgPreview->play();
}

void TfmEffect::okClick()
{
    readControls();
    if (m_logic.Ok())
        accept();
}

void TfmEffect::done(int result)
{
    // The private player stops with the dialog.
    imgPreview->stop();
    QDialog::done(result);
}

} // namespace tvx::gui
