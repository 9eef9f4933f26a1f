// Long work away from the window's thread, and work in steps on it: the
// window's thread keeps running its event loop meanwhile, a progress dialog
// modal to the window is on show, and the result (or the error) comes back.

#include "ui/long_task.h"

#include <QApplication>
#include <QMainWindow>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class TestLongTask : public QObject {
  Q_OBJECT

 private slots:
  void work_runs_while_the_window_answers() {
    QMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QThread* window_thread = QThread::currentThread();

    // The work waits until a timer of the window's thread has fired, and
    // notes what was modal meanwhile.
    std::atomic<bool> ticked{false};
    QString modal_class;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer::singleShot(20, &window, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modal_class = QString::fromLatin1(modal->metaObject()->className());
        modality = modal->windowModality();
      }
      ticked = true;
    });
    const auto [answer, worker_thread] = run_long_task(&window, QStringLiteral("Working"), [&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ticked && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return std::make_pair(ticked ? 42 : -1, QThread::currentThread());
    });
    QCOMPARE(answer, 42);
    QVERIFY(worker_thread != window_thread);
    QCOMPARE(modal_class, QStringLiteral("BusyDialog"));
    QCOMPARE(modality, Qt::WindowModal);
    // The dialog is gone with the work.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(window.findChildren<BusyDialog*>().isEmpty());
  }

  void errors_reach_the_caller() {
    QMainWindow window;
    bool thrown = false;
    try {
      run_long_task(&window, QStringLiteral("Working"), []() -> int { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error& error) {
      thrown = QString::fromUtf8(error.what()) == QStringLiteral("disk full");
    }
    QVERIFY(thrown);
    QVERIFY(window.findChildren<BusyDialog*>().isEmpty());
  }

  void busy_dialog_stays_until_the_work_is_done() {
    QMainWindow window;
    BusyDialog dialog(QStringLiteral("Working"), &window);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());
  }

  void steps_show_progress_and_run_the_event_loop() {
    QMainWindow window;
    window.show();
    StepProgress progress(&window, QStringLiteral("Listing %L1 words"));
    bool ran = false;
    QTimer::singleShot(0, &window, [&] { ran = true; });
    progress.step(10, 40);
    QVERIFY(ran);  // the window's events ran during the step
    const QList<BusyDialog*> dialogs = window.findChildren<BusyDialog*>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs.first()->isVisible());
    QCOMPARE(dialogs.first()->value(), 10);
    QCOMPARE(dialogs.first()->maximum(), 40);
    QCOMPARE(dialogs.first()->labelText(), QStringLiteral("Listing 40 words"));
    progress.step(30, 40);
    QCOMPARE(dialogs.first()->value(), 30);
    progress.step(40, 40);
    QTRY_VERIFY(window.findChildren<BusyDialog*>().isEmpty());
  }

  // Work that ends within the quiet time shows no dialog; the window's
  // events run between its steps all the same.
  void quick_paced_work_shows_no_dialog() {
    QMainWindow window;
    window.show();
    PacedWork work(&window, QStringLiteral("Working"), 10'000);
    bool ran = false;
    QTimer::singleShot(0, &window, [&] { ran = true; });
    work.step();
    QVERIFY(ran);
    work.run([] {});
    QVERIFY(window.findChildren<BusyDialog*>().isEmpty());
  }

  // Work that goes on past the quiet time brings the dialog, also while a
  // piece of it runs away from the window's thread, and takes it along.
  void paced_work_past_its_quiet_time_shows_the_dialog() {
    QMainWindow window;
    window.show();
    QThread* window_thread = QThread::currentThread();
    {
      PacedWork work(&window, QStringLiteral("Exporting"), 50);
      std::atomic<bool> dialog_seen{false};
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        for (const BusyDialog* dialog : window.findChildren<BusyDialog*>())
          if (dialog->isVisible() && dialog->labelText() == QStringLiteral("Exporting")) dialog_seen = true;
      });
      watch.start(5);
      QThread* away_thread = nullptr;
      work.run([&] {
        away_thread = QThread::currentThread();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!dialog_seen && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
      QVERIFY(dialog_seen);
      QVERIFY(away_thread != window_thread);
      work.step();
      QCOMPARE(window.findChildren<BusyDialog*>().size(), 1);
    }
    QVERIFY(window.findChildren<BusyDialog*>().isEmpty());
  }

  void paced_work_passes_errors_on() {
    QMainWindow window;
    PacedWork work(&window, QStringLiteral("Working"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, work.run([] { throw std::runtime_error("disk full"); }));
    // The lasting threads go on serving.
    int answer = 0;
    work.run([&] { answer = 42; });
    QCOMPARE(answer, 42);
  }

  void side_by_side_runs_every_job_once_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("many") << 200;
  }

  void side_by_side_runs_every_job_once() {
    QFETCH(int, count);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    std::mutex guard;
    QSet<QThread*> threads;
    run_side_by_side(count, [&](int i) {
      ++runs[static_cast<size_t>(i)];
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::lock_guard lock(guard);
      threads.insert(QThread::currentThread());
    });
    for (const std::atomic<int>& n : runs) QCOMPARE(n.load(), 1);
    if (count > 50 && QThread::idealThreadCount() > 1) QVERIFY(threads.size() > 1);
  }

  void side_by_side_passes_the_first_error_on() {
    std::atomic<int> ran{0};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, run_side_by_side(100, [&](int i) {
                               ++ran;
                               if (i == 3) throw std::runtime_error("no memory");
                               std::this_thread::sleep_for(std::chrono::milliseconds(2));
                             }));
    QVERIFY(ran < 100);
  }
};

QTEST_MAIN(TestLongTask)
#include "test_long_task.moc"
