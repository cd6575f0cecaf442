/*
 * Draws the program's small pictures in code and hands them out by index. The constructor renders
 * the drawing functions into icons 0 to 6, and add() appends further ones from 7 on. Each drawing
 * function gets a painter already scaled to the grid and sets its own pens and brushes, so none
 * depends on another.
 */
#include "app/image_list.h"

#include "app/drawn_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tf {
namespace {

// The built-in pictures are drawn on a 16 x 16 grid.
QIcon Render(const Drawing &draw) {
    return DrawnIcon(16, {16, 32}, draw);
}

const QColor kGreen(0x2e, 0x9e, 0x3c);
const QColor kGreenEdge(0x1d, 0x6b, 0x27);

void PlayTriangle(QPainter &p) {
    QPainterPath path;
    path.moveTo(4, 2);
    path.lineTo(14, 8);
    path.lineTo(4, 14);
    path.closeSubpath();
    p.setPen(QPen(kGreenEdge, 1));
    p.setBrush(kGreen);
    p.drawPath(path);
}

void PauseBars(QPainter &p) {
    p.setPen(QPen(kGreenEdge, 1));
    p.setBrush(kGreen);
    p.drawRoundedRect(QRectF(3.5, 2.5, 3.5, 11), 1, 1);
    p.drawRoundedRect(QRectF(9, 2.5, 3.5, 11), 1, 1);
}

void InformationBalloon(QPainter &p) {
    QPainterPath balloon;
    // A pen one unit wide is centred on the outline, so starting at 0.5 with a width of 15 keeps
    // the stroke between 0 and 16.
    balloon.addRoundedRect(QRectF(0.5, 0.5, 15, 11.5), 3, 3);
    QPainterPath tail;
    tail.moveTo(3.5, 11);
    tail.lineTo(3, 15.5);
    tail.lineTo(8, 11);
    tail.closeSubpath();
    p.setPen(QPen(QColor(0x2a, 0x5d, 0xb0), 1));
    p.setBrush(QColor(0xe8, 0xf1, 0xfd));
    // Uniting the overlapping shapes avoids an outline across the place where the tail joins the
    // balloon.
    p.drawPath(balloon.united(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x5d, 0xb0));
    p.drawEllipse(QRectF(7, 2.3, 2, 2));
    p.drawRect(QRectF(7.1, 5.2, 1.8, 5));
}

void ErrorCross(QPainter &p) {
    p.setPen(QPen(QColor(0x9e, 0x1b, 0x1b), 1));
    p.setBrush(QColor(0xd9, 0x30, 0x25));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
}

void NewMark(QPainter &p) {
    // A blue eight-pointed badge with a white star in it.
    QPainterPath badge;
    for (int i = 0; i < 16; ++i) {
        // Outer and inner corners alternate every 22.5 degrees, so 16 corners give eight points.
        const double radius = (i % 2 == 0) ? 7.8 : 6.0;
        const double angle = i * 3.14159265358979 / 8;
        const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        if (i == 0)
            badge.moveTo(point);
        else
            badge.lineTo(point);
    }
    badge.closeSubpath();
    p.setPen(QPen(QColor(0x1c, 0x4f, 0xa8), 0.8));
    p.setBrush(QColor(0x2f, 0x74, 0xe0));
    p.drawPath(badge);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? 4.2 : 1.8;
        // Starting at -90 degrees puts the first point at the top, since y grows downwards: (8,
        // 8.3 - 4.2) is (8, 4.1). Each step is 36 degrees.
        const double angle = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
        const QPointF point(8 + radius * std::cos(angle), 8.3 + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(star);
}

void SmilingFace(QPainter &p) {
    p.setPen(QPen(QColor(0xb0, 0x80, 0x00), 1));
    p.setBrush(QColor(0xff, 0xd2, 0x2e));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x33, 0x00));
    p.drawEllipse(QRectF(4.6, 4.4, 2, 2.6));
    p.drawEllipse(QRectF(9.4, 4.4, 2, 2.6));
    p.setPen(QPen(QColor(0x4a, 0x33, 0x00), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 200 to 340 degrees through 270, the bottom, which makes the smile.
    p.drawArc(QRectF(4, 5, 8, 6.5), 200 * 16, 140 * 16);
}

void Folder(QPainter &p) {
    QPainterPath back;
    back.moveTo(1, 3);
    back.lineTo(6, 3);
    back.lineTo(7.5, 4.5);
    back.lineTo(15, 4.5);
    back.lineTo(15, 13.5);
    back.lineTo(1, 13.5);
    back.closeSubpath();
    p.setPen(QPen(QColor(0xb2, 0x84, 0x12), 1));
    p.setBrush(QColor(0xe8, 0xb4, 0x2c));
    p.drawPath(back);
    p.setBrush(QColor(0xfc, 0xd3, 0x5c));
    // The lighter front covers the back from 6.5 down, leaving the tab and a darker strip visible
    // above it.
    p.drawRect(QRectF(1, 6.5, 14, 7));
}

} // namespace

ImageList::ImageList() {
    // The order here fixes the index of each picture, so inserting or moving one changes what
    // callers get from icon().
    images_ = {Render(PlayTriangle), Render(PauseBars), Render(InformationBalloon),
               Render(ErrorCross),   Render(NewMark),   Render(SmilingFace),
               Render(Folder)};
}

QIcon ImageList::icon(int index) const {
    // An index outside the list, such as -1, gives an empty icon.
    return index >= 0 && index < images_.size() ? images_[index] : QIcon();
}

int ImageList::add(const QIcon &icon) {
    images_.push_back(icon);
    return count() - 1;
}

} // namespace tf
