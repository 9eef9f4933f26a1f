#include "clue_text/keycaps.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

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
QTextCharFormat keycap_format(const QString& fallback) {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{FAMILY, fallback});
  return format;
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
    return false;
  }

 private:
  void _update() {
    if (_composing) return;
    const QString text = _field.text();
    const QList<Span> found = spans(text);
    if (found.isEmpty() && !_formatted) return;
    const QTextCharFormat format = keycap_format(_field.font().family());
    // An event's formats start at the cursor.
    const qsizetype cursor = _field.cursorPosition();
    QList<QInputMethodEvent::Attribute> formats;
    for (const Span& span : found)
      formats.append({QInputMethodEvent::TextFormat, static_cast<int>(span.start - cursor),
                      static_cast<int>(span.length), format});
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
  const QString keycap(QChar{KEYCAP});
  QTextCursor edit(&document);
  bool editing = false;
  for (QTextCursor found = document.find(keycap); !found.isNull(); found = document.find(keycap, found)) {
    const QTextBlock block = found.block();
    const Span span = span_of_keycap(block.text(), found.selectionStart() - block.position());
    if (span.length == 0) continue;
    if (!editing) {
      // One edit, so that the document is laid out again once.
      edit.beginEditBlock();
      editing = true;
    }
    edit.setPosition(block.position() + static_cast<int>(span.start));
    edit.setPosition(block.position() + static_cast<int>(span.start + span.length), QTextCursor::KeepAnchor);
    edit.mergeCharFormat(keycap_format(edit.charFormat().font().resolve(document.defaultFont()).family()));
  }
  if (editing) edit.endEditBlock();
}

void keep_in_face(QLineEdit& field) { new FieldFormats(field); }

}  // namespace keycaps
