/*
 * Renders one drawing per size by scaling grid units to pixels: 32 pixels on a grid of 16 scale by
 * 2.
 */
#include "app/drawn_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tf {

QIcon DrawnIcon(int grid, std::initializer_list<int> sizes, const Drawing &draw) {
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(double(size) / grid, double(size) / grid);
        draw(painter);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tf
