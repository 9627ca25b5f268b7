/*
 * Takes the Close button's icon from the theme, or paints a cross for two modes at three scales.
 */
#include "SMP_QtIcon.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

QIcon TSMP_QtIcon::CloseIcon(const QPalette& colours) {
    const QString name = QStringLiteral("window-close");
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // A cross drawn in the button's text colour, for each scale of a screen.
    QIcon icon;
    for (const auto& [mode, group] :
         {std::pair{QIcon::Normal, QPalette::Active}, {QIcon::Disabled, QPalette::Disabled}}) {
        for (const int scale : {1, 2, 3}) {
            QPixmap cross(16 * scale, 16 * scale);
            // From here the painter works in logical units: at scale 3 the 48-pixel pixmap still
            // measures 16, so the same coordinates serve each scale.
            cross.setDevicePixelRatio(scale);
            cross.fill(Qt::transparent);
            QPainter painter(&cross);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(
                QPen(colours.color(group, QPalette::ButtonText), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            // Painting must end before the icon takes the pixmap.
            painter.end();
            icon.addPixmap(cross, mode);
        }
    }
    return icon;
}
