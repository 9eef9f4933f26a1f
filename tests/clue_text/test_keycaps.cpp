// Keycap sequences: which characters make one, and a line edit that draws
// them whole in the keycap face however its text comes and goes.

#include "ui/app_font.h"
#include "widgets/keycaps.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// A clue field: the application's typeface, keycaps kept in their face.
std::unique_ptr<QLineEdit> field_of(const QString& text, bool keycaps = true) {
  auto field = std::make_unique<QLineEdit>();
  field->setFont(ui_font(10));
  if (keycaps) keycaps::keep_in_face(*field);
  field->setText(text);
  field->resize(240, 26);
  return field;
}

QImage shown(QLineEdit& field) { return field.grab().toImage(); }

// Types `text` into `field`, a character at a time.
void type(QLineEdit& field, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Whether `a` and `b` show the same, `b` moved up or down by a few pixels
// (a field sets its text's baseline by its own font).
bool same_but_for_height(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const QRect inside = a.rect().adjusted(4, 6, -4, -6);
  for (int dy = -5; dy <= 5; ++dy) {
    if (a.copy(inside) == b.copy(inside.translated(0, dy))) return true;
  }
  return false;
}

// Whether the pixel differs from the background `paper`: ink.
bool is_ink(QColor pixel, QColor paper) {
  return std::abs(pixel.red() - paper.red()) + std::abs(pixel.green() - paper.green()) +
             std::abs(pixel.blue() - paper.blue()) >
         60;
}

// Whether a column of `image` between rows `top` and `bottom` holds ink.
bool inked(const QImage& image, int x, int top, int bottom, QColor paper) {
  for (int y = top; y < bottom; ++y) {
    if (is_ink(image.pixelColor(x, y), paper)) return true;
  }
  return false;
}

// What of `text`, drawn in `image` (its character at position i starting at
// x_at(i)) in a font whose blank is `blank` wide, a keycap crowds: a blank
// beside a keycap sequence without a clear stretch of its own width (less
// its first and last pixel columns, which antialiasing may touch) anywhere
// in the room it takes, which may be widened to make room for the keycap;
// or a sequence drawn without ink. Empty when each keycap keeps to its own
// room and the blanks to theirs.
QString crowded(const QImage& image, const QString& text, const std::function<qreal(int)>& x_at, qreal blank, int top,
                int bottom, QColor paper) {
  // Whether the blank at `at` keeps a clear stretch of its own width.
  const auto clear = [&](int at) {
    int run = 0;
    int longest = 0;
    for (int x = int(std::ceil(x_at(at))); x < int(std::floor(x_at(at + 1))); ++x) {
      run = inked(image, x, top, bottom, paper) ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    return longest >= int(std::floor(blank)) - 2;
  };
  for (const keycaps::Span& span : keycaps::spans(text)) {
    const int start = int(span.start);
    const int end = int(span.start + span.length);
    if (start > 0 && text[start - 1] == u' ' && !clear(start - 1))
      return QStringLiteral("the blank before the keycap at %1").arg(start);
    if (end < text.size() && text[end] == u' ' && !clear(end))
      return QStringLiteral("the blank after the keycap at %1").arg(start);
    bool drawn = false;
    for (int x = int(x_at(start)); x < int(x_at(end)) && !drawn; ++x) drawn = inked(image, x, top, bottom, paper);
    if (!drawn) return QStringLiteral("no keycap drawn at %1").arg(start);
  }
  return {};
}

// Clues with keycaps between blanks.
void keycap_clues() {
  QTest::addColumn<QString>("text");
  QTest::newRow("two, then a count") << QStringLiteral("keycap 1\uFE0F\u20E3 #\uFE0F\u20E3 (5)");
  QTest::newRow("four") << QStringLiteral("keycaps 1\uFE0F\u20E3 2\uFE0F\u20E3 #\uFE0F\u20E3 *\uFE0F\u20E3 end");
  QTest::newRow("without the selector") << QStringLiteral("key 1\u20E3 end");
}

}  // namespace

class TestKeycaps : public QObject {
  Q_OBJECT

 private slots:
  void spans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("spans");  // start and length of each
    QTest::newRow("digit, selector, keycap") << QStringLiteral("1\uFE0F\u20E3") << QList<int>{0, 3};
    QTest::newRow("without the selector") << QStringLiteral("#\u20E3") << QList<int>{0, 2};
    QTest::newRow("text selector") << QStringLiteral("*\uFE0E\u20E3") << QList<int>{0, 3};
    QTest::newRow("among words") << QStringLiteral("Press 1\uFE0F\u20E3 or 22\u20E3.") << QList<int>{6, 3, 14, 2};
    QTest::newRow("after a letter") << QStringLiteral("A\u20E3") << QList<int>{};
    QTest::newRow("alone") << QStringLiteral("\u20E3 and \uFE0F\u20E3") << QList<int>{};
    QTest::newRow("a digit with a selector only") << QStringLiteral("1\uFE0F") << QList<int>{};
  }

  void spans() {
    QFETCH(QString, text);
    QFETCH(QList<int>, spans);
    QList<int> found;
    for (const keycaps::Span& span : keycaps::spans(text))
      found << static_cast<int>(span.start) << static_cast<int>(span.length);
    QCOMPARE(found, spans);
  }

  // Each keycap takes its own advance and the blanks beside it theirs: its
  // box, wider than its digit, does not reach over them, in a clue field
  // and in a document (the clue preview's, the export's pages).
  void a_field_keeps_blanks_beside_keycaps_data() { keycap_clues(); }

  void a_field_keeps_blanks_beside_keycaps() {
    QFETCH(QString, text);
    const auto field = field_of(text);
    field->resize(480, 30);
    const auto x_at = [&](int position) {
      field->setCursorPosition(position);
      return field->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center().x();
    };
    x_at(0);
    const QImage image = shown(*field);
    const qreal blank = QFontMetricsF(field->font(), field.get()).horizontalAdvance(u' ');
    const QString wrong =
        crowded(image, text, x_at, blank, 4, image.height() - 4, field->palette().color(QPalette::Base));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  }

  void a_document_keeps_blanks_beside_keycaps_data() { keycap_clues(); }

  void a_document_keeps_blanks_beside_keycaps() {
    QFETCH(QString, text);
    QTextDocument document;
    QFont font = ui_font(10);
    font.setPixelSize(40);
    document.setDefaultFont(font);
    document.setPlainText(text);
    keycaps::set_in_face(document);
    const QSizeF size = document.documentLayout()->documentSize();
    QImage image(size.toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      document.drawContents(&painter);
    }
    const QTextBlock block = document.begin();
    const QTextLine line = block.layout()->lineAt(0);
    QCOMPARE(block.layout()->lineCount(), 1);
    const auto x_at = [&](int position) { return block.layout()->position().x() + line.cursorToX(position); };
    const qreal blank = QFontMetricsF(font, &image).horizontalAdvance(u' ');
    const QString wrong = crowded(image, text, x_at, blank, 0, image.height(), Qt::white);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  }

  // The field draws the keycap sequence as a field set in the keycap face
  // draws it: the keycap around its digit, not over what follows.
  void a_field_draws_keycaps_in_their_face_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("digit") << QStringLiteral("1\uFE0F\u20E3");
    QTest::newRow("hash, no selector") << QStringLiteral("#\u20E3");
  }

  void a_field_draws_keycaps_in_their_face() {
    QFETCH(QString, text);
    const auto field = field_of(text);
    QLineEdit reference(text);
    QFont face(keycaps::FAMILY);
    face.setPointSize(ui_font(10).pointSize());
    reference.setFont(face);
    reference.resize(field->size());
    QVERIFY(same_but_for_height(shown(*field), shown(reference)));
  }

  // However the text came, the field shows what a field given that text at
  // once shows, and its text, cursor and undo are a plain field's.
  void a_field_keeps_them_through_edits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("from");  // where the backspaces start; -1: the end
    QTest::addColumn<int>("backspaces");
    QTest::newRow("typed") << QStringLiteral("Press 1\uFE0F\u20E3 now") << -1 << 0;
    QTest::newRow("keycap taken away") << QStringLiteral("Call #\u20E3") << -1 << 1;
    QTest::newRow("text before it taken away") << QStringLiteral("Hit 1\uFE0F\u20E3") << 4 << 4;
  }

  void a_field_keeps_them_through_edits() {
    QFETCH(QString, typed);
    QFETCH(int, from);
    QFETCH(int, backspaces);
    const auto field = field_of(QString());
    const auto plain = field_of(QString(), false);
    QList<int> signals_of;  // of each field: edits, cursor moves, selection changes
    for (QLineEdit* f : {field.get(), plain.get()}) {
      QSignalSpy edited(f, &QLineEdit::textEdited);
      QSignalSpy moved(f, &QLineEdit::cursorPositionChanged);
      QSignalSpy selected(f, &QLineEdit::selectionChanged);
      type(*f, typed);
      if (from >= 0) f->setCursorPosition(from);
      for (int i = 0; i < backspaces; ++i) QTest::keyClick(f, Qt::Key_Backspace);
      signals_of << static_cast<int>(edited.count()) << static_cast<int>(moved.count())
                 << static_cast<int>(selected.count());
    }
    QCOMPARE(signals_of.mid(0, 3), signals_of.mid(3));
    const QString result = plain->text();
    QCOMPARE(field->text(), result);
    QCOMPARE(field->cursorPosition(), plain->cursorPosition());
    QCOMPARE(shown(*field), shown(*field_of(result)));
    QCOMPARE(shown(*field) == shown(*plain), keycaps::spans(result).isEmpty());
    field->undo();
    plain->undo();
    QCOMPARE(field->text(), plain->text());
  }

  // While an input method composes text in the field, the field shows it as
  // the input method gives it; once the input method is done, or gives up,
  // the keycaps are drawn whole again.
  void a_field_leaves_composing_to_the_input_method() {
    const auto input = [](QLineEdit& field, const QString& commit, const QString& composed) {
      QInputMethodEvent event(composed, {});
      event.setCommitString(commit);
      QCoreApplication::sendEvent(&field, &event);
    };
    const QString keycap = QStringLiteral("1\uFE0F\u20E3");
    const auto field = field_of(keycap);
    input(*field, QStringLiteral("a"), QStringLiteral("b"));
    const auto reference = field_of(keycap + QStringLiteral("a"));
    input(*reference, QString(), QStringLiteral("b"));
    QCoreApplication::processEvents();
    QCOMPARE(shown(*field), shown(*reference));
    input(*field, QString(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(field->text(), keycap + QStringLiteral("a"));
    QCOMPARE(shown(*field), shown(*field_of(field->text())));
  }
};

QTEST_MAIN(TestKeycaps)
#include "test_keycaps.moc"
