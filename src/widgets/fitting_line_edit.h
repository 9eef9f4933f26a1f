#pragma once
// A one-line text field of a least height that grows taller when its text
// would be cut. A field centres its line by its own font's metrics and clips
// the text to its contents; letters that the font lacks come from fallback
// faces, some of which (Myanmar, Tibetan) reach far above and below the
// font's own line, so that their marks are cut and the text sits high. This
// field lays its text out as it will be drawn, with every fallback face, and
// takes the least height at which the lines of those faces and the ink of
// the glyphs fit inside its contents; a field that grows also moves its text
// down by whole pixels, through its top and bottom text margins (which are
// its own), as far as centres the line in its contents. Text that fits keeps
// the least height and its place.
// It follows its text (typed or set by code), its placeholder text while it
// is empty, its font and its style, once it has been polished (before it is
// first shown). Its text is centred vertically (the default alignment).
//
// It tells the text the user gives it from the text the program sets. The
// user types it (textEdited), or gives it through the field's accessibility
// interface: assistive technology (a screen reader, braille input, voice
// control) sets, inserts, deletes or replaces the field's text there, and the
// field makes each of those changes as the same edit by keys makes it (a
// paste, or Delete on a selection: a step of its own in the field's Undo,
// the caret after the text put in, what its validator refuses for keys
// refused, all refused in a read-only field, textEdited following) and
// tells that it came that way. Text the program sets (setText, clear) is the
// program's own: textChanged follows, and nothing else.

#include <QLineEdit>
#include <QRectF>
#include <QString>

class QTextLine;

// The ink of the glyphs of `line` (in its layout's coordinates, the
// baseline line.ascent() below the line's top): what fallback faces and
// marks draw beyond the line's own box; null when nothing is inked.
QRectF glyph_ink(const QTextLine& line);

class FittingLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit FittingLineEdit(const QString& text = QString(), QWidget* parent = nullptr);

  // The height the field keeps at least: a fixed height while its text
  // fits in it.
  void set_least_height(int height);
  int least_height() const { return _least; }

  // Fits the height again (after a change of the placeholder text, which the
  // field is not told of).
  void refit();

 signals:
  // The user changed the text through the accessibility interface (as
  // assistive technology does), without keys: the whole text as it is now.
  void text_set_through_accessibility(const QString& text);
  // The user changed the text: typed it (textEdited) or set it through the
  // accessibility interface.
  void user_text_changed(const QString& text);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The field as assistive technology sees it (see the top of this file).
  class Accessible;

  // Puts `text` in place of the text from `start` to `end` (inside the
  // text) as the user's edit, made as a paste or Delete makes it, a step of
  // the Undo of its own: textEdited (and so user_text_changed), textChanged,
  // then text_set_through_accessibility; nothing when the field refuses it
  // or nothing changes.
  void _edit_as_user(int start, int end, const QString& text);
  // Ends the step of the Undo being made: what is put in next is a step of
  // its own. The text and the caret stay; a selection is let go.
  void _end_undo_step();

  // The height the field needs for what it shows now, and how far its text
  // moves down (up when negative) to stand in the middle.
  struct Fit {
    int height = 0;
    int shift = 0;
  };
  Fit _fit() const;

  int _least = 0;
};
