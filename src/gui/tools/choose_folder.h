#pragma once

#include <QString>

class QWidget;

namespace tvx::gui {

// The folder browser of the tools, titled "Select A Folder:": the chosen folder, or defaultFolder when
// the person cancels.
QString ChooseFolder(QWidget* owner, const QString& defaultFolder);

} // namespace tvx::gui
