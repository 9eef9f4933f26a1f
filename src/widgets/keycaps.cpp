#include "widgets/keycaps.h"

#include "widgets/fitting_line_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <functional>

namespace keycaps {

namespace {

constexpr char16_t KEYCAP = 0x20E3;

bool is_base(QChar c) { return (c >= u'0' && c <= u'9') || c == u'#' || c == u'*'; }

bool is_selector(QChar c) { return c == QChar(0xFE0E) || c == QChar(0xFE0F); }

// The keycap sequence whose keycap stands at `keycap` in `text`; empty when
// the keycap follows no digit, "#" or "*".
Span span_of_keycap(QStringView text, qsizetype keycap) {
  qsizetype start = keycap;
  if (start > 0 && is_selector(text[start - 1])) --start;
  if (start == 0 || !is_base(text[start - 1])) return {};
  --start;
  return {start, keycap + 1 - start};
}

// A format that draws text in FAMILY, or in `fallback` where it is missing.
// At its regular weight: the face has no bold, and the box a bold would
// make up is drawn heavier and wider in some images than in others (as the
// glyphs are cached or drawn as outlines), whatever room it is given.
QTextCharFormat keycap_format(const QString& fallback) {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{FAMILY, fallback});
  format.setFontWeight(QFont::Normal);
  return format;
}

// How far the ink of a keycap sequence, laid out in `font` on `device`,
// reaches before its start and beyond its advance. The keycap is a mark
// without an advance, its box wider than the digit it encloses: unpadded,
// it covers the blanks on either side.
struct Overhang {
  qreal before = 0;
  qreal after = 0;
};

Overhang overhang_of(const QString& sequence, const QFont& font, QPaintDevice* device) {
  QTextLayout layout(sequence, font, device);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return {};
  const qreal advance = line.horizontalAdvance();
  const QRectF ink = glyph_ink(line);
  if (ink.isNull()) return {};
  return {std::max<qreal>(-ink.left(), 0), std::max<qreal>(ink.right() - advance, 0)};
}

// Whether the character before a keycap sequence may take the room the
// keycap needs before it as letter spacing of its own: a blank or a
// character of ASCII, which no shaping joins to its neighbours.
bool pads_before(QChar c) { return c.unicode() < 0x80 || c.category() == QChar::Separator_Space; }

// A format that adds `spacing` after the text it is given to.
QTextCharFormat spaced(QTextCharFormat format, qreal spacing) {
  format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  format.setFontLetterSpacing(spacing);
  return format;
}

// The formats that set the keycap sequences `found` of `text` in FAMILY,
// each laid out on `device` in `font_of` it otherwise and padded to the
// width of its keycap: the room before it is added after the character
// before it, the room after it after the sequence itself. Where FAMILY is
// missing, each is drawn in the family of its font. A format may stand for
// a no-break space to insert as room instead (see Room).
struct Formatted {
  // Where a no-break space is to be inserted: at `start`, before or after
  // the sequence beside it, in its format.
  enum class Inserted { NONE, BEFORE_SEQUENCE, AFTER_SEQUENCE };

  qsizetype start = 0;
  qsizetype length = 0;
  QTextCharFormat format;
  Inserted inserted = Inserted::NONE;
};

// How the room beside a keycap sequence is made. Qt scales a letter spacing
// in pixels by the paint device's resolution over the screen's, in whole
// numbers: on a device of fewer dots per inch than the screen (the export's
// pages are laid out at 72) it comes to nothing. A word spacing is not
// scaled: in a document the room goes on the blanks beside a sequence, as
// word spacing, and as letter spacing only where no blank is beside it;
// where a letter spacing comes to nothing, a no-break space is inserted
// there instead, in the sequence's format, widened to the room by word
// spacing (it joins no words, and no line breaks beside it).
enum class Room { LETTER_SPACING, WORD_SPACING_ON_BLANKS, INSERTED_BESIDE_OTHERS };

bool is_blank(QChar c) { return c == u' '; }

// A format that adds `spacing` to the blank it is given to.
QTextCharFormat widened(qreal spacing) {
  QTextCharFormat format;
  format.setFontWordSpacing(spacing);
  return format;
}

// The property of the formats of keycap sequences with room inserted beside
// them, and of that room.
constexpr int ROOM_PROPERTY = QTextFormat::UserProperty + 62;

// The advance of the no-break space inserted as room in `face` on `device`.
qreal room_advance(const QFont& face, QPaintDevice* device) {
  QTextLayout layout(QString(QChar(ROOM)), face, device);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return line.isValid() ? line.horizontalAdvance() : 0;
}

QList<Formatted> padded_formats(QStringView text, const QList<Span>& found,
                                const std::function<QFont(const Span&)>& font_of, QPaintDevice* device,
                                Room how = Room::LETTER_SPACING) {
  QList<Formatted> formats;
  for (const Span& span : found) {
    const QFont font = font_of(span);
    const QString fallback = font.family();
    QFont face = font;
    face.setFamilies(QStringList{FAMILY, fallback});
    face.setWeight(QFont::Normal);
    const Overhang room = overhang_of(text.sliced(span.start, span.length).toString(), face, device);
    const qsizetype before = span.start - 1;
    const qsizetype after = span.start + span.length;
    const bool on_blanks = how != Room::LETTER_SPACING;
    const bool inserting = how == Room::INSERTED_BESIDE_OTHERS;
    const bool blank_after = after < text.size() && is_blank(text[after]);
    bool room_before = false;  // whether room is inserted before the sequence
    if (room.before > 0 && on_blanks && before >= 0 && is_blank(text[before])) {
      if (!formats.isEmpty() && formats.back().start == before) {
        // The blank after another keycap sequence: it takes both rooms.
        QTextCharFormat& blank = formats.back().format;
        blank.setFontWordSpacing(blank.fontWordSpacing() + room.before);
      } else {
        formats.append({before, 1, widened(room.before)});
      }
    } else if (room.before > 0 && inserting && before >= 0) {
      room_before = true;
    } else if (room.before > 0 && !formats.isEmpty() && formats.back().start + formats.back().length == span.start) {
      // Right after another keycap sequence.
      QTextCharFormat& previous = formats.back().format;
      previous.setFontLetterSpacing(previous.fontLetterSpacing() + room.before);
    } else if (room.before > 0 && before >= 0 && pads_before(text[before])) {
      formats.append({before, 1, spaced(QTextCharFormat(), room.before)});
    }
    const bool room_after = inserting && room.after > 0 && after < text.size() && !blank_after;
    QTextCharFormat format = keycap_format(fallback);
    if (room_before || room_after) {
      // The room on both sides in the one format of the sequence, so that it
      // is drawn in one run with it: as wide as the wider room.
      const qreal widest = std::max(room_before ? room.before : 0, room_after ? room.after : 0);
      format.setFontWordSpacing(widest - room_advance(face, device));
      format.setProperty(ROOM_PROPERTY, true);
    }
    if (room_before) formats.append({span.start, 0, format, Formatted::Inserted::BEFORE_SEQUENCE});
    if (on_blanks && blank_after) {
      formats.append({span.start, span.length, format});
      if (room.after > 0) formats.append({after, 1, widened(room.after)});
    } else if (room_after) {
      formats.append({span.start, span.length, format});
      formats.append({after, 0, format, Formatted::Inserted::AFTER_SEQUENCE});
    } else {
      formats.append({span.start, span.length, spaced(format, room.after)});
    }
  }
  return formats;
}

// Whether a letter spacing in pixels is laid out as given on `device`.
bool letter_spacing_holds(const QFont& font, QPaintDevice* device) {
  constexpr qreal SPACING = 10;
  const auto advance = [&](qreal spacing) {
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    QTextLayout layout(QStringLiteral("x"), spaced, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.horizontalAdvance() : 0;
  };
  return qAbs(advance(SPACING) - advance(0) - SPACING) < 1;
}

// Keeps the keycap sequences of a line edit in FAMILY. A line edit takes
// formats for parts of its text only from an input method, for the text
// being composed: an input method event that composes and commits nothing
// gives the field its formats and leaves its text, cursor and selection as
// they are. Every change of the text sets them anew (a format holds its
// place, not its characters). While the user composes text with an input
// method, the formats are the input method's, and are set again once it is
// done or gives up.
class FieldFormats : public QObject {
 public:
  explicit FieldFormats(QLineEdit& field) : QObject(&field), _field(field) {
    connect(&field, &QLineEdit::textChanged, this, &FieldFormats::_update);
    field.installEventFilter(this);
    _update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &_field && event->type() == QEvent::InputMethod && !_sending) {
      _composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
      // Once the field has taken the event.
      if (!_composing) QMetaObject::invokeMethod(this, &FieldFormats::_update, Qt::QueuedConnection);
    }
    // A text set while the field's signals were blocked, before it is drawn.
    if (watched == &_field && event->type() == QEvent::Paint && _field.text() != _text) _update();
    return false;
  }

 private:
  void _update() {
    if (_composing) return;
    const QString text = _field.text();
    _text = text;
    const QList<Span> found = spans(text);
    if (found.isEmpty() && !_formatted) return;
    // An event's formats start at the cursor.
    const qsizetype cursor = _field.cursorPosition();
    QList<QInputMethodEvent::Attribute> formats;
    const QFont font = _field.font();
    for (const Formatted& f : padded_formats(
             text, found, [&](const Span&) { return font; }, &_field))
      formats.append(
          {QInputMethodEvent::TextFormat, static_cast<int>(f.start - cursor), static_cast<int>(f.length), f.format});
    QInputMethodEvent event(QString(), formats);
    _sending = true;
    QCoreApplication::sendEvent(&_field, &event);
    _sending = false;
    _formatted = !found.isEmpty();
  }

  QLineEdit& _field;
  bool _composing = false;  // whether an input method is composing text in the field
  bool _formatted = false;  // whether the field holds keycap formats
  bool _sending = false;
  QString _text;  // the text the formats were last set for
};

}  // namespace

QList<Span> spans(QStringView text) {
  QList<Span> found;
  for (qsizetype at = text.indexOf(QChar(KEYCAP)); at >= 0; at = text.indexOf(QChar(KEYCAP), at + 1)) {
    const Span span = span_of_keycap(text, at);
    if (span.length > 0) found.append(span);
  }
  return found;
}

void set_in_face(QTextDocument& document) {
  if (!document.toRawText().contains(QChar(KEYCAP))) return;
  QPaintDevice* device = document.documentLayout()->paintDevice();
  // A document is laid out for the screen (the clue preview) or at 72 dots
  // per inch (the pages): the room goes on the blanks, alike on both, and
  // elsewhere as letter spacing where it holds.
  const Room how = letter_spacing_holds(document.defaultFont(), device) ? Room::WORD_SPACING_ON_BLANKS
                                                                        : Room::INSERTED_BESIDE_OTHERS;
  QTextCursor edit(&document);
  bool editing = false;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    const QList<Span> found = spans(text);
    if (found.isEmpty()) continue;
    if (!editing) {
      // One edit, so that the document is laid out again once.
      edit.beginEditBlock();
      editing = true;
    }
    // Each sequence in the font of its first character.
    const auto font_of = [&](const Span& span) {
      QTextCursor at(block);
      at.setPosition(block.position() + static_cast<int>(span.start) + 1);
      return at.charFormat().font().resolve(document.defaultFont());
    };
    const int from = block.position();
    const QList<Formatted> formats = padded_formats(text, found, font_of, device, how);
    for (const Formatted& f : formats) {
      if (f.inserted != Formatted::Inserted::NONE) continue;
      edit.setPosition(from + static_cast<int>(f.start));
      edit.setPosition(from + static_cast<int>(f.start + f.length), QTextCursor::KeepAnchor);
      edit.mergeCharFormat(f.format);
    }
    // The room from the last on, so that the places of those before hold: in
    // the format of the sequence beside it, as it now is.
    for (auto f = formats.crbegin(); f != formats.crend(); ++f) {
      if (f->inserted == Formatted::Inserted::NONE) continue;
      const int at = from + static_cast<int>(f->start);
      // A cursor's format is that of the character before it.
      edit.setPosition(f->inserted == Formatted::Inserted::BEFORE_SEQUENCE ? at + 1 : at);
      const QTextCharFormat format = edit.charFormat();
      edit.setPosition(at);
      edit.insertText(QString(QChar(ROOM)), format);
    }
  }
  if (editing) edit.endEditBlock();
}

namespace {

// Whether text of `format` may hold a ROOM that set_in_face inserted.
bool holds_room(const QTextCharFormat& format) { return format.boolProperty(ROOM_PROPERTY); }

}  // namespace

QList<qsizetype> rooms_in(const QTextBlock& block) {
  QList<qsizetype> rooms;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!holds_room(fragment.charFormat())) continue;
    const QString text = fragment.text();
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == QChar(ROOM)) rooms.append(fragment.position() - block.position() + i);
    }
  }
  return rooms;
}

QString typed_text(const QTextFragment& fragment) {
  QString text = fragment.text();
  if (holds_room(fragment.charFormat())) text.remove(QChar(ROOM));
  return text;
}

QString typed_text(const QTextBlock& block) {
  QString text;
  for (auto it = block.begin(); !it.atEnd(); ++it) text += typed_text(it.fragment());
  return text;
}

QList<QTextLayout::FormatRange> layout_formats(QStringView text, const QFont& font, QPaintDevice* device) {
  QList<QTextLayout::FormatRange> formats;
  const QList<Span> found = spans(text);
  if (found.isEmpty()) return formats;
  for (const Formatted& f : padded_formats(
           text, found, [&](const Span&) { return font; }, device))
    formats.append({static_cast<int>(f.start), static_cast<int>(f.length), f.format});
  return formats;
}

void keep_in_face(QLineEdit& field) { new FieldFormats(field); }

}  // namespace keycaps
