/*
 * Each call builds a new QFont; setPixelSize replaces any point size, so one font never carries
 * both.
 */
#include "ui/app_font.h"

QFont ui_font(int point_size, QFont::Weight weight) {
  QFont font(APP_FONT_FAMILY, point_size);
  font.setWeight(weight);
  return font;
}

QFont ui_pixel_font(int pixel_size, QFont::Weight weight) {
  QFont font(APP_FONT_FAMILY);
  font.setPixelSize(pixel_size);
  font.setWeight(weight);
  return font;
}
