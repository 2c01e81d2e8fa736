#pragma once

#include "image/bitmap.h"
#include "project/editor/text_frame.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tvx::gui {

class ColourSwatch;

// The text on one line in the font, on the background colour: exactly as wide as the text and as high as
// a line of the font; empty for a blank text. Point sizes count at 96 dots per inch, whatever the
// screen, so that a frame comes out the same on every machine.
image::Bitmap RenderText(const QString& text, const QFont& font, const QColor& colour, const QColor& background);
// The font a specification names: the face when it is installed, else the one the desktop puts in its
// place.
QFont SpecFont(const project::editor::TextFrameSpec& spec);

// "Add text frame": the font, size, colour and styles, and the text. Made once per run; it keeps its
// choices between uses.
class TfmAddText : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddText(QWidget* parent = nullptr);
    static TfmAddText& Instance();

    // The choices of a text frame's specification, text included; or a new frame: the text emptied, the
    // rest as last used.
    void fillFrom(const project::editor::TextFrameSpec& spec);
    void clearText();
    // What OK stores: the choices, with the face the text is drawn in.
    project::editor::TextFrameSpec spec() const;
    QFont currentFont() const;
    QColor currentColour() const;
    // Every choice applied to the text edit's font; OK follows the text.
    void applyFont();

    QFontComboBox* CBFont = nullptr;
    QComboBox* CBSize = nullptr;
    ColourSwatch* SHColor = nullptr;
    QToolButton* SBBold = nullptr;
    QToolButton* SBItalic = nullptr;
    QToolButton* SBUnderline = nullptr;
    QToolButton* SBStrikeOut = nullptr;
    QPlainTextEdit* MemoText = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseColour();
    int m_size = 16;
};

} // namespace tvx::gui
