// Background jobs: long work away from the window's thread, which keeps
// running its event loop meanwhile; they report on the caller's thread, and
// when they go their work is asked to stop and ends on its own, without
// being waited for.

#include "ui/long_task.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class TestLongTask : public QObject {
  Q_OBJECT

 private slots:
  // A background job runs on a thread of its own while the caller's event
  // loop goes on; what it posts and its end come back on the caller's
  // thread, in order, and the next job may start from the end of the last.
  void background_job_reports_on_the_callers_thread() {
    BackgroundJob job;
    QThread* here = QThread::currentThread();
    std::atomic<bool> ticked{false};
    QThread* worker = nullptr;
    QStringList heard;
    QTimer::singleShot(10, &job, [&] { ticked = true; });
    const BackgroundJob::Post post = job.poster();
    QVERIFY(job.start(
        [&](const std::stop_token&) {
          worker = QThread::currentThread();
          post([&] { heard << QStringLiteral("posted") << (QThread::currentThread() == here ? "here" : "away"); });
          // Ends only once the caller's timer has fired: the caller is not
          // waiting inside the work.
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!ticked && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] {
          heard << QStringLiteral("done") << (QThread::currentThread() == here ? "here" : "away");
          QVERIFY(!job.running());
          QVERIFY(job.start([](const std::stop_token&) {}, [&] { heard << QStringLiteral("next"); }));
        }));
    QVERIFY(job.running());
    QVERIFY(!job.start([](const std::stop_token&) {}, {}));  // one at a time
    // Each work's end is told before its `done`, and so before the next
    // work that `done` starts.
    QObject::connect(&job, &BackgroundJob::finished, &job, [&] { heard << QStringLiteral("finished"); });
    QSignalSpy finished(&job, &BackgroundJob::finished);
    QVERIFY(finished.wait(10'000));
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY(ticked);
    QVERIFY(worker && worker != here);
    QCOMPARE(heard, (QStringList{"posted", "here", "finished", "done", "here", "finished", "next"}));
  }

  // `done` may let its job go, with the job's owner (a dialog that a
  // handler of its result closes): nothing touches the job after it, which
  // the sanitizers would tell.
  void background_job_may_go_in_its_done() {
    auto* owner = new QObject;
    auto* job = new BackgroundJob(owner);
    const QPointer<BackgroundJob> watched(job);
    bool done = false;
    QVERIFY(job->start([](const std::stop_token&) {},
                       [&] {
                         done = true;
                         delete owner;
                       }));
    QTRY_VERIFY(done);
    QVERIFY(!watched);
  }

  // A receiver of `finished` may let the job go too: `done` is then not
  // called.
  void background_job_may_go_when_it_tells_it_has_finished() {
    auto* owner = new QObject;
    auto* job = new BackgroundJob(owner);
    bool done = false;
    QObject::connect(job, &BackgroundJob::finished, owner, [&] { delete owner; });
    const QPointer<QObject> watched(owner);
    QVERIFY(job->start([](const std::stop_token&) {}, [&] { done = true; }));
    QTRY_VERIFY(!watched);
    QTest::qWait(20);
    QVERIFY(!done);
  }

  // A job that goes while its work runs asks the work to stop and lets it
  // go without waiting for it: the work ends on its own afterwards, and
  // nothing is reported, neither what it posts nor its end.
  void background_job_going_lets_its_work_end_on_its_own() {
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> may_end{false};
    std::atomic<bool> ended{false};
    bool reported = false;
    {
      BackgroundJob job;
      const BackgroundJob::Post post = job.poster();
      job.start(
          [&, post](const std::stop_token& stop) {
            started = true;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!(stop.stop_requested() && may_end) && std::chrono::steady_clock::now() < give_up)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = stop.stop_requested();
            post([&] { reported = true; });
            ended = true;
          },
          [&] { reported = true; });
      QTRY_VERIFY(started);
    }
    // The job has gone while its work still runs.
    QVERIFY(!ended);
    may_end = true;
    BackgroundJob::wait_for_work_let_go();
    QVERIFY(ended);
    QVERIFY(stopped);
    QTest::qWait(20);
    QVERIFY(!reported);
  }

  // What the work holds is let go on the worker, not on the caller's thread.
  void background_job_lets_go_of_the_work_on_its_thread() {
    struct Held {
      QThread** where = nullptr;
      ~Held() { *where = QThread::currentThread(); }
    };
    QThread* released = nullptr;
    QThread* worker = nullptr;
    std::atomic<bool> go{false};
    BackgroundJob job;
    auto held = std::make_shared<Held>();
    held->where = &released;
    job.start(
        [held, &worker, &go](const std::stop_token&) {
          while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          worker = QThread::currentThread();
        },
        {});
    held.reset();  // the work's copy is the last
    go = true;
    QSignalSpy finished(&job, &BackgroundJob::finished);
    QVERIFY(finished.wait(10'000));
    QVERIFY(worker);
    QCOMPARE(released, worker);
  }
};

QTEST_MAIN(TestLongTask)
#include "test_long_task.moc"
