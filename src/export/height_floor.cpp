#include "export/height_floor.h"

#include "export/export_documents.h"

#include <QAbstractTextDocumentLayout>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace height_floor {

namespace {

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

// The first table of `frame` and its frames within that has two rows or
// more: the sample's list of entries.
const QTextTable* entry_table(const QTextFrame* frame) {
  for (const QTextFrame* child : frame->childFrames()) {
    if (const auto* table = qobject_cast<const QTextTable*>(child); table && table->rows() >= 2) return table;
    if (const QTextTable* inner = entry_table(child)) return inner;
  }
  return nullptr;
}

// The list with `rows` rows as low as the sample's. The sample holds two
// rows in its list; its height less one row, plus the given rows at the
// distance between the two sample rows, less a pixel for the rounding of the
// laid-out height. 0 when the sample has no list to measure.
double extend(const DocPtr& sample, int rows) {
  const QTextTable* table = entry_table(sample->rootFrame());
  if (!table) return 0.0;
  const QAbstractTextDocumentLayout* layout = sample->documentLayout();
  const double first = layout->blockBoundingRect(table->cellAt(0, 0).firstCursorPosition().block()).top();
  const double second = layout->blockBoundingRect(table->cellAt(1, 0).firstCursorPosition().block()).top();
  const double row = second - first;
  if (row <= 0) return 0.0;
  return std::max(0.0, sample->size().height() + (rows - 2) * row - 1.0);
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
  return extend(build_clues_document(sample_source(source, 2, 2), options, width, pt), rows);
}

double answers(const ExportSource& source, const ExportOptions& options, double width, int pt, bool stacked) {
  const int across = count(source, Direction::ACROSS);
  const int down = count(source, Direction::DOWN);
  if (!stacked) {
    const int rows = std::max(across, down);
    if (rows == 0) return 0.0;
    return extend(build_answer_document_at_size(sample_source(source, 2, 2), options, width, pt), rows);
  }
  // Stacked, the two lists add up (the sample's Down list has one row); a
  // missing list has no rows to stand for.
  if (across == 0 || down == 0) return 0.0;
  return extend(build_answer_document_stacked_at_size(sample_source(source, 2, 1), options, width, pt),
                across + down - 1);
}

double single_direction(const ExportSource& source, const ExportOptions& options, double width, int pt,
                        Direction direction) {
  const int rows = count(source, direction);
  if (rows == 0) return 0.0;
  const ExportSource sample =
      direction == Direction::ACROSS ? sample_source(source, 2, 0) : sample_source(source, 0, 2);
  return extend(build_single_direction_document(sample, options, width, pt, direction), rows);
}

}  // namespace height_floor
