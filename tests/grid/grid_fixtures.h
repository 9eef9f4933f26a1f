#pragma once
// Colour helpers for the grid view tests, beside the shared grid builders.

#include "support/grid_builders.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdlib>

namespace fixtures {

inline bool near_color(QColor a, QColor b, int tolerance = 2) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QString describe(QColor c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace fixtures
