#include "gui/editor/tfm_add_text.h"

#include "gui/common/shared_dialogs.h"
#include "gui/editor/dialog_instance.h"

#include "core/number_format.h"
#include "gui/common/bitmap_image.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/tfm_edit_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace editor = project::editor;

namespace {

// 96 dots per inch, in dots per metre.
constexpr int DotsPerMetre = 3780;

const char* const Sizes[] = {"6", "7", "8", "9", "10", "12", "14", "15", "16", "18", "24", "48", "64", "128"};

QImage paintDevice(int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    image.setDotsPerMeterX(DotsPerMetre);
    image.setDotsPerMeterY(DotsPerMetre);
    return image;
}

// The family a face name stands for here: itself when installed, else the desktop's stand-in for it.
QString installedFamily(const QString& face)
{
    if (QFontDatabase::families().contains(face, Qt::CaseInsensitive))
        return face;
    return QFontInfo(QFont(face)).family();
}

QToolButton* styleButton(QWidget* parent, const char* name, const QString& glyph, const char* hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setFixedSize(26, 26);
    return button;
}

} // namespace

image::Bitmap RenderText(const QString& text, const QFont& font, const QColor& colour, const QColor& background)
{
    const QString line = QString::fromStdString(editor::SingleLine(text.toStdString()));
    if (line.trimmed().isEmpty())
        return {};
    QImage measure = paintDevice(1, 1);
    const QFontMetrics metrics(font, &measure);
    QImage picture = paintDevice(metrics.horizontalAdvance(line), metrics.height());
    picture.fill(background.rgb());
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(0, metrics.ascent(), line);
    }
    // Every pixel opaque: the background colour is keyed out by the frame's transparency, not by alpha.
    return CopyToBitmap(picture.convertToFormat(QImage::Format_RGB32));
}

QFont SpecFont(const editor::TextFrameSpec& spec)
{
    QFont font(installedFamily(QString::fromStdString(spec.FontName)));
    font.setPointSize(spec.Size > 0 ? spec.Size : 16);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setUnderline(spec.Underline);
    font.setStrikeOut(spec.StrikeOut);
    return font;
}

TfmAddText::TfmAddText(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmAddText");
    setWindowTitle("Add text frame");

    CBFont = new QFontComboBox(this);
    CBFont->setObjectName("CBFont");
    CBFont->setCurrentFont(QFont(installedFamily("Arial")));
    CBSize = new QComboBox(this);
    CBSize->setObjectName("CBSize");
    CBSize->setEditable(true);
    for (const char* size : Sizes)
        CBSize->addItem(size);
    CBSize->setCurrentText("16");
    SHColor = new ColourSwatch(this);
    SHColor->setObjectName("SHColor");
    SHColor->setColour(Qt::black);
    SHColor->setToolTip("Click to choose the text's colour");
    connect(SHColor, &ColourSwatch::clicked, this, &TfmAddText::chooseColour);

    QFont glyph = font();
    SBBold = styleButton(this, "SBBold", "B", "Bold");
    glyph.setBold(true);
    SBBold->setFont(glyph);
    SBItalic = styleButton(this, "SBItalic", "I", "Italic");
    glyph = font();
    glyph.setItalic(true);
    SBItalic->setFont(glyph);
    SBUnderline = styleButton(this, "SBUnderline", "U", "Underline");
    glyph = font();
    glyph.setUnderline(true);
    SBUnderline->setFont(glyph);
    SBStrikeOut = styleButton(this, "SBStrikeOut", "S", "Strike out");
    glyph = font();
    glyph.setStrikeOut(true);
    SBStrikeOut->setFont(glyph);

    MemoText = new QPlainTextEdit(this);
    MemoText->setObjectName("MemoText");
    MemoText->setMinimumHeight(90);

    QHBoxLayout* buttons = OkCancelRow(this, btnOK, btnCancel);
    btnOK->setEnabled(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(CBFont, &QFontComboBox::currentFontChanged, this, &TfmAddText::applyFont);
    connect(CBSize, &QComboBox::currentTextChanged, this, &TfmAddText::applyFont);
    for (QToolButton* button : {SBBold, SBItalic, SBUnderline, SBStrikeOut})
        connect(button, &QToolButton::toggled, this, &TfmAddText::applyFont);
    connect(MemoText, &QPlainTextEdit::textChanged, this,
            [this] { btnOK->setEnabled(!editor::TrimText(MemoText->toPlainText().toStdString()).empty()); });

    auto* styles = new QHBoxLayout;
    styles->addWidget(SHColor);
    styles->addSpacing(8);
    styles->addWidget(SBBold);
    styles->addWidget(SBItalic);
    styles->addWidget(SBUnderline);
    styles->addWidget(SBStrikeOut);
    styles->addStretch();
    auto* form = new QFormLayout;
    form->addRow("Selected &Font", CBFont);
    form->addRow("&Size", CBSize);
    form->addRow("Colour and style", styles);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* textLabel = new QLabel("&Text", this);
    textLabel->setBuddy(MemoText);
    layout->addWidget(textLabel);
    layout->addWidget(MemoText, 1);
    layout->addLayout(buttons);
    applyFont();
}

TfmAddText& TfmAddText::Instance()
{
    return DialogInstance<TfmAddText>();
}

void TfmAddText::fillFrom(const editor::TextFrameSpec& spec)
{
    const QFont font = SpecFont(spec);
    CBFont->setCurrentFont(font);
    CBSize->setCurrentText(QString::number(spec.Size));
    SHColor->setColour(ToQColor(spec.Colour));
    SBBold->setChecked(spec.Bold);
    SBItalic->setChecked(spec.Italic);
    SBUnderline->setChecked(spec.Underline);
    SBStrikeOut->setChecked(spec.StrikeOut);
    MemoText->setPlainText(QString::fromStdString(spec.Text));
    applyFont();
}

void TfmAddText::clearText()
{
    MemoText->clear();
}

QFont TfmAddText::currentFont() const
{
    QFont font = CBFont->currentFont();
    font.setPointSize(m_size);
    font.setBold(SBBold->isChecked());
    font.setItalic(SBItalic->isChecked());
    font.setUnderline(SBUnderline->isChecked());
    font.setStrikeOut(SBStrikeOut->isChecked());
    return font;
}

QColor TfmAddText::currentColour() const
{
    return SHColor->colour();
}

editor::TextFrameSpec TfmAddText::spec() const
{
    editor::TextFrameSpec spec;
    spec.Colour = FromQColor(SHColor->colour());
    spec.FontName = CBFont->currentFont().family().toStdString();
    spec.Size = m_size;
    spec.Bold = SBBold->isChecked();
    spec.Italic = SBItalic->isChecked();
    spec.Underline = SBUnderline->isChecked();
    spec.StrikeOut = SBStrikeOut->isChecked();
    spec.Text = MemoText->toPlainText().toStdString();
    return spec;
}

void TfmAddText::applyFont()
{
    // A size that is not a number above 0 leaves the size as it was.
    const int size = core::ParseNumber(CBSize->currentText().toStdString());
    if (size > 0)
        m_size = size;
    MemoText->setFont(currentFont());
    QPalette palette = MemoText->palette();
    palette.setColor(QPalette::Text, SHColor->colour());
    MemoText->setPalette(palette);
}

void TfmAddText::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyFont();
    btnOK->setEnabled(!editor::TrimText(MemoText->toPlainText().toStdString()).empty());
}

void TfmAddText::chooseColour()
{
    const QColor chosen = Choosers().colour(this, SHColor->colour());
    if (!chosen.isValid())
        return;
    SHColor->setColour(chosen);
    applyFont();
}

} // namespace tvx::gui
