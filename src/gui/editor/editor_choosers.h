#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tvx::gui {

// The file and colour choosers of the editor and its dialogs, in one place so that window tests answer
// them instead of a person: each is the desktop's dialog unless a test puts its own function in.
struct EditorChoosers {
    // An existing file; empty when cancelled. filter is in Qt's form ("Name (*.a *.b);;Other (*.c)").
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>
        openFile;
    std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>
        openFiles;
    // A name to save under, with the default suffix added when the name has none.
    std::function<QString(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
                          const QString& suffix)>
        saveFile;
    // An invalid colour when cancelled.
    std::function<QColor(QWidget* parent, const QColor& initial)> colour;
};

EditorChoosers& Choosers();
// Back to the desktop's dialogs.
void ResetChoosers();

// Filters of the editor's dialogs. Extensions are matched in either case, as the files come from Windows
// machines as often as not.
inline constexpr const char* PictureFilter =
    "All supported picture (*.bmp *.BMP *.jpg *.JPG *.gif *.GIF);;Bitmap files (*.bmp *.BMP);;"
    "JPEG files (*.jpg *.JPG);;GIF files (*.gif *.GIF)";
inline constexpr const char* ProjectFileFilter = "Tolvex PRO Project files (*.tvx *.TVX)";
inline constexpr const char* BitmapFileFilter = "Bitmap Files (*.bmp *.BMP)";
inline constexpr const char* GifFileFilter = "GIF Images (*.gif *.GIF)";

} // namespace tvx::gui
