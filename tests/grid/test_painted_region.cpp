// The part of a widget being painted, told to what it paints while it
// paints, and to nothing else.

#include "grid/painted_region.h"

#include <QTest>
#include <QWidget>

#include <thread>

class TestPaintedRegion : public QObject {
  Q_OBJECT

 private slots:
  void told_to_its_widget_while_it_paints() {
    QWidget viewport;
    QWidget other;
    const QRegion outer_region(0, 0, 10, 10);
    const QRegion inner_region(20, 20, 5, 5);
    QVERIFY(PaintedRegion::of(&viewport).isEmpty());
    {
      const PaintedRegion painting(&viewport, outer_region);
      QCOMPARE(PaintedRegion::of(&viewport), outer_region);
      QVERIFY(PaintedRegion::of(&other).isEmpty());
      QVERIFY(PaintedRegion::of(nullptr).isEmpty());
      {
        // Another widget painted meanwhile: each is told its own.
        const PaintedRegion inner(&other, inner_region);
        QCOMPARE(PaintedRegion::of(&other), inner_region);
        QCOMPARE(PaintedRegion::of(&viewport), outer_region);
      }
      QVERIFY(PaintedRegion::of(&other).isEmpty());
      // Painting on another thread (the export's copy of the scene) is told
      // nothing of the window's.
      QRegion seen_elsewhere(1, 1, 1, 1);
      std::thread([&] { seen_elsewhere = PaintedRegion::of(&viewport); }).join();
      QVERIFY(seen_elsewhere.isEmpty());
    }
    QVERIFY(PaintedRegion::of(&viewport).isEmpty());
  }
};

QTEST_MAIN(TestPaintedRegion)
#include "test_painted_region.moc"
