#include "export_pdf_text/pdf_drawing.h"

#include "clue_text/face_names.h"
#include "export_pdf_text/drawn_lines.h"
#include "widgets/keycaps.h"

#include <private/qfixed_p.h>
#include <private/qfontengine_p.h>
#include <private/qpdf_p.h>
#include <private/qrawfont_p.h>
#include <private/qtextengine_p.h>
#include <QHash>
#include <QPageSize>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// A block of a document the pages draw, as its layout draws it: the
// characters the layout's text items point into, and the lines.
struct LaidOutBlock {
  quintptr begin = 0;  // the address of the layout's first character
  quintptr end = 0;    // past its last
  QString text;
  QList<qsizetype> untyped;
  std::vector<std::pair<int, int>> lines;  // where each line begins in the text, and its length
};

// The characters of the block of `layout`'s text as it draws them, or
// null where the layout holds no text of its own to draw.
const QString* drawn_string(QTextLayout& layout) {
  QTextEngine* engine = layout.engine();
  if (!engine) return nullptr;
  // The layout drops its items once laid out and makes them again to draw:
  // made now, they are the ones drawn, and their characters stay where
  // they are.
  if (!engine->layoutData) engine->itemize();
  return engine->layoutData ? &engine->layoutData->string : nullptr;
}

}  // namespace

class PdfDrawing::Engine final : public QPdfEngine {
 public:
  explicit Engine(QIODevice* out) : Engine(_private_writing_to(out)) {}

  bool begin(QPaintDevice* device) override {
    _drawn.pages.assign(1, {});
    return QPdfEngine::begin(device);
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    _note(p, static_cast<const QTextItemInt&>(item));
    QPdfEngine::drawTextItem(p, item);
  }

  bool next_page() {
    if (!newPage()) return false;
    // Room for as many objects as the page before held, taken at once.
    const std::size_t before = _drawn.pages.back().size();
    _drawn.pages.emplace_back().reserve(before);
    return true;
  }

  void add_documents(const std::vector<const QTextDocument*>& documents) {
    for (const QTextDocument* document : documents) {
      if (!document) continue;
      // Laid out now, if it was not yet, as drawing would lay it out.
      (void)document->size();
      for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        const QString* string = layout ? drawn_string(*layout) : nullptr;
        const QString text = block.text();
        if (!string || string->isEmpty() || *string != text) continue;
        LaidOutBlock laid_out;
        laid_out.begin = reinterpret_cast<quintptr>(string->constData());
        laid_out.end = laid_out.begin + quintptr(string->size()) * sizeof(QChar);
        laid_out.text = text;
        laid_out.untyped = keycaps::rooms_in(block);
        for (int l = 0; l < layout->lineCount(); ++l)
          laid_out.lines.emplace_back(layout->lineAt(l).textStart(), layout->lineAt(l).textLength());
        _blocks.push_back(std::move(laid_out));
      }
    }
    std::sort(_blocks.begin(), _blocks.end(),
              [](const LaidOutBlock& a, const LaidOutBlock& b) { return a.begin < b.begin; });
  }

  DrawnPages take_drawn() { return std::move(_drawn); }

 private:
  explicit Engine(QPdfEnginePrivate* d) : QPdfEngine(*d), _d(d) {}

  static QPdfEnginePrivate* _private_writing_to(QIODevice* out) {
    auto* d = new QPdfEnginePrivate;  // owned by the engine from here on
    d->outDevice = out;
    return d;
  }

  // Notes the text object the writer is about to write for `ti` drawn at
  // `p`, where it writes one: it draws nothing where the pen draws nothing
  // or the clip holds nothing, draws outlines where the transform is not
  // affine or the face has no file to embed, and no object without glyphs.
  void _note(const QPointF& p, const QTextItemInt& ti) {
    if (!_d->hasPen || (_d->clipEnabled && _d->allClipped)) return;
    if (_d->stroker.matrix.type() >= QTransform::TxProject) return;
    QFontEngine* engine = ti.fontEngine;
    if (!engine || engine->faceId().filename.isEmpty()) return;
    QVarLengthArray<glyph_t> glyphs;
    QVarLengthArray<QFixedPoint> positions;
    engine->getGlyphPositions(ti.glyphs, QTransform::fromTranslate(p.x(), p.y()), ti.flags, glyphs, positions);
    if (glyphs.isEmpty()) return;
    DrawnObject object;
    object.face = _face_of(engine);
    object.glyphs = QList<quint32>(glyphs.cbegin(), glyphs.cend());
    ObjectPlace& place = object.place;
    place.first = positions[0].x.toReal();
    place.last = positions[positions.size() - 1].x.toReal();
    place.left = place.first;
    place.right = place.first;
    qsizetype shown = 0;
    for (int g = 0; g < ti.glyphs.numGlyphs && shown < positions.size(); ++g) {
      if (ti.glyphs.attributes[g].dontPrint) continue;
      const qreal x = positions[shown++].x.toReal();
      place.left = std::min(place.left, x);
      place.right = std::max(place.right, x + ti.glyphs.effectiveAdvance(g).toReal());
    }
    place.size = engine->fontDef.pixelSize;
    if (engine->synthesized() & QFontEngine::SynthesizedStretch) place.stretch = engine->fontDef.stretch / 100.0;
    object.right_to_left = ti.flags.testFlag(QTextItem::RightToLeft);
    // Only a piece of a document's line is given its characters: nothing
    // else the pages draw is marked with text.
    if (ti.chars && ti.num_chars > 0 && _place(ti, object)) {
      object.text = QString(ti.chars, ti.num_chars);
      // Text of ASCII alone is drawn a glyph a character: its glyphs need
      // no telling apart.
      const bool ascii = std::all_of(ti.chars, ti.chars + ti.num_chars, [](QChar c) { return c.unicode() < 0x80; });
      if (!ascii) object.chars = _chars_of(ti, object.glyphs.size());
    }
    _drawn.pages.back().push_back(std::move(object));
  }

  // The face of `engine`, noted once.
  int _face_of(QFontEngine* engine) {
    const auto known = _faces.constFind(engine);
    if (known != _faces.constEnd()) return *known;
    QRawFont font;
    QRawFontPrivate::get(font)->setFontEngine(engine);
    _drawn.faces.push_back({face_names::postscript_name(font), font});
    const int index = int(_drawn.faces.size()) - 1;
    _faces.insert(engine, index);
    return index;
  }

  // The characters of `ti` and the glyphs of the `shown` the writer shows
  // that draw each: the glyphs of its cluster, from the first the layout's
  // clusters give it to the first of the next cluster. Empty where the
  // glyphs shown are not the item's own one for one (glyphs not printed
  // are left out).
  static std::vector<CharGlyphs> _chars_of(const QTextItemInt& ti, qsizetype shown) {
    const int count = ti.glyphs.numGlyphs;
    if (!ti.logClusters || count <= 0) return {};
    std::vector<qsizetype> index(std::size_t(count), -1);  // each glyph's place among those shown
    qsizetype next = 0;
    for (int g = 0; g < count; ++g) {
      if (ti.glyphs.attributes[g].dontPrint) continue;
      if (ti.glyphs.justifications[g].nKashidas) return {};
      index[std::size_t(g)] = next++;
    }
    if (next != shown) return {};
    const int base = ti.logClusters[0];
    // Where each character's cluster ends: the first glyph of the next.
    std::vector<int> ends(std::size_t(ti.num_chars), count);
    for (int u = ti.num_chars - 2; u >= 0; --u) {
      const int here = ti.logClusters[u];
      const int after = ti.logClusters[u + 1];
      ends[std::size_t(u)] = after != here ? after - base : ends[std::size_t(u) + 1];
    }
    std::vector<CharGlyphs> chars;
    std::vector<int> firsts;  // the first glyph of each character's cluster
    for (int u = 0; u < ti.num_chars; ++u) {
      const int first = ti.logClusters[u] - base;
      const int end = ends[std::size_t(u)];
      if (first < 0 || first >= count || end < first || end > count) return {};
      char32_t code_point = ti.chars[u].unicode();
      const bool pair = ti.chars[u].isHighSurrogate() && u + 1 < ti.num_chars && ti.chars[u + 1].isLowSurrogate();
      if (pair) code_point = QChar::surrogateToUcs4(ti.chars[u], ti.chars[u + 1]);
      CharGlyphs c{code_point, {}};
      for (int g = first; g < end; ++g) {
        if (index[std::size_t(g)] >= 0) c.glyphs.push_back(index[std::size_t(g)]);
      }
      chars.push_back(std::move(c));
      firsts.push_back(first);
      if (pair) ++u;
    }
    // The shaper puts a control that steers the order of the text around
    // it (drawn as a glyph of its own that takes no room) in the cluster of
    // the character before it: where such a cluster has a glyph for each of
    // its characters, each has its own, in order.
    for (std::size_t c = 0; c < chars.size();) {
      std::size_t end = c + 1;
      while (end < chars.size() && firsts[end] == firsts[c]) ++end;
      const bool steered = std::any_of(chars.begin() + std::ptrdiff_t(c), chars.begin() + std::ptrdiff_t(end),
                                       [](const CharGlyphs& ch) { return is_bidi_control(ch.code_point); });
      if (steered && chars[c].glyphs.size() == end - c) {
        const std::vector<qsizetype> glyphs = chars[c].glyphs;
        for (std::size_t k = c; k < end; ++k) chars[k].glyphs = {glyphs[k - c]};
      }
      c = end;
    }
    return chars;
  }

  // Notes which line of which block `ti`'s characters stand in, where they
  // point into a block told beforehand; false where they do not.
  bool _place(const QTextItemInt& ti, DrawnObject& object) {
    const auto at = reinterpret_cast<quintptr>(ti.chars);
    auto block = std::upper_bound(_blocks.begin(), _blocks.end(), at,
                                  [](quintptr a, const LaidOutBlock& b) { return a < b.begin; });
    if (block == _blocks.begin()) return false;
    --block;
    const quintptr past = at + quintptr(ti.num_chars) * sizeof(QChar);
    if (at >= block->end || past > block->end) return false;
    const int from = int((at - block->begin) / sizeof(QChar));
    const int to = from + ti.num_chars;
    const auto line = std::find_if(block->lines.begin(), block->lines.end(), [&](const std::pair<int, int>& l) {
      return from >= l.first && to <= l.first + l.second;
    });
    if (line == block->lines.end()) return false;
    const std::pair<std::size_t, std::size_t> key(std::size_t(block - _blocks.begin()),
                                                  std::size_t(line - block->lines.begin()));
    auto known = _lines.find(key);
    if (known == _lines.end()) {
      _drawn.lines.push_back({block->text, line->first, line->second, block->untyped});
      known = _lines.emplace(key, int(_drawn.lines.size()) - 1).first;
    }
    object.line = known->second;
    object.from = from;
    object.to = to;
    return true;
  }

  QPdfEnginePrivate* _d;
  DrawnPages _drawn;
  QHash<QFontEngine*, int> _faces;
  std::vector<LaidOutBlock> _blocks;                          // by where their characters are
  std::map<std::pair<std::size_t, std::size_t>, int> _lines;  // by block and line
};

PdfDrawing::PdfDrawing(QIODevice* out) : _engine(std::make_unique<Engine>(out)) {}

PdfDrawing::~PdfDrawing() = default;

void PdfDrawing::set_resolution(int dots_per_inch) { _engine->setResolution(dots_per_inch); }

void PdfDrawing::set_pdf_version(QPagedPaintDevice::PdfVersion version) {
  _engine->setPdfVersion(static_cast<QPdfEngine::PdfVersion>(static_cast<int>(version)));
}

void PdfDrawing::set_page_layout(const QPageLayout& layout) { _engine->setPageLayout(layout); }

QPageLayout PdfDrawing::page_layout() const { return _engine->pageLayout(); }

bool PdfDrawing::new_page() { return _engine->next_page(); }

void PdfDrawing::add_documents(const std::vector<const QTextDocument*>& documents) {
  _engine->add_documents(documents);
}

DrawnPages PdfDrawing::take_drawn() { return _engine->take_drawn(); }

QPaintEngine* PdfDrawing::paintEngine() const { return _engine.get(); }

int PdfDrawing::metric(PaintDeviceMetric metric) const { return _engine->metric(metric); }
