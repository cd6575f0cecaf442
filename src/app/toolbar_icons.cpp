#include "app/toolbar_icons.h"

#include "app/drawn_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tf {

QIcon ThemeIcon(std::initializer_list<const char *> names, const QIcon &fallback) {
    for (const char *name : names)
        if (QIcon::hasThemeIcon(QString::fromLatin1(name)))
            return QIcon::fromTheme(QString::fromLatin1(name));
    return fallback;
}

QIcon GearIcon() {
    return DrawnIcon(24, {24, 48}, [](QPainter &p) {
        // Eight teeth around a ring, drawn on a 24 x 24 grid.
        QPainterPath gear;
        constexpr double kPi = 3.14159265358979;
        for (int i = 0; i < 32; ++i) {
            const double angle = i * kPi / 16 + kPi / 32;
            const double radius = (i % 4 == 0 || i % 4 == 1) ? 11.0 : 8.2;
            const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
            if (i == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 12), 3.6, 3.6);
        p.setPen(QPen(QColor(0x4a, 0x4f, 0x57), 1));
        p.setBrush(QColor(0x8a, 0x92, 0x9c));
        p.drawPath(gear.subtracted(hole));
    });
}

} // namespace tf
