// The entry function's set-up steps: a write past the file-size limit that
// fails instead of ending the program, the high-density scaling variable and
// the application fonts beside the program.

#include "export/export_error.h"
#include "export_output/save_file.h"
#include "main.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

// The child of the file-size-limit test is this program started again with
// these variables set: the file it writes over, whether it calls
// prepare_environment() and whether the folder must keep new files out.
constexpr const char* CHILD_TARGET = "LORVI_TEST_CHILD_TARGET";
constexpr const char* CHILD_PREPARED = "LORVI_TEST_CHILD_PREPARED";
constexpr const char* CHILD_IN_PLACE = "LORVI_TEST_CHILD_IN_PLACE";

constexpr rlim_t SIZE_LIMIT = rlim_t{64} * 1024;
constexpr qsizetype NEW_SIZE = qsizetype{200} * 1024;
constexpr uid_t NOBODY = 65534;

int child_set_up_failed(const char* what) {
  std::cout << "set-up: " << what << std::endl;
  return 2;
}

// The child: SIGXFSZ at its default action (the test program may have left
// it ignored), prepare_environment() or not, a file-size limit of
// SIZE_LIMIT, then NEW_SIZE bytes written over the target by the export's
// writer. Prints the writer's error and exits with 0; exits with 1 when the
// write went through and with 2 when the child could not be set up.
int write_past_the_size_limit() {
  const QString target = qEnvironmentVariable(CHILD_TARGET);
  const bool in_place = qgetenv(CHILD_IN_PLACE) == "1";
  std::signal(SIGXFSZ, SIG_DFL);
  if (qgetenv(CHILD_PREPARED) == "1") prepare_environment();
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return child_set_up_failed("getrlimit");
  limit.rlim_cur = SIZE_LIMIT;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return child_set_up_failed("setrlimit");
  // Root passes every permission check: the in-place write runs as nobody,
  // whom the folder keeps out.
  if (in_place && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0))
    return child_set_up_failed("could not become nobody");
  const QByteArray folder = QFile::encodeName(QFileInfo(target).path());
  if ((::access(folder.constData(), W_OK) == 0) == in_place)
    return child_set_up_failed(in_place ? "the folder takes new files" : "the folder takes no new file");
  try {
    write_file_atomically(target, QByteArray(NEW_SIZE, 'n'));
  } catch (const ExportError& error) {
    std::cout << error.what() << std::endl;
    return 0;
  }
  std::cout << "written" << std::endl;
  return 1;
}

// How a child ended: by itself with `code`, or by `signal`; and what it
// printed.
struct ChildEnd {
  int code = -1;
  int signal = 0;
  QByteArray output;
};

// Starts this program afresh with `variables` added to the environment and
// its standard output going to `output_path`, and waits for its end.
ChildEnd run_child(const QProcessEnvironment& variables, const QString& output_path) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(variables);
  const QStringList list = environment.toStringList();
  std::vector<QByteArray> entries;
  entries.reserve(list.size());
  for (const QString& entry : list) entries.push_back(entry.toLocal8Bit());
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (QByteArray& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
  std::array<char*, 2> argv{program.data(), nullptr};
  const QByteArray output = QFile::encodeName(output_path);

  ChildEnd end;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    end.output = QByteArray("posix_spawn: ") + std::strerror(failed);
    return end;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      end.output = QByteArray("waitpid: ") + std::strerror(errno);
      return end;
    }
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  QFile file(output_path);
  if (file.open(QIODevice::ReadOnly)) end.output = file.readAll();
  return end;
}

}  // namespace

class TestEntry : public QObject {
  Q_OBJECT

 public:
  // Before the application object exists: a child run of the file-size-limit
  // test takes over the process here.
  static void initMain() {
    if (qEnvironmentVariableIsSet(CHILD_TARGET)) std::exit(write_past_the_size_limit());
  }

 private slots:
  // Under a file-size limit the new file cannot fit under, the export's
  // writer fails with "File too large" and keeps the earlier file, both
  // through a temporary file beside it and in place (a folder closed to new
  // files). The write runs in this program started afresh, with SIGXFSZ at
  // its default action; the unprepared rows, where the signal ends the child
  // at that write, show that the limit and the signal bind there.
  void a_write_past_the_size_limit_fails_data() {
    QTest::addColumn<bool>("in_place");
    QTest::addColumn<bool>("prepared");
    QTest::newRow("through a temporary file") << false << true;
    QTest::newRow("in place") << true << true;
    QTest::newRow("through a temporary file, unprepared") << false << false;
    QTest::newRow("in place, unprepared") << true << false;
  }

  void a_write_past_the_size_limit_fails() {
    QFETCH(bool, in_place);
    QFETCH(bool, prepared);
    QTemporaryDir dir;
    const QString folder = dir.filePath("out");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/Farm_Day_clues.txt";
    QByteArray before;
    for (int i = 0; i < 1000; ++i) before += char('a' + i % 26);
    {
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(before), before.size());
    }
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (in_place) {
      // Closed to its owner; as root, the child writes as nobody, whom the
      // folder (root's) keeps out and the file lets in.
      QVERIFY(QFile::setPermissions(dir.path(), owner | QFile::ReadOther | QFile::ExeOther));
      QVERIFY(
          QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
      QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    }
    const auto reopen = qScopeGuard([&] { QFile::setPermissions(folder, owner); });

    QProcessEnvironment variables;
    variables.insert(CHILD_TARGET, target);
    variables.insert(CHILD_PREPARED, prepared ? "1" : "0");
    variables.insert(CHILD_IN_PLACE, in_place ? "1" : "0");
    const ChildEnd end = run_child(variables, dir.filePath("child output"));
    const QString output = QString::fromLocal8Bit(end.output);
    if (!prepared) {
      QVERIFY2(end.signal == SIGXFSZ,
               qPrintable(QStringLiteral("exit %1, signal %2: %3").arg(end.code).arg(end.signal).arg(output)));
      return;
    }
    QVERIFY2(end.signal == 0, qPrintable(QStringLiteral("ended by signal %1").arg(end.signal)));
    QVERIFY2(end.code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(end.code).arg(output)));
    QVERIFY2(output.startsWith(QStringLiteral("File too large: ")), qPrintable(output));
    QVERIFY2(output.contains(target), qPrintable(output));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Farm_Day_clues.txt"});
  }

  void highdpi_variable_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << false << QByteArray() << QByteArray("1");
    QTest::newRow("zero") << true << QByteArray("0") << QByteArray("0");
    QTest::newRow("empty") << true << QByteArray("") << QByteArray("");
  }

  void highdpi_variable() {
    QFETCH(bool, set);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (set)
      qputenv("QT_ENABLE_HIGHDPI_SCALING", before);
    else
      qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
    prepare_environment();
    QVERIFY(qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"));
    QCOMPARE(qgetenv("QT_ENABLE_HIGHDPI_SCALING"), after);
  }

  void fonts_by_exact_suffix() {
    QTemporaryDir dir;
    const QString font = QStringLiteral(LORVI_SOURCE_DIR "/src/assets/fonts/Quicksand-Regular.ttf");
    QVERIFY(QFile::exists(font));
    for (const char* name : {"a.ttf", "b.otf", "c.TTF", "d.txt"}) QVERIFY(QFile::copy(font, dir.filePath(name)));
    QVERIFY(QDir().mkdir(dir.filePath("nested.ttf.d")));

    QStringList registered = register_application_fonts(dir.path());
    registered.sort();
    QCOMPARE(registered, QStringList({dir.filePath("a.ttf"), dir.filePath("b.otf")}));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Quicksand")));
  }

  void missing_fonts_folder() {
    QTemporaryDir dir;
    QVERIFY(register_application_fonts(dir.filePath("absent")).isEmpty());
    QFile file(dir.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(register_application_fonts(file.fileName()).isEmpty());
  }

  void fonts_folder_beside_the_program() {
    QCOMPARE(application_fonts_dir(), QCoreApplication::applicationDirPath() + QStringLiteral("/assets/fonts"));
  }
};

QTEST_MAIN(TestEntry)
#include "test_entry.moc"
