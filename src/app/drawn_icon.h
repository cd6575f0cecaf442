#pragma once
// Icons drawn by our own code: the picture is drawn on a square grid and
// rendered at each of the given pixel sizes, so it stays sharp on scaled screens.

#include <QIcon>

#include <functional>
#include <initializer_list>

class QPainter;

namespace tf {

using Drawing = std::function<void(QPainter &)>;

QIcon DrawnIcon(int grid, std::initializer_list<int> sizes, const Drawing &draw);

} // namespace tf
