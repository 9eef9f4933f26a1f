// The disposal of a long list of rows taken away whole: out of sight at
// once, deleted a slice at each turn of the event loop and the list after
// its rows, cut off from the widget that held it.

#include "word_list/list_disposal.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One turn of the event loop, with the deletions it asked for done.
void turn() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

qsizetype alive(const QList<QPointer<QWidget>>& widgets) {
  return std::count_if(widgets.begin(), widgets.end(), [](const QPointer<QWidget>& w) { return !w.isNull(); });
}

}  // namespace

class TestListDisposal : public QObject {
  Q_OBJECT

 private slots:
  // Deleting a list of thousands of rows at once would hold the window as
  // long as deleting them one by one: each turn deletes one slice, and the
  // list goes only after its last row.
  void deletes_a_slice_at_each_turn() {
    QWidget holder;
    auto* scroll = new QScrollArea(&holder);
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("wordList"));
    auto* layout = new QVBoxLayout(list);
    constexpr int ROWS = 1000;
    QList<QWidget*> going;
    QList<QPointer<QWidget>> rows;
    for (int i = 0; i < ROWS; ++i) {
      auto* row = new QLabel(QString::number(i), list);
      layout->addWidget(row);
      going.append(row);
      rows.append(row);
    }
    scroll->setWidget(list);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));

    auto* disposal = new ListDisposal(&holder);
    QCOMPARE(disposal->take_out(scroll), list);
    // Out of the scroll area and out of sight, and no longer the list of
    // that name, but still in the holder's window.
    QCOMPARE(scroll->widget(), nullptr);
    QVERIFY(list->isHidden());
    QVERIFY(list->objectName().isEmpty());
    QCOMPARE(list->parentWidget(), &holder);
    QCOMPARE(list->layout(), nullptr);

    const QPointer<QWidget> list_alive = list;
    qsizetype rows_left_when_list_went = -1;
    connect(list, &QObject::destroyed, this, [&] { rows_left_when_list_went = alive(rows); });
    disposal->discard(list, going);
    QCOMPARE(alive(rows), ROWS);  // nothing deleted before the next turn

    int turns = 0;
    while (list_alive && turns < 100) {
      const qsizetype before = alive(rows);
      turn();
      ++turns;
      QVERIFY2(before - alive(rows) <= ListDisposal::SLICE, qPrintable(QString::number(before - alive(rows))));
    }
    QVERIFY(!list_alive);
    QCOMPARE(rows_left_when_list_went, 0);
    QCOMPARE(turns, ROWS / ListDisposal::SLICE + 1);
    // A list taken away after the last one went goes too.
    auto* second = new QWidget(&holder);
    const QPointer<QWidget> second_alive = second;
    disposal->discard(second, {});
    turn();
    QVERIFY(!second_alive);
  }

  // A row being deleted may still signal (a clue field that loses the
  // focus): none of its signals reaches the holder any more, while those
  // to others still do.
  void discarded_widgets_answer_the_holder_no_more() {
    QWidget holder;
    auto* list = new QWidget(&holder);
    auto* row = new QPushButton(list);
    int to_holder = 0;
    int to_other = 0;
    QObject other;
    connect(row, &QPushButton::clicked, &holder, [&] { ++to_holder; });
    connect(row, &QPushButton::clicked, &other, [&] { ++to_other; });
    row->click();
    QCOMPARE(to_holder, 1);

    auto* disposal = new ListDisposal(&holder);
    disposal->discard(list, {row});
    row->click();
    QCOMPARE(to_holder, 1);
    QCOMPARE(to_other, 2);
  }
};

QTEST_MAIN(TestListDisposal)
#include "test_list_disposal.moc"
