#pragma once
// How the word list's rows look: the frame of a row and its clue field,
// drawn by the style of a few hidden pattern widgets that carry the rules.
// A long list has thousands of rows; a row or field under a style sheet of
// its own, or of a widget above it, would keep the sheet's rules and drawing
// caches to itself (several kilobytes each), where the patterns keep them
// once for all the rows of a theme.

#include "ui/theme.h"

#include <QProxyStyle>

class QLineEdit;
class QPainter;
class QWidget;

class RowLook : public QProxyStyle {
  Q_OBJECT

 public:
  // The look of rows in `theme`, made on first use and kept while the
  // application runs.
  static RowLook* of(const Theme& theme);
  ~RowLook() override;

  // The rules the patterns carry, in `theme`: a row's frame, and its clue
  // field unfocused and focused, for placed and not placed rows.
  static QString style_rules(const Theme& theme);

  // Draws a row's frame (background, border and rounded corners) over `rect`.
  void draw_row_frame(QPainter& painter, const QRect& rect, bool placed) const;
  // The width of a row's border, kept clear of its contents.
  int row_frame_width() const;

  // Gives `field` this look: its frame, padding and colours, as a clue field
  // of a placed or not placed row; again after the field gains or loses the
  // focus, whose colours may differ.
  void style_field(QLineEdit* field, bool placed);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

 private:
  explicit RowLook(const Theme& theme);

  // The pattern clue field for `field`'s state (placed, focused).
  QLineEdit* _pattern_for(const QWidget* field) const;
  QLineEdit* _pattern(bool placed, bool focused) const;

  QWidget* _patterns = nullptr;  // hidden, never shown; holds the rules
  class RowPattern;
  RowPattern* _row_placed = nullptr;
  RowPattern* _row_unplaced = nullptr;
  QLineEdit* _fields[2][2] = {};  // [placed][focused]
};
