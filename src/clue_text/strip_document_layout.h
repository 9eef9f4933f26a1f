#pragma once
// A layout for a rich-text document shown in a QTextEdit that never keeps
// the GUI thread waiting: the document's HTML is laid out on a thread of
// its own, in a document that thread owns, and painted there in strips; the
// widget only copies strips. Laying out a long clue list of nested tables
// takes a tenth of a second and more, which the window would otherwise
// spend frozen.
//
// Once the thread has caught up, what is shown is what the widget would
// have drawn with Qt's own layout, pixel for pixel; until then the last
// layout stays on show. The layout finds no text positions, so text cannot
// be selected with the pointer.

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class QThread;
class StripPainter;

class StripDocumentLayout : public QAbstractTextDocumentLayout {
 public:
  // Strips are this many logical pixels high.
  static constexpr int STRIP_HEIGHT = 256;

  // Becomes `document`'s layout (the document owns it).
  explicit StripDocumentLayout(QTextDocument* document);
  ~StripDocumentLayout() override;
  StripDocumentLayout(const StripDocumentLayout&) = delete;
  StripDocumentLayout& operator=(const StripDocumentLayout&) = delete;

  // The HTML the document is filled from; set it before the document's
  // content changes. The thread lays out this HTML with the document's
  // default font, text option, margin and page width.
  void set_html(const QString& html);
  // Lays out the HTML that `make_html` makes, on the thread, without the
  // document being filled from it here (making and parsing a long list's
  // HTML keeps the window silent for a long while): once the thread's
  // layout is on show, `adopt_text` is handed its plain text, to fill the
  // document with (for screen readers), and that change lays nothing out
  // again. The text's lines are set apart by line separators (U+2028), so
  // that it makes one block, which the document takes in at once; it reads
  // back (toPlainText) with a line break for each. `make_html` runs on the thread: it must own what it reads.
  using HtmlMaker = std::function<QString()>;
  void lay_out_html(HtmlMaker make_html, std::function<void(const QString& text)> adopt_text);
  // The colour under the text: the widget's viewport fills its background
  // with it before the text is drawn. (The palette and the screen's density
  // are those the widget paints with.)
  void set_background(const QColor& background);

  // Whether the latest layout asked for is on show with every strip the
  // last painting needed.
  bool is_current() const;

  void draw(QPainter* painter, const PaintContext& context) override;
  // No positions are known on this thread: always -1.
  int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
  int pageCount() const override;
  QSizeF documentSize() const override;
  QRectF frameBoundingRect(QTextFrame* frame) const override;
  QRectF blockBoundingRect(const QTextBlock& block) const override;

  // One laid-out document's size and some of its strips, from the thread.
  struct Strips {
    quint64 generation = 0;
    bool laid_out = false;  // a new layout (with its size), or more strips of one
    QSizeF size;
    qreal ratio = 1;
    QHash<int, QImage> images;
    // The document's plain text, with a new layout that asked for it.
    std::optional<QString> text;
  };

 protected:
  void documentChanged(int from, int chars_removed, int chars_added) override;

 private:
  void _schedule();
  // Drops the HTML maker, freeing what it holds on the layout's thread.
  void _let_go_of_maker();
  void _send_layout();
  void _take(const Strips& strips);
  void _request(const QList<int>& indexes);
  // The strips that `area` (document coordinates) meets.
  static QList<int> _strips_meeting(const QRectF& area);

  QString _html;
  // Whether the thread makes the HTML and hands back the text of its
  // document, and to whom.
  bool _text_from_thread = false;
  HtmlMaker _make_html;
  std::function<void(const QString&)> _adopt_text;
  // The document is being filled with the text handed back.
  bool _adopting = false;
  QPalette _palette;
  QColor _background;
  qreal _ratio = 1;
  bool _scheduled = false;

  // The latest layout asked for; the worker skips older ones.
  std::shared_ptr<std::atomic<quint64>> _latest;
  quint64 _generation = 0;
  // On show: its generation, size and strips.
  quint64 _shown = 0;
  QSizeF _size;
  qreal _shown_ratio = 1;
  QHash<int, QImage> _strips;
  QList<int> _requested;
  QRectF _last_drawn;

  QThread* _thread = nullptr;
  StripPainter* _painter = nullptr;

  friend class StripPainter;
};
