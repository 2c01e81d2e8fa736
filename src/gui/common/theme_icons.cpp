#include "gui/common/theme_icons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace tvx::gui {

namespace {

QPixmap glyphTile(int size, const QString& glyph, const QColor& colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawRoundedRect(tile, size / 5.0, size / 5.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(glyph.size() > 1 ? size * 5 / 12 : size * 3 / 4);
    painter.setFont(font);
    painter.setPen(colour.lightnessF() > 0.6 ? QColor(40, 40, 40) : QColor(255, 255, 255));
    painter.drawText(tile, Qt::AlignCenter, glyph);
    return pixmap;
}

} // namespace

QIcon ThemeIcon(const QString& themeName, const QString& glyph, const QColor& colour)
{
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    QIcon icon;
    for (const int size : {16, 22, 24, 32})
        icon.addPixmap(glyphTile(size, glyph, colour));
    return icon;
}

} // namespace tvx::gui
