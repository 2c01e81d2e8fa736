#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tvx::gui {

// The desktop theme's icon of that name, or our own when the theme has none: a small coloured tile
// with a glyph on it, drawn at 16, 22, 24 and 32 pixels.
QIcon ThemeIcon(const QString& themeName, const QString& glyph, const QColor& colour);

} // namespace tvx::gui
