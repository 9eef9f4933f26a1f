#include "export/height_floor.h"

#include "export/export_documents.h"

#include <algorithm>
#include <functional>

namespace height_floor {

namespace {

// Rows in the longer sample list: single-digit numbers, like the first rows
// of a real list.
constexpr int SAMPLE_ROWS = 9;

// A crossword of one-letter words numbered 1, 2, … in each direction, none
// of them clued: every row of its lists is one line ("1." and "(1)").
ExportSource sample_source(const ExportSource& source, int across, int down) {
  auto grid = std::make_shared<GridState>();
  auto add = [&](Direction direction, int count, int col) {
    for (int i = 0; i < count; ++i) {
      PlacedWord word;
      word.text = QStringLiteral("A");
      word.display_text = word.text;
      word.word_id = grid->next_id();
      word.start_row = 2 * i;
      word.start_col = col;
      word.direction = direction;
      word.number = i + 1;
      grid->add_word(word);
    }
  };
  add(Direction::ACROSS, across, 0);
  add(Direction::DOWN, down, 2);
  ExportSource sample;
  sample.grid = std::move(grid);
  sample.title = source.title;
  sample.theme = source.theme;
  return sample;
}

// The list with one row, plus `extra_rows` rows as low as the sample's
// rows. The row height comes from the difference between one row and
// SAMPLE_ROWS rows, less a pixel for the rounding of the two heights.
double extend(const std::function<double(int rows)>& height_with, int extra_rows) {
  const double one = height_with(1);
  if (extra_rows <= 0) return one;
  const double many = height_with(SAMPLE_ROWS);
  const double row = std::max(0.0, (many - one - 1.0) / (SAMPLE_ROWS - 1));
  return one + extra_rows * row;
}

int count(const ExportSource& source, Direction direction) {
  return static_cast<int>(words_in_direction(source.grid_state(), direction).size());
}

}  // namespace

double clues(const ExportSource& source, const ExportOptions& options, double width, int pt) {
  // The taller column decides the height; both sample columns hold as many
  // rows, so either stands for it.
  const int rows = std::max(count(source, Direction::ACROSS), count(source, Direction::DOWN));
  if (rows == 0) return 0.0;
  return extend(
      [&](int n) { return build_clues_document(sample_source(source, n, n), options, width, pt)->size().height(); },
      rows - 1);
}

double answers(const ExportSource& source, const ExportOptions& options, double width, int pt, bool stacked) {
  const int across = count(source, Direction::ACROSS);
  const int down = count(source, Direction::DOWN);
  if (!stacked) {
    const int rows = std::max(across, down);
    if (rows == 0) return 0.0;
    return extend(
        [&](int n) {
          return build_answer_document_at_size(sample_source(source, n, n), options, width, pt)->size().height();
        },
        rows - 1);
  }
  // Stacked, the two lists add up; a missing list has no rows to stand for.
  if (across == 0 || down == 0) return 0.0;
  return extend(
      [&](int n) {
        return build_answer_document_stacked_at_size(sample_source(source, n, 1), options, width, pt)->size().height();
      },
      across - 1 + down - 1);
}

double single_direction(const ExportSource& source, const ExportOptions& options, double width, int pt,
                        Direction direction) {
  const int rows = count(source, direction);
  if (rows == 0) return 0.0;
  return extend(
      [&](int n) {
        const ExportSource sample =
            direction == Direction::ACROSS ? sample_source(source, n, 0) : sample_source(source, 0, n);
        return build_single_direction_document(sample, options, width, pt, direction)->size().height();
      },
      rows - 1);
}

}  // namespace height_floor
