#pragma once
// Pictures of the toolbar buttons: the desktop theme's icons where the theme
// has them, else the style's own or one drawn here.

#include <QIcon>

#include <initializer_list>

namespace tf {

// The theme's icon of the first name it knows; fallback otherwise.
QIcon ThemeIcon(std::initializer_list<const char *> names, const QIcon &fallback);

// A grey gear, for the settings command where the style has no such picture.
QIcon GearIcon();

// A sheet with a green plus, for New: the style's plain sheet is so pale
// that the button looks disabled.
QIcon NewTaskIcon();

} // namespace tf
