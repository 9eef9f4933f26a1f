#include "grid/large_grid_item.h"

#include "common/text.h"
#include "grid/cell_item.h"
#include "grid/crossword_scene.h"
#include "grid/grid_view.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Below this many pixels from one cell to the next, cells are not told
// apart: each phrase is drawn as one bar.
constexpr qreal BAR_PITCH_PIXELS = 4.0;

}  // namespace

LargeGridItem::LargeGridItem(GridStatePtr grid, const Theme& theme, bool show_numbers)
    : _grid(grid ? std::move(grid) : std::make_shared<const GridState>()),
      _theme(theme),
      _show_numbers(show_numbers),
      _number_font_pt(CellItem::DEFAULT_NUM_FONT_PT),
      _painter_cell(std::make_unique<CellItem>(QString(), 0, 0, theme.cell_bg, theme)) {
  if (!_grid->is_empty()) _bounds = _grid->get_bounds();
  // The area being painted reaches paint() in the style option.
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

LargeGridItem::~LargeGridItem() = default;

QRectF LargeGridItem::cells_rect() const {
  if (_grid->is_empty()) return QRectF();
  return squares_rect(_bounds.min_row, _bounds.min_col, _bounds.max_row, _bounds.max_col);
}

QRectF LargeGridItem::boundingRect() const {
  if (_grid->is_empty()) return QRectF();
  // As for one cell: the shadows reach beyond the squares by a few pixels.
  const qreal reach = (CellItem::SHADOW_BLUR_RADIUS + CellItem::SHADOW_OFFSET + 1) / std::max(_view_scale, 1.0 / 64);
  return cells_rect().adjusted(-reach, -reach, reach, reach);
}

void LargeGridItem::set_show_numbers(bool show) {
  _show_numbers = show;
  update();
}

void LargeGridItem::set_hide_letters(bool hide) {
  _hide_letters = hide;
  update();
}

void LargeGridItem::set_number_font_pt(int pt) {
  _number_font_pt = pt;
  update();
}

void LargeGridItem::set_view_scale(qreal scale) {
  if (scale == _view_scale) return;
  prepareGeometryChange();
  _view_scale = scale;
}

QString LargeGridItem::_colour_of(const Letter& letter) const {
  // The colour of the first phrase placed through the cell.
  if (letter.word_ids.isEmpty()) return _theme.cell_bg;
  const int first = *std::min_element(letter.word_ids.cbegin(), letter.word_ids.cend());
  const PlacedWord* word = _grid->words().find(first);
  return word ? word_colour(_theme, word->color_index) : _theme.cell_bg;
}

int LargeGridItem::_number_at(const Letter& letter) const {
  for (const int id : letter.word_ids) {
    const PlacedWord* word = _grid->words().find(id);
    if (word && word->number > 0 && word->start_row == letter.row && word->start_col == letter.col) return word->number;
  }
  return 0;
}

void LargeGridItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  paint_area(painter, option->exposedRect, CrosswordScene::paint_cache_of(*this, _own_paint_cache));
}

void LargeGridItem::paint_area(QPainter* painter, const QRectF& area, CellPaintCache& cache) {
  _last_cells = 0;
  _last_bars = 0;
  if (_grid->is_empty()) return;
  const QTransform& to_device = painter->worldTransform();
  const qreal pitch_pixels = cell_pitch_on_device(to_device);

  if (!(pitch_pixels >= BAR_PITCH_PIXELS)) {
    painter->save();
    painter->setWorldTransform(QTransform());
    for (const auto& [id, word] : _grid->words()) {
      const QRectF bar = squares_rect(word.start_row, word.start_col, word.end_row(), word.end_col());
      if (!bar.intersects(area)) continue;
      // At least a pixel thick, so that a phrase far longer than the view is
      // wide still shows as a line.
      QRectF on_device = to_device.mapRect(bar);
      if (on_device.height() < 1) on_device.adjust(0, -(1 - on_device.height()) / 2, 0, (1 - on_device.height()) / 2);
      if (on_device.width() < 1) on_device.adjust(-(1 - on_device.width()) / 2, 0, (1 - on_device.width()) / 2, 0);
      painter->fillRect(on_device, QColor(word_colour(_theme, word.color_index)));
      ++_last_bars;
    }
    painter->restore();
    return;
  }

  // Cells whose shadow reaches into the area are painted too.
  const qreal reach = (CellItem::SHADOW_BLUR_RADIUS + CellItem::SHADOW_OFFSET + 1) / (pitch_pixels / CELL_PITCH);
  const auto [first_row, last_row] =
      squares_meeting(area.top(), area.bottom(), reach, _bounds.min_row, _bounds.max_row);
  const auto [first_col, last_col] =
      squares_meeting(area.left(), area.right(), reach, _bounds.min_col, _bounds.max_col);
  CellItem& cell = *_painter_cell;
  cell.set_hide_letter(_hide_letters);
  cell.set_num_font_pt(_number_font_pt);
  for (long long row = first_row; row <= last_row; ++row) {
    for (long long col = first_col; col <= last_col; ++col) {
      const Letter* letter = _grid->cells().find(CellPos{static_cast<int>(row), static_cast<int>(col)});
      if (!letter) continue;
      cell.set_character(text::from_u32(letter->ch));
      cell.update_theme(_theme, _colour_of(*letter));
      cell.set_number(_number_at(*letter), _show_numbers);
      painter->save();
      painter->translate(CrosswordView::_grid_to_scene(letter->row, letter->col));
      cell.paint_with(painter, cache);
      painter->restore();
      ++_last_cells;
    }
  }
}
