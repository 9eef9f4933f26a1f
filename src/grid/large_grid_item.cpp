#include "grid/large_grid_item.h"

#include "common/text.h"
#include "grid/cell_item.h"
#include "grid/cell_scene.h"
#include "grid/painted_region.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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
  setAcceptHoverEvents(true);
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

bool LargeGridItem::_is_lit(const Letter& letter) const {
  // As for letter cells: the cell under the pointer, and every cell that
  // shares a word with it.
  if (!_hovered) return false;
  return (letter.row == _hovered->row && letter.col == _hovered->col) || letter.word_ids.intersects(_lit_words);
}

std::optional<CellPos> LargeGridItem::cell_at(const QPointF& pos) const {
  if (_grid->is_empty()) return std::nullopt;
  const qreal row = std::floor(pos.y() / CELL_PITCH);
  const qreal col = std::floor(pos.x() / CELL_PITCH);
  // Also false for a point that is no number.
  if (!(row >= _bounds.min_row && row <= _bounds.max_row && col >= _bounds.min_col && col <= _bounds.max_col))
    return std::nullopt;
  if (pos.x() - col * CELL_PITCH >= CELL_SIZE || pos.y() - row * CELL_PITCH >= CELL_SIZE) return std::nullopt;
  const CellPos key{static_cast<int>(row), static_cast<int>(col)};
  if (!_grid->cells().find(key)) return std::nullopt;
  return key;
}

void LargeGridItem::_hover(const std::optional<CellPos>& cell) {
  if (cell == _hovered) return;
  QSet<int> words;
  if (cell) words = _grid->cells().find(*cell)->word_ids;
  const auto lit_cells = [this](const std::optional<CellPos>& at, const QSet<int>& ids) {
    std::unordered_set<CellPos, CellPosHash> lit;
    if (!at) return lit;
    lit.insert(*at);
    for (const int id : ids)
      if (const PlacedWord* word = _grid->words().find(id))
        for (const CellPos& pos : word->cells()) lit.insert(pos);
    return lit;
  };
  const auto before = lit_cells(_hovered, _lit_words);
  const auto after = lit_cells(cell, words);
  _hovered = cell;
  _lit_words = std::move(words);
  // Only the squares that change; what else shows there (a neighbour's
  // shadow, the background) is painted again with them. Asked of the scene
  // square by square, so that the views repaint just those: an item's own
  // updates are merged into the one rectangle around them, which for words
  // far apart is most of the screen.
  QGraphicsScene* on_scene = scene();
  const auto repaint_unless_in = [&](const std::unordered_set<CellPos, CellPosHash>& cells,
                                     const std::unordered_set<CellPos, CellPosHash>& unchanged) {
    for (const CellPos& pos : cells) {
      if (unchanged.contains(pos)) continue;
      const QRectF square = squares_rect(pos.row, pos.col, pos.row, pos.col);
      if (on_scene)
        on_scene->update(mapRectToScene(square));
      else
        update(square);
    }
  };
  repaint_unless_in(before, after);
  repaint_unless_in(after, before);
}

void LargeGridItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  _hover(cell_at(event->pos()));
  QGraphicsItem::hoverEnterEvent(event);
}

void LargeGridItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  _hover(cell_at(event->pos()));
  QGraphicsItem::hoverMoveEvent(event);
}

void LargeGridItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  _hover(std::nullopt);
  QGraphicsItem::hoverLeaveEvent(event);
}

void LargeGridItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  paint_area(painter, option->exposedRect, CellScene::paint_cache_of(*this, _own_paint_cache),
             PaintedRegion::of(widget));
}

void LargeGridItem::paint_area(QPainter* painter, const QRectF& area, CellPaintCache& cache, const QRegion& parts) {
  _last_cells = 0;
  _last_bars = 0;
  if (_grid->is_empty()) return;
  const QTransform to_device = painter->worldTransform();
  if (!(cell_pitch_on_device(to_device) >= BAR_PITCH_PIXELS)) {
    _paint_bars(painter, area, parts);
    return;
  }
  qint64 cells = 0;
  paint_in_parts(painter, area, parts, [&](const QRectF& part_area) {
    _paint_cells(painter, part_area, cache);
    cells += _last_cells;
  });
  _last_cells = cells;
}

void LargeGridItem::_paint_bars(QPainter* painter, const QRectF& area, const QRegion& parts) {
  if (_bars.empty()) {
    _bars.reserve(_grid->words().size());
    for (const auto& [id, word] : _grid->words())
      _bars.push_back(
          Bar{id, word.color_index, squares_rect(word.start_row, word.start_col, word.end_row(), word.end_col())});
  }
  const QTransform to_device = painter->worldTransform();
  const QColor border(_theme.cell_border);
  // Each colour made once per paint rather than once per phrase.
  std::unordered_map<long long, QColor> colours;
  const auto colour_of = [&](const Bar& bar, bool lit) {
    const long long key = 2LL * bar.color_index + (lit ? 1 : 0);
    auto found = colours.find(key);
    if (found == colours.end())
      found = colours.emplace(key, cell_colours(QColor(word_colour(_theme, bar.color_index)), border, lit).fill).first;
    return found->second;
  };
  const auto draw_bar = [&](const Bar& bar, bool lit) {
    if (!bar.rect.intersects(area)) return;
    // At least a pixel thick, so that a phrase far longer than the view is
    // wide still shows as a line.
    QRectF on_device = to_device.mapRect(bar.rect);
    if (on_device.height() < 1) on_device.adjust(0, -(1 - on_device.height()) / 2, 0, (1 - on_device.height()) / 2);
    if (on_device.width() < 1) on_device.adjust(-(1 - on_device.width()) / 2, 0, (1 - on_device.width()) / 2, 0);
    const QColor colour = colour_of(bar, lit);
    if (parts.isEmpty()) {
      painter->fillRect(on_device, colour);
    } else {
      // Only within the parts being painted, whole pixels that do not
      // overlap: the same pixels as the whole bar there.
      for (const QRect& part : parts)
        if (const QRectF within = on_device & QRectF(part); !within.isEmpty()) painter->fillRect(within, colour);
    }
    ++_last_bars;
  };
  painter->save();
  painter->setWorldTransform(QTransform());
  // The lit words over the phrases that cross them, whole.
  std::vector<const Bar*> lit;
  for (const Bar& bar : _bars) {
    if (_lit_words.contains(bar.word_id))
      lit.push_back(&bar);
    else
      draw_bar(bar, false);
  }
  for (const Bar* bar : lit) draw_bar(*bar, true);
  painter->restore();
}

void LargeGridItem::_paint_cells(QPainter* painter, const QRectF& area, CellPaintCache& cache) {
  _last_cells = 0;
  const qreal pitch_pixels = cell_pitch_on_device(painter->worldTransform());
  // Cells whose shadow reaches into the area are painted too.
  const qreal reach = (CellItem::SHADOW_BLUR_RADIUS + CellItem::SHADOW_OFFSET + 1) / (pitch_pixels / CELL_PITCH);
  const auto [first_row, last_row] =
      squares_meeting(area.top(), area.bottom(), reach, _bounds.min_row, _bounds.max_row);
  const auto [first_col, last_col] =
      squares_meeting(area.left(), area.right(), reach, _bounds.min_col, _bounds.max_col);
  CellItem& cell = *_painter_cell;
  // So that the cell knows how far its shadow reaches on this device: a
  // cell is skipped when that reach misses the painter's clip.
  cell.set_view_scale(pitch_pixels / CELL_PITCH);
  cell.set_hide_letter(_hide_letters);
  cell.set_num_font_pt(_number_font_pt);
  for (long long row = first_row; row <= last_row; ++row) {
    for (long long col = first_col; col <= last_col; ++col) {
      const Letter* letter = _grid->cells().find(CellPos{static_cast<int>(row), static_cast<int>(col)});
      if (!letter) continue;
      cell.set_character(text::from_u32(letter->ch));
      cell.update_theme(_theme, _colour_of(*letter));
      cell.set_number(_number_at(*letter), _show_numbers);
      cell.set_hovered(_is_lit(*letter));
      painter->save();
      painter->translate(cell_origin(letter->row, letter->col));
      cell.paint_with(painter, cache);
      painter->restore();
      ++_last_cells;
    }
  }
}
