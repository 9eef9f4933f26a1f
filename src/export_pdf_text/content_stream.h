#pragma once
// The pages' content streams as Qt's PDF writer makes them, read and
// rewritten line by line: the text objects and the glyphs each shows, where
// two text objects drawn in the same state may be made one, and lines that
// show other codes for their glyphs. Bytes alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

// A text object of a page's content (BT ... ET, the writer's one run of
// glyphs): the resource name of its font, the glyphs it shows and the
// lines that show them (from the start of the first to the end of the
// last); not plain when it holds anything else that shows text.
struct TextObject {
  QByteArrayView font;  // within the content
  QList<quint32> cids;
  qsizetype begin = -1;
  qsizetype end = -1;
  // For each glyph, where the line that shows it begins and ends.
  std::vector<std::pair<qsizetype, qsizetype>> lines;
  bool plain = true;
  int unread = 0;             // the open marked content whose glyphs read back as nothing
  bool after_unread = false;  // whether such content has come
  // Whether it only sets its font and places and shows glyphs (Tf, Tm, Td,
  // Tj), so that its lines may go into another text object.
  bool only_glyphs = true;
  // Where its "BT" line ends (past its line break) and its "ET" line
  // begins; where the "q" line that opened the state it is drawn in begins
  // (-1 for none).
  qsizetype after_bt = -1;
  qsizetype et = -1;
  qsizetype state = -1;
};

// Reads the text objects of a page's content one after another, so that
// only those being worked on are held, however long the page.
class TextObjectReader {
 public:
  explicit TextObjectReader(const QByteArray& content) : _content(content) {}
  // The next text object; none past the last.
  std::optional<TextObject> next();

 private:
  // Goes on to the next line that opens a text object ("BT"), or to the
  // end, the state as the lines before it leave it.
  void _skip_to_object();
  // Where the line that holds `at` begins (at _at at the earliest).
  qsizetype _line_begin(qsizetype at) const;
  // Where the line that holds `at` ends (its line break, or the end).
  qsizetype _line_end(qsizetype at) const;
  // The state as the lines from _at to `end` leave it.
  void _read_state_before(qsizetype end);

  const QByteArray& _content;
  qsizetype _at = 0;
  qsizetype _state = -1;  // where the last "q" line outside text objects begins
  std::vector<QByteArrayView> _tokens;
};

// Whether text object `next` of `content` may go into text object `first`,
// which draws in the same state just before it: between them the content
// only ends `first` and the state it was drawn in, and opens that very
// state again for `next`. Both draw glyphs alone.
bool joins(const QByteArray& content, const TextObject& first, const TextObject& next);

// Where a line written anew shows a code: the glyph's index in its text
// object, and where in the output the code's four digits begin.
struct WrittenCode {
  qsizetype glyph = 0;
  qsizetype at = 0;
};

// Appends to `out` the content of `object`'s lines that show its glyphs
// `first` to `last`, the glyphs shown by `cids` (one for each of the
// object's glyphs). Adds to `written`, where given, each code it writes
// anew.
void append_lines_showing(QByteArray& out, const QByteArray& content, const TextObject& object, qsizetype first,
                          qsizetype last, const QList<quint32>& cids, std::vector<WrittenCode>* written = nullptr);
