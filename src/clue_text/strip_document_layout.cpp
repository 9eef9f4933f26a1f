#include "clue_text/strip_document_layout.h"

#include "clue_text/number_baselines.h"
#include "widgets/keycaps.h"

#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// Lives on the layout's thread: owns the document it lays out there and
// paints its strips. Every document, font and image it touches is its own;
// what it sends back are images.
class StripPainter : public QObject {
 public:
  struct Job {
    quint64 generation = 0;
    QString html;
    QFont font;
    QTextOption option;
    qreal margin = 0;
    qreal indent = 0;
    QString style_sheet;
    qreal width = 0;
    QPalette palette;
    QColor background;
    qreal ratio = 1;
    QList<int> strips;
    // Makes the HTML in place of `html`; the text is then sent back.
    StripDocumentLayout::HtmlMaker make_html;
  };

  StripPainter(std::shared_ptr<std::atomic<quint64>> latest, StripDocumentLayout* receiver)
      : _latest(std::move(latest)), _receiver(receiver) {}

  void lay_out(const Job& job) {
    // A newer layout is on its way: this one would be thrown away.
    if (job.generation < _latest->load()) return;
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(job.font);
    document->setDefaultTextOption(job.option);
    document->setIndentWidth(job.indent);
    document->setDefaultStyleSheet(job.style_sheet);
    document->setHtml(job.make_html ? job.make_html() : job.html);
    keycaps::set_in_face(*document);
    document->setDocumentMargin(job.margin);
    document->setPageSize(QSizeF(job.width, -1));
    set_numbers_on_baselines(*document);
    _document = std::move(document);
    _generation = job.generation;
    _palette = job.palette;
    _background = job.background;
    _ratio = job.ratio;
    _width = job.width;

    StripDocumentLayout::Strips out;
    out.generation = job.generation;
    out.laid_out = true;
    out.size = _document->documentLayout()->documentSize();
    out.ratio = job.ratio;
    if (job.make_html) {
      // One paragraph whose lines are set apart by line separators: it reads
      // back as the same plain text, and the window's document takes it in
      // one piece, where a block per line took it a tenth of a second and
      // more for a long list.
      QString text = _document->toPlainText();
      text.replace(QLatin1Char('\n'), QChar::LineSeparator);
      out.text = std::move(text);
    }
    for (const int index : job.strips) out.images.insert(index, _paint_strip(index, out.size));
    _send(std::move(out));
  }

  void paint(quint64 generation, const QList<int>& indexes) {
    if (generation != _generation || !_document) return;
    StripDocumentLayout::Strips out;
    out.generation = generation;
    out.ratio = _ratio;
    const QSizeF size = _document->documentLayout()->documentSize();
    for (const int index : indexes) out.images.insert(index, _paint_strip(index, size));
    _send(std::move(out));
  }

 private:
  QImage _paint_strip(int index, const QSizeF& size) const {
    const qreal top = static_cast<qreal>(index) * StripDocumentLayout::STRIP_HEIGHT;
    const qreal width = std::max(_width, size.width());
    QImage image(static_cast<int>(std::ceil(width * _ratio)),
                 static_cast<int>(std::ceil(StripDocumentLayout::STRIP_HEIGHT * _ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(_ratio);
    image.fill(_background);
    QPainter painter(&image);
    painter.translate(0, -top);
    // As the text widget draws: clipped to the area painted, which the
    // layout also skips blocks outside of.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = _palette;
    context.clip = QRectF(0, top, width, StripDocumentLayout::STRIP_HEIGHT);
    painter.setClipRect(context.clip, Qt::IntersectClip);
    _document->documentLayout()->draw(&painter, context);
    painter.end();
    return image;
  }

  void _send(StripDocumentLayout::Strips strips) {
    StripDocumentLayout* receiver = _receiver;
    QMetaObject::invokeMethod(
        receiver, [receiver, strips = std::move(strips)] { receiver->_take(strips); }, Qt::QueuedConnection);
  }

  std::shared_ptr<std::atomic<quint64>> _latest;
  StripDocumentLayout* _receiver;
  std::unique_ptr<QTextDocument> _document;
  quint64 _generation = 0;
  QPalette _palette;
  QColor _background;
  qreal _ratio = 1;
  qreal _width = 0;
};

namespace {

// Strips kept on either side of the area last painted.
constexpr int KEPT_STRIPS_AROUND = 8;

}  // namespace

StripDocumentLayout::StripDocumentLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document),
      _latest(std::make_shared<std::atomic<quint64>>(0)),
      _thread(new QThread),
      _painter(new StripPainter(_latest, this)) {
  _thread->setObjectName(QStringLiteral("StripDocumentLayout"));
  _painter->moveToThread(_thread);
  QObject::connect(_thread, &QThread::finished, _painter, &QObject::deleteLater);
  _thread->start();
  document->setDocumentLayout(this);
}

StripDocumentLayout::~StripDocumentLayout() {
  // Whatever is queued is skipped; the layout in progress is waited for.
  _latest->store(std::numeric_limits<quint64>::max());
  _thread->quit();
  _thread->wait();
  delete _thread;
}

void StripDocumentLayout::set_html(const QString& html) {
  _html = html;
  _text_from_thread = false;
  _let_go_of_maker();
  _adopt_text = nullptr;
}

void StripDocumentLayout::_let_go_of_maker() {
  if (!_make_html) return;
  // The maker may hold the last reference to a long list's grid and clues,
  // whose freeing takes a good part of a tenth of a second: they are let go
  // on the layout's thread.
  StripPainter* painter = _painter;
  QMetaObject::invokeMethod(
      painter, [old = std::exchange(_make_html, nullptr)] { Q_UNUSED(old); }, Qt::QueuedConnection);
}

void StripDocumentLayout::lay_out_html(HtmlMaker make_html, std::function<void(const QString&)> adopt_text) {
  _html.clear();
  _text_from_thread = true;
  _let_go_of_maker();
  _make_html = std::move(make_html);
  _adopt_text = std::move(adopt_text);
  _schedule();
}

void StripDocumentLayout::set_background(const QColor& background) {
  if (background == _background) return;
  _background = background;
  _schedule();
}

bool StripDocumentLayout::is_current() const { return !_scheduled && _shown == _generation && _requested.isEmpty(); }

void StripDocumentLayout::documentChanged(int, int, int) {
  if (!_adopting) _schedule();
}

void StripDocumentLayout::_schedule() {
  // Every change of one turn of the event loop makes one layout.
  if (_scheduled) return;
  _scheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _scheduled = false;
        _send_layout();
      },
      Qt::QueuedConnection);
}

void StripDocumentLayout::_send_layout() {
  const QTextDocument* doc = document();
  const QSizeF page = doc->pageSize();
  if (page.width() <= 0) return;
  StripPainter::Job job;
  job.generation = ++_generation;
  _latest->store(job.generation);
  job.html = _html;
  job.font = doc->defaultFont();
  job.option = doc->defaultTextOption();
  job.margin = doc->documentMargin();
  job.indent = doc->indentWidth();
  job.style_sheet = doc->defaultStyleSheet();
  job.width = page.width();
  job.palette = _palette;
  job.background = _background;
  job.ratio = _ratio;
  if (_text_from_thread) job.make_html = _make_html;
  // What was last on screen, and the top, where a new text is shown from.
  QRectF wanted = _last_drawn.isValid() ? _last_drawn : QRectF(0, 0, page.width(), STRIP_HEIGHT);
  wanted |= QRectF(0, 0, page.width(), wanted.height());
  job.strips = _strips_meeting(wanted);
  _requested.clear();
  StripPainter* painter = _painter;
  QMetaObject::invokeMethod(
      painter, [painter, job] { painter->lay_out(job); }, Qt::QueuedConnection);
}

void StripDocumentLayout::_take(const Strips& strips) {
  if (strips.generation < _shown) return;
  if (strips.laid_out) {
    if (strips.generation <= _shown && _shown != 0) return;
    _shown = strips.generation;
    _size = strips.size;
    _shown_ratio = strips.ratio;
    _strips = strips.images;
    _requested.clear();
    if (strips.text && _text_from_thread && _adopt_text) {
      _adopting = true;
      _adopt_text(*strips.text);
      _adopting = false;
    }
    emit documentSizeChanged(_size);
  } else {
    if (strips.generation != _shown) return;
    for (auto it = strips.images.cbegin(); it != strips.images.cend(); ++it) {
      _strips.insert(it.key(), it.value());
      _requested.removeAll(it.key());
    }
  }
  emit update();
}

void StripDocumentLayout::_request(const QList<int>& indexes) {
  QList<int> missing;
  for (const int index : indexes)
    if (!_requested.contains(index)) missing.append(index);
  if (missing.isEmpty() || _shown == 0) return;
  _requested += missing;
  StripPainter* painter = _painter;
  const quint64 generation = _shown;
  QMetaObject::invokeMethod(
      painter, [painter, generation, missing] { painter->paint(generation, missing); }, Qt::QueuedConnection);
}

QList<int> StripDocumentLayout::_strips_meeting(const QRectF& area) {
  QList<int> indexes;
  if (area.isEmpty() || area.bottom() <= 0) return indexes;
  const int first = std::max(0, static_cast<int>(std::floor(area.top() / STRIP_HEIGHT)));
  const int last = static_cast<int>(std::ceil(area.bottom() / STRIP_HEIGHT)) - 1;
  for (int i = first; i <= last; ++i) indexes.append(i);
  return indexes;
}

void StripDocumentLayout::draw(QPainter* painter, const PaintContext& context) {
  // Strips are painted again for a screen of another density, and with the
  // palette the widget paints with.
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  if (ratio != _ratio || context.palette != _palette) {
    _ratio = ratio;
    _palette = context.palette;
    _schedule();
  }
  const QRectF area = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), _size);
  _last_drawn = area;
  if (_shown == 0) return;
  QList<int> missing;
  const QList<int> indexes = _strips_meeting(area.intersected(QRectF(QPointF(0, 0), _size)));
  for (const int index : indexes) {
    const auto it = _strips.constFind(index);
    if (it == _strips.constEnd()) {
      missing.append(index);
      continue;
    }
    painter->drawImage(QPointF(0, static_cast<qreal>(index) * STRIP_HEIGHT), *it);
  }
  if (!missing.isEmpty()) _request(missing);
  // Strips far from what is on screen are let go.
  if (!indexes.isEmpty() && _strips.size() > qsizetype{2} * KEPT_STRIPS_AROUND + indexes.size()) {
    const int low = indexes.front() - KEPT_STRIPS_AROUND;
    const int high = indexes.back() + KEPT_STRIPS_AROUND;
    for (auto it = _strips.begin(); it != _strips.end();) {
      if (it.key() < low || it.key() > high)
        it = _strips.erase(it);
      else
        ++it;
    }
  }
}

int StripDocumentLayout::hitTest(const QPointF&, Qt::HitTestAccuracy) const { return -1; }

int StripDocumentLayout::pageCount() const { return 1; }

QSizeF StripDocumentLayout::documentSize() const { return _size; }

QRectF StripDocumentLayout::frameBoundingRect(QTextFrame* frame) const {
  if (frame && frame == document()->rootFrame()) return QRectF(QPointF(0, 0), _size);
  return QRectF();
}

QRectF StripDocumentLayout::blockBoundingRect(const QTextBlock&) const { return QRectF(); }
