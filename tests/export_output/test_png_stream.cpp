// The PNG encoder: what it writes reads back as the same pixels, whatever the
// image's shape and however its rows arrive; misuse and failed writes throw.

#include "export/export_error.h"
#include "export_output/png_stream.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Opaque noise with runs of one colour, so that both kinds of row occur.
QImage test_image(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QRandomGenerator random(42);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, (x / 5 + y) % 3 == 0 ? 0xFFF8E1F0 : 0xFF000000 | random.bounded(0x1000000));
  return image;
}

}  // namespace

class TestPngStream : public QObject {
  Q_OBJECT

 private slots:
  void reads_back_the_same_pixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("band");  // rows per call
    QTest::newRow("one pixel") << 1 << 1 << 1;
    QTest::newRow("one row at a time") << 7 << 33 << 1;
    QTest::newRow("bands across pieces") << 300 << 65 << 10;
    QTest::newRow("whole, many pieces") << 129 << 200 << 200;
  }

  void reads_back_the_same_pixels() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, band);
    const QImage image = test_image(width, height);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PngStream png(buffer, "t.png", width, height, 11811);
    for (int top = 0; top < height; top += band) {
      const int rows = std::min(band, height - top);
      // A band image taller than the rows it hands over, reused each time.
      QImage part = image.copy(0, top, width, band);
      png.write_rows(part, rows);
    }
    png.finish();
    QImage back;
    QVERIFY(back.loadFromData(buffer.data(), "PNG"));
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.format(), QImage::Format_RGB32);
    QVERIFY(back == image);
    QCOMPARE(back.dotsPerMeterX(), 11811);
    QCOMPARE(back.dotsPerMeterY(), 11811);
  }

  // Images of different widths written one after another through the same
  // piece buffers, as a set of images is.
  void shared_buffers_read_back() {
    PngStream::Buffers buffers;
    for (const QSize size : {QSize(40, 70), QSize(130, 100), QSize(9, 33), QSize(130, 64)}) {
      const QImage image = test_image(size.width(), size.height());
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      write_png(buffer, "t.png", image, 11811, &buffers);
      QImage back;
      QVERIFY(back.loadFromData(buffer.data(), "PNG"));
      QVERIFY2(back == image, qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
  }

  void misuse_throws() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PngStream png(buffer, "t.png", 4, 2, 11811);
    QVERIFY_THROWS_EXCEPTION(ExportError, png.write_rows(test_image(5, 1)));  // too wide
    QVERIFY_THROWS_EXCEPTION(ExportError, png.finish());                      // rows missing
    png.write_rows(test_image(4, 2));
    QVERIFY_THROWS_EXCEPTION(ExportError, png.write_rows(test_image(4, 1)));  // one too many
  }

  void a_failed_write_throws() {
    QBuffer closed;  // never opened: every write fails
    QVERIFY_THROWS_EXCEPTION(ExportError, PngStream(closed, "t.png", 4, 4, 11811));
  }
};

QTEST_GUILESS_MAIN(TestPngStream)
#include "test_png_stream.moc"
