#include "export/height_floor.h"

#include "export/export_documents.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <optional>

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

// Whether a list cell showing `text` (and perhaps a letter count after it)
// is one line of the export typeface tall at least. A Latin letter is set in
// the typeface, or in a fallback that only makes its line taller; so is text
// of digits, punctuation and blanks alone. Those take the script of the
// letters around them, though, and a run of another script may be set
// wholly in a face of its own, lower than the typeface.
bool set_in_typeface(const QString& text) {
  bool letters = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    switch (QChar::script(c)) {
      case QChar::Script_Latin:
        return true;
      case QChar::Script_Common:
      case QChar::Script_Inherited:
        break;
      default:
        letters = true;
    }
  }
  return !letters;
}

// The rows of the sample's list, laid out by the builders of the pages.
struct SampleRows {
  double base = 0;              // the sample's height less its rows
  double full = 0;              // a row one line of the typeface tall
  bool number_decides = false;  // whether a row is as tall as its number alone
};

// The first line of a list cell and the format of its block.
struct CellLine {
  QTextLine line;
  QTextBlockFormat format;
};

CellLine first_line(const QTextTableCell& cell) {
  const QTextBlock block = cell.firstCursorPosition().block();
  return {block.layout()->lineCount() > 0 ? block.layout()->lineAt(0) : QTextLine(), block.blockFormat()};
}

// Whether the number's line (bold) is as tall as the text's (regular) in
// every measure, in cells of the same line height: then the number alone
// makes a row as tall as the sample's, whatever the text beside it.
bool number_decides(const CellLine& number, const CellLine& text) {
  if (!number.line.isValid() || !text.line.isValid()) return false;
  if (number.format.lineHeightType() != text.format.lineHeightType() ||
      number.format.lineHeight() != text.format.lineHeight())
    return false;
  return number.line.ascent() >= text.line.ascent() && number.line.descent() >= text.line.descent() &&
         number.line.ascent() + number.line.leading() >= text.line.ascent() + text.line.leading() &&
         number.line.height() >= text.line.height();
}

// The rows of `sample`, whose list has `rows` rows all told; nothing when
// it has no list to measure. The distance between the list's first two
// rows is a row.
std::optional<SampleRows> measure(const DocPtr& sample, int rows) {
  const QTextTable* table = entry_table(sample->rootFrame());
  if (!table || table->columns() < 2) return std::nullopt;
  const QAbstractTextDocumentLayout* layout = sample->documentLayout();
  auto top = [&](int row) {
    return layout->blockBoundingRect(table->cellAt(row, 0).firstCursorPosition().block()).top();
  };
  SampleRows sample_rows;
  sample_rows.full = top(1) - top(0);
  if (sample_rows.full <= 0) return std::nullopt;
  sample_rows.base = sample->size().height() - rows * sample_rows.full;
  sample_rows.number_decides = number_decides(first_line(table->cellAt(0, 0)), first_line(table->cellAt(0, 1)));
  return sample_rows;
}

// The rows of `words` as tall as the sample's: each row whose text
// (`text_of`) is set in the typeface, or whose number decides its height.
// The others may be lower by an amount that no sample row tells, and count
// for nothing.
double rows_height(const SampleRows& sample, const std::vector<const PlacedWord*>& words,
                   const std::function<QString(const PlacedWord&)>& text_of) {
  if (sample.number_decides) return static_cast<double>(words.size()) * sample.full;
  double height = 0;
  for (const PlacedWord* word : words) {
    if (set_in_typeface(text_of(*word))) height += sample.full;
  }
  return height;
}

// The floor from the sample's height without its rows and the real rows'
// height, less a pixel for the rounding of the laid-out height.
double floor_of(const SampleRows& sample, double rows) { return std::max(0.0, sample.base + rows - 1.0); }

std::vector<const PlacedWord*> words(const ExportSource& source, Direction direction) {
  return words_in_direction(source.grid_state(), direction);
}

// The row texts of each list, as their builders show them.
std::function<QString(const PlacedWord&)> clue_by_key(const ExportSource& source) {
  return [&source](const PlacedWord& word) {
    const QString* clue = source.clues.find(word.clue_key());
    return clue ? *clue : QString();
  };
}

std::function<QString(const PlacedWord&)> clue_by_display_text(const ExportSource& source) {
  return [&source](const PlacedWord& word) {
    const QString* clue = source.clues.find(word.display_text);
    return clue ? *clue : QString();
  };
}

QString answer_of(const PlacedWord& word) { return word.display_text; }

}  // namespace

double clues(const ExportSource& source, const ExportOptions& options, double width, int pt) {
  const auto across = words(source, Direction::ACROSS);
  const auto down = words(source, Direction::DOWN);
  if (across.empty() && down.empty()) return 0.0;
  // The taller column decides the height; both sample columns hold as many
  // rows, so either stands for it.
  const auto sample = measure(build_clues_document(sample_source(source, 2, 2), options, width, pt), 2);
  if (!sample) return 0.0;
  const auto text_of = clue_by_key(source);
  return floor_of(*sample, std::max(rows_height(*sample, across, text_of), rows_height(*sample, down, text_of)));
}

double answers(const ExportSource& source, const ExportOptions& options, double width, int pt, bool stacked) {
  const auto across = words(source, Direction::ACROSS);
  const auto down = words(source, Direction::DOWN);
  if (!stacked) {
    if (across.empty() && down.empty()) return 0.0;
    const auto sample = measure(build_answer_document_at_size(sample_source(source, 2, 2), options, width, pt), 2);
    if (!sample) return 0.0;
    return floor_of(*sample, std::max(rows_height(*sample, across, answer_of), rows_height(*sample, down, answer_of)));
  }
  // Stacked, the two lists add up (the sample's Down list has one row); a
  // missing list has no rows to stand for.
  if (across.empty() || down.empty()) return 0.0;
  const auto sample =
      measure(build_answer_document_stacked_at_size(sample_source(source, 2, 1), options, width, pt), 3);
  if (!sample) return 0.0;
  return floor_of(*sample, rows_height(*sample, across, answer_of) + rows_height(*sample, down, answer_of));
}

double single_direction(const ExportSource& source, const ExportOptions& options, double width, int pt,
                        Direction direction) {
  const auto list = words(source, direction);
  if (list.empty()) return 0.0;
  const ExportSource sample_list =
      direction == Direction::ACROSS ? sample_source(source, 2, 0) : sample_source(source, 0, 2);
  const auto sample = measure(build_single_direction_document(sample_list, options, width, pt, direction), 2);
  if (!sample) return 0.0;
  return floor_of(*sample, rows_height(*sample, list, clue_by_display_text(source)));
}

}  // namespace height_floor
