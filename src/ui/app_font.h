#pragma once
// The application's typeface: Quicksand, registered at start from the fonts
// shipped beside the program, and used by every widget and by the clue list.

#include <QFont>
#include <QLatin1String>

// The family name of the application's typeface.
inline constexpr QLatin1String APP_FONT_FAMILY("Quicksand");

// The application's typeface at the given point size and weight.
QFont ui_font(int point_size, QFont::Weight weight = QFont::Normal);

// The application's typeface at a size in pixels (scene units on the grid):
// for drawing and layouts whose proportions must not follow the screen's DPI.
QFont ui_pixel_font(int pixel_size, QFont::Weight weight = QFont::Normal);
