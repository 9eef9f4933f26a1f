#pragma once
// The export's PDF as Qt's own PDF writer writes it, with a note of each
// text object, made as the writer writes the object: the face and glyphs
// it draws and where, and, for an object that draws a piece of a line of
// the documents the pages draw, which characters of which line. Page k's
// n-th text object is the n-th noted for page k, so that what the file's
// glyphs stand for is known from the drawing itself, never found afterwards
// by comparing glyphs. This is the one place that reaches into the
// writer's own classes (Qt's private API), and it changes nothing the
// writer writes.

#include "export_pdf_text/glyph_clusters.h"

#include <QList>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class QTextDocument;

// A face that text objects draw with.
struct ObjectFace {
  QString postscript_name;  // empty where the face's own tables give none
  QRawFont font;
};

// A line of a document that the pages draw: the text of its block, where
// the line stands in it, and where the block holds characters that stand
// for nothing (the room the export puts beside keycaps), in order.
struct DrawnLine {
  QString block_text;
  int start = 0;
  int length = 0;
  QList<qsizetype> untyped;
};

// Where a text object draws, across, in the coordinates its line is drawn
// in: from the left of its leftmost glyph to the right of its rightmost,
// and where its first and its last glyph (as shown) are placed; the size
// the writer sets its face at, and how far it stretches it across (1 for
// not at all).
struct ObjectPlace {
  qreal left = 0;
  qreal right = 0;
  qreal first = 0;
  qreal last = 0;
  qreal size = 0;
  qreal stretch = 1;
};

// A text object of a page, as the writer draws it.
struct DrawnObject {
  int face = -1;          // in DrawnPages::faces
  QList<quint32> glyphs;  // the face's glyphs, in the order the object shows them
  ObjectPlace place;
  // The characters it draws, in typed order, and the glyphs that draw each
  // (their indexes in `glyphs`, a cluster's glyphs for each of its
  // characters); empty where the drawing gave none (glyphs drawn alone).
  QString text;
  std::vector<CharGlyphs> chars;
  bool right_to_left = false;
  // Its line in DrawnPages::lines, and where its characters stand in the
  // line's block text; -1 for an object of no document's line.
  int line = -1;
  int from = -1;
  int to = -1;
};

// What the pages draw as text: each page's text objects, in the order the
// writer wrote them.
struct DrawnPages {
  std::vector<ObjectFace> faces;
  std::vector<DrawnLine> lines;
  std::vector<std::vector<DrawnObject>> pages;
};

// A paint device that writes a PDF as QPdfWriter does (the same bytes) and
// notes its text objects as they are written.
class PdfDrawing : public QPaintDevice {
 public:
  // Writes the file to `out`, which must stay open until painting ends.
  explicit PdfDrawing(QIODevice* out);
  ~PdfDrawing() override;
  PdfDrawing(const PdfDrawing&) = delete;
  PdfDrawing& operator=(const PdfDrawing&) = delete;

  void set_resolution(int dots_per_inch);
  void set_pdf_version(QPagedPaintDevice::PdfVersion version);
  void set_page_layout(const QPageLayout& layout);
  QPageLayout page_layout() const;
  // Ends the page and begins the next; false when the file cannot take it.
  bool new_page();

  // The documents whose lines the pages draw, laid out as they will be
  // drawn: each text object drawn from one of their lines is noted as a
  // piece of it. Told before painting begins; they must stay as they are
  // until it ends.
  void add_documents(const std::vector<const QTextDocument*>& documents);

  // The text objects written, handed over once the painting has ended
  // (the writer notes none after).
  DrawnPages take_drawn();

  QPaintEngine* paintEngine() const override;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  class Engine;
  std::unique_ptr<Engine> _engine;
};
