#pragma once
// The option values of one export: what the export dialog's controls hold at
// the moment the pages are laid out, painted or written.

#include "grid/grid_geometry.h"

#include <QString>

// The page's orientation: A4 upright or on its side.
enum class Orientation { PORTRAIT, LANDSCAPE };

// Lengths are page pixels of the A4 page at 300 dots per inch (2480 x 3508 in
// portrait, swapped in landscape); sizes are whole points; spacings are
// multipliers of the normal line height.
struct ExportOptions {
  int margin_h = 150;                                 // left and right page margin, 50 to 500
  int margin_v = 150;                                 // top and bottom page margin, 50 to 500
  double grid_pct = 0.70;                             // grid share of the portrait content height, 0.30 to 0.90
  int title_pt = 60;                                  // title heading size, 20 to 120
  QString title_align = QStringLiteral("center");     // "left", "center" or "right"
  bool show_title_rule = false;                       // title underlined
  int clue_font_pt = 11;                              // clue size, 7 to 60
  double clue_line_spacing = 1.20;                    // line height of the clue rows, 0.80 to 2.00
  int answer_font_pt = 18;                            // answer size of the portrait answer page, 7 to 60
  QString export_font = QStringLiteral("Quicksand");  // one of export_font_families()
  int num_font_pt = DEFAULT_NUM_FONT_PT;              // crossword numbers in the grid, 6 to 24
  int anchor_title = 0;                               // vertical offsets, -300 to 300; positive moves down
  int anchor_grid = 0;
  int anchor_clues = 0;
  int anchor_answers = 0;
  double answer_line_spacing = 1.10;  // line height of the answer rows, 0.80 to 2.00

  bool operator==(const ExportOptions&) const = default;
};
