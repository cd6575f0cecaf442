/*
 * Chooses icons from the desktop theme by name and paints two more with QPainter paths. The
 * painted ones hand DrawnIcon a callback that works on a 24 x 24 grid and layers its shapes from
 * back to front.
 */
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
        // Four points make one tooth with its gap: i % 4 of 0 and 1 lie on radius 11, 2 and 3 on
        // 8.2. The half step of pi/32 puts points 31 and 0 at equal angles on either side of the
        // horizontal axis, so a gap's end and a tooth's start meet there.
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
        // Subtracting the hole leaves the middle unpainted, so whatever lies behind the icon shows
        // through.
        p.drawPath(gear.subtracted(hole));
    });
}

QIcon NewTaskIcon() {
    return DrawnIcon(24, {24, 48}, [](QPainter &p) {
        // A sheet with its top right corner folded over.
        QPainterPath sheet;
        sheet.moveTo(4.5, 2.5);
        sheet.lineTo(14.5, 2.5);
        sheet.lineTo(19.5, 7.5);
        sheet.lineTo(19.5, 21.5);
        sheet.lineTo(4.5, 21.5);
        sheet.closeSubpath();
        p.setPen(QPen(QColor(0x4a, 0x4f, 0x57), 1));
        p.setBrush(Qt::white);
        p.drawPath(sheet);
        QPainterPath fold;
        fold.moveTo(14.5, 2.5);
        fold.lineTo(14.5, 7.5);
        fold.lineTo(19.5, 7.5);
        p.setBrush(QColor(0xd5, 0xd9, 0xde));
        // The path stays open: the fill closes it by itself, and the slanted edge already has its
        // line from the sheet.
        p.drawPath(fold);
        // The plus, on a green disc over the sheet's lower right.
        p.setPen(QPen(QColor(0x1e, 0x6b, 0x26), 1));
        p.setBrush(QColor(0x3c, 0xa3, 0x45));
        p.drawEllipse(QPointF(17, 17), 6, 6);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(17, 13.5), QPointF(17, 20.5));
        p.drawLine(QPointF(13.5, 17), QPointF(20.5, 17));
    });
}

} // namespace tf
