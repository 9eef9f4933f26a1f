/*
 * Checks the functions of source_digest, from the rules on single names up to the complete
 * Markdown digest that export_context writes. Fixture makes a throwaway source folder, put and
 * link fill it, and the functions under test then read it from disk. run_export stands between the
 * tests and export_context: it pins the clock and requires the printed report to equal the
 * returned line. Tests of a full export also read the written file back and check its text. Each
 * test that touches the disk makes a Fixture of its own, so none depends on what another left
 * behind.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "launcher/source_digest.h"

namespace {

// Missing parent folders are made on the way, so "a/deeper/README" needs no set-up. An existing
// file is truncated, and the content is on disk by the time put returns, because the QFile closes
// as it goes out of scope.
void put(const QString& root, const QString& relative, const QByteArray& content = QByteArray()) {
  const QString path = root + '/' + relative;
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // A failed check returns from this helper alone: the running test is marked as failed but
  // carries on with its next line.
  QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
  f.write(content);
}

// The target is stored as plain text and need not exist, which lets a test make a dangling link.
// The folder that holds the new link must already be there.
void link(const QString& target, const QString& path) {
  QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0,
           qPrintable(path));
}

// A file that cannot be opened reads as empty, so callers compare against text that is not empty
// to notice a missing file.
QByteArray read(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

// One-digit month, day, hour and minute show that the header pads with zeros, and the 42 seconds
// must not appear: the digest prints "2026-03-05 07:09".
QDateTime fixed_time() { return QDateTime(QDate(2026, 3, 5), QTime(7, 9, 42)); }

// A fresh folder with the given name inside a temporary folder, links
// resolved.
struct Fixture {
  // Deletes the folder and everything in it when the Fixture goes out of scope, so a test that
  // takes permissions away has to give them back first.
  QTemporaryDir tmp;
  QString root;
  // The name matters to the expected texts: it is the first line of the tree, "crosswords/".
  explicit Fixture(const QString& name = QStringLiteral("crosswords")) {
    QDir(tmp.path()).mkdir(name);
    // The folder has to exist by now, since canonicalFilePath gives an empty string for a missing
    // path. Resolving links here lets tests put root straight into the expected texts, such as the
    // source root line and the error messages.
    root = QFileInfo(tmp.path() + '/' + name).canonicalFilePath();
  }
  // Lies beside the source root, not in it, and is not created here, so an export normally has to
  // create it.
  QString out() const { return tmp.path() + QStringLiteral("/out"); }
  QString digest_path() const { return out() + '/' + source_digest::FILE_NAME; }
};

// Runs the export with the fixed clock and its report captured; returns the
// reported line.
QString run_export(const QString& root, const QString& output_dir) {
  std::FILE* captured = std::tmpfile();
  const QString line = source_digest::export_context(root, output_dir, fixed_time, captured);
  // A stream that was just written to must be repositioned before it can be read; this also goes
  // back to the start of the report.
  std::rewind(captured);
  char buffer[4096] = {};
  // Reads at most 4095 bytes. A longer report would be cut short and so fail the comparison below.
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, captured);
  std::fclose(captured);
  // The printed text must be the returned line plus one line feed and nothing more. Otherwise the
  // marker is returned, which matches no line that a test expects.
  if (QString::fromUtf8(buffer, static_cast<qsizetype>(got)) != line + '\n') return QStringLiteral("<not printed>");
  return line;
}

}  // namespace

class TestSourceDigest : public QObject {
  Q_OBJECT

 private slots:
  // An empty tag does not mean that a file is left out: "README" is included without one, while
  // "tool.py" is excluded and also has none.
  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("included");
    QTest::addColumn<QString>("tag");

    QTest::newRow("README") << "README" << true << "";
    QTest::newRow("README.md") << "README.md" << true << "markdown";
    // Suffixes are compared without regard to case, as with "ci.YML" below, whereas whole names
    // such as "README" must match exactly.
    QTest::newRow("upper-case suffix") << "NOTES.MD" << true << "markdown";
    QTest::newRow("last suffix counts") << "a.b.md" << true << "markdown";
    QTest::newRow(".gitignore by name, no tag") << ".gitignore" << true << "";
    QTest::newRow("hidden file with a suffix") << ".env.json" << true << "json";
    QTest::newRow("source") << "grid.cpp" << true << "cpp";
    QTest::newRow("header") << "grid.h" << true << "cpp";
    QTest::newRow("launcher") << "run.cpp" << true << "cpp";
    QTest::newRow("build set-up") << "CMakeLists.txt" << true << "text";
    QTest::newRow("package list") << "install-deps" << true << "";
    QTest::newRow("shell script") << "build_app.sh" << true << "bash";
    QTest::newRow("config") << "setup.cfg" << true << "ini";
    QTest::newRow("yaml") << "ci.YML" << true << "yaml";
    // The same word is also a skipped folder name. As a file it is merely not included, so the
    // tree still shows it, as hidden_and_skipped checks.
    QTest::newRow("file named build") << "build" << false << "";
    QTest::newRow("Makefile") << "Makefile" << false << "";
    QTest::newRow("other language") << "tool.py" << false << "";
    QTest::newRow("names are case-sensitive") << "readme" << false << "";
    QTest::newRow("trailing dot") << "notes." << false << "";
    // A leading dot alone does not start a suffix, so ".md" counts as a name without one, while
    // ".env.json" has the suffix "json".
    QTest::newRow("only a leading dot") << ".md" << false << "";
  }

  void names() {
    QFETCH(QString, name);
    QFETCH(bool, included);
    QFETCH(QString, tag);
    QCOMPARE(source_digest::should_include(name), included);
    QCOMPARE(source_digest::language_tag(name), tag);
  }

  void skipped_folders_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("skipped");
    for (const char* name : {"build", "build-san", "build-sanitize", "dist", "output", "media", "node_modules", ".git",
                             "env", "venv", ".venv", "CMakeFiles", "Testing", ".cache"})
      QTest::newRow(name) << QString(name) << true;
    // Near misses that prove the match is on the whole name and its case: "builds" and
    // "environment" only begin like skipped names, and "Build" differs in one capital.
    for (const char* name : {"Build", "builds", "src", "docs", "environment"})
      QTest::newRow(name) << QString(name) << false;
  }

  void skipped_folders() {
    QFETCH(QString, name);
    QFETCH(bool, skipped);
    QCOMPARE(source_digest::is_skipped_folder(name), skipped);
  }

  // Pins the complete layout byte for byte. Note that .gitignore has a contents entry and a
  // section but no line in the tree, which leaves hidden names out.
  void whole_digest() {
    Fixture fx;
    put(fx.root, "README.md", "# Hi\n");
    put(fx.root, ".gitignore", "build/\n");
    put(fx.root, "docs/a.md", "A");
    put(fx.root, "docs/b.md", "");

    const QString line = run_export(fx.root, fx.out());
    const QByteArray digest = read(fx.digest_path());
    // Each section puts one line feed after the file's text, whatever that text ends with. Thus "#
    // Hi\n" is followed by a blank line, "A" is not, and the empty b.md leaves a single blank line
    // between its fences.
    const QString expected = QString::fromUtf8(
                                 "# Lorvi's Crosswords — Full Codebase Context\n"
                                 "\n"
                                 "_Generated: 2026-03-05 07:09_\n"
                                 "\n"
                                 "_Source root: `%1`_\n"
                                 "\n"
                                 "---\n"
                                 "\n"
                                 "## Project Structure\n"
                                 "\n"
                                 "```\n"
                                 "crosswords/\n"
                                 "├── README.md\n"
                                 "└── docs/\n"
                                 "    ├── a.md\n"
                                 "    └── b.md\n"
                                 "```\n"
                                 "\n"
                                 "---\n"
                                 "\n"
                                 "## Table of Contents\n"
                                 "\n"
                                 "- `.gitignore`\n"
                                 "- `README.md`\n"
                                 "- `docs/a.md`\n"
                                 "- `docs/b.md`\n"
                                 "\n"
                                 "---\n"
                                 "\n"
                                 "## `.gitignore`\n"
                                 "\n"
                                 "```\n"
                                 "build/\n"
                                 "\n"
                                 "```\n"
                                 "\n"
                                 "## `README.md`\n"
                                 "\n"
                                 "```markdown\n"
                                 "# Hi\n"
                                 "\n"
                                 "```\n"
                                 "\n"
                                 "## `docs/a.md`\n"
                                 "\n"
                                 "```markdown\n"
                                 "A\n"
                                 "```\n"
                                 "\n"
                                 "## `docs/b.md`\n"
                                 "\n"
                                 "```markdown\n"
                                 "\n"
                                 "```\n")
                                 .arg(fx.root);
    QCOMPARE(QString::fromUtf8(digest), expected);
    // Counts code points, not bytes or UTF-16 units: the dash in the title is one character but
    // three bytes in UTF-8.
    const qint64 characters = expected.toUcs4().size();
    QCOMPARE(line, QStringLiteral("[Context export] 4 files → code_Tobrin_LorvCrosswords.md (%1 KB, ~%2 tokens)")
                       .arg(qRound(digest.size() / 1024.0))
                       .arg(characters / 4));
  }

  // With nothing to collect, the export still succeeds and writes a digest. The tree shows tool.py
  // and the empty folder, because it is not limited to included files.
  void empty_root() {
    Fixture fx;
    put(fx.root, "tool.py", "print()\n");
    QDir(fx.root).mkdir("sub");
    const QString line = run_export(fx.root, fx.out());
    // The token figure is left open because the digest holds the root's path, whose length depends
    // on the temporary folder.
    QVERIFY2(line.startsWith("[Context export] 0 files → code_Tobrin_LorvCrosswords.md (0 KB, ~"), qPrintable(line));
    const QString digest = QString::fromUtf8(read(fx.digest_path()));
    QVERIFY(digest.contains("```\ncrosswords/\n├── sub/\n└── tool.py\n```\n"));
    // The contents list is empty, so its blank lines run together and the closing rule ends the
    // file, with no section after it.
    QVERIFY2(digest.endsWith("## Table of Contents\n\n\n---\n"), qPrintable(digest));
  }

  void hidden_and_skipped() {
    Fixture fx;
    put(fx.root, ".gitignore", "x");
    put(fx.root, ".env.json", "{}");
    put(fx.root, ".hidden/x.md", "x");
    put(fx.root, "build/x.md", "x");
    put(fx.root, "build-san/x.md", "x");
    put(fx.root, "node_modules/x.json", "x");
    put(fx.root, "CMakeFiles/x.txt", "x");
    put(fx.root, "src/build", "a file named build");
    put(fx.root, "src/main.cpp", "int main() {}\n");
    // Hidden files are collected when their names qualify, but hidden folders are not entered:
    // .env.json is there and .hidden/x.md is not. src/build is absent because its name is not an
    // included one.
    QCOMPARE(source_digest::collect_files(fx.root), (QStringList{".env.json", ".gitignore", "src/main.cpp"}));
    const auto tree = source_digest::build_tree(fx.root);
    QVERIFY(tree.ok);
    QCOMPARE(tree.text, QString::fromUtf8("crosswords/\n"
                                          "└── src/\n"
                                          "    ├── build\n"
                                          "    └── main.cpp"));
  }

  // Collection and tree order differ. Collection lists a folder's own files before going into its
  // subfolders, while the tree sorts files and folders together, so a/ stands between _x.md and
  // z.md there but comes last here.
  void collection_order() {
    Fixture fx;
    put(fx.root, "z.md");
    put(fx.root, "a/b.md");
    put(fx.root, "a/deeper/README");
    put(fx.root, "a/deeper/NOTES.MD");
    put(fx.root, "B.md");
    put(fx.root, "_x.md");
    put(fx.root, "10.md");
    put(fx.root, "2.md");
    // Order goes by character code, not by language or number: "10" comes before "2", capitals
    // before the underscore, and é (U+00E9) after z (U+007A).
    put(fx.root, QString::fromUtf8("é.md"));
    QCOMPARE(source_digest::collect_files(fx.root),
             (QStringList{"10.md", "2.md", "B.md", "_x.md", "z.md", QString::fromUtf8("é.md"), "a/b.md",
                          "a/deeper/NOTES.MD", "a/deeper/README"}));
    QCOMPARE(source_digest::build_tree(fx.root).text, QString::fromUtf8("crosswords/\n"
                                                                        "├── 10.md\n"
                                                                        "├── 2.md\n"
                                                                        "├── B.md\n"
                                                                        "├── _x.md\n"
                                                                        "├── a/\n"
                                                                        "│   ├── b.md\n"
                                                                        "│   └── deeper/\n"
                                                                        "│       ├── NOTES.MD\n"
                                                                        "│       └── README\n"
                                                                        "├── z.md\n"
                                                                        "└── é.md"));
    QVERIFY(source_digest::file_section("a/deeper/NOTES.MD", fx.root)
                .startsWith("## `a/deeper/NOTES.MD`\n\n```markdown\n"));
  }

  // Links within the tree are followed in the tree view; links that lead
  // outside it are shown but never followed, neither walked nor read.
  void folder_links() {
    Fixture fx;
    put(fx.tmp.path(), "elsewhere/inside.md", "x");
    put(fx.tmp.path(), "secret.md", "outside text");
    put(fx.root, "a/own.md", "x");
    link(fx.tmp.path() + "/elsewhere", fx.root + "/linked");
    link(fx.tmp.path() + "/secret.md", fx.root + "/secret.md");
    // The tree opens this link and shows the contents of a/ a second time. Collection does not
    // enter linked folders, so own.md is exported once, as a/own.md.
    link(fx.root + "/a", fx.root + "/mirror");
    // Following it would never end. The tree names loop/ but does not open it, whether it is
    // reached through a/ or through mirror/.
    link(fx.root, fx.root + "/a/loop");                // a cycle back to the root
    link(fx.root + "/missing", fx.root + "/gone.md");  // dangling: counts as a file

    const QStringList files = source_digest::collect_files(fx.root);
    // secret.md is missing although its name qualifies, because the link leads out of the root;
    // gone.md stays, as its target would lie within it.
    QCOMPARE(files, (QStringList{"gone.md", "a/own.md"}));
    const auto tree = source_digest::build_tree(fx.root);
    QVERIFY(tree.ok);
    QCOMPARE(tree.text, QString::fromUtf8("crosswords/\n"
                                          "├── a/\n"
                                          "│   ├── loop/\n"
                                          "│   └── own.md\n"
                                          "├── gone.md\n"
                                          "├── linked/\n"
                                          "├── mirror/\n"
                                          "│   ├── loop/\n"
                                          "│   └── own.md\n"
                                          "└── secret.md"));
    // A file that cannot be read keeps its heading and tag, and the error takes the place of its
    // text. That is why the export below still counts two files.
    QCOMPARE(source_digest::file_section("gone.md", fx.root),
             "## `gone.md`\n\n```markdown\n[Could not read file: [Errno 2] No such file or directory: '" + fx.root +
                 "/gone.md']\n```\n");
    QVERIFY(run_export(fx.root, fx.out()).startsWith("[Context export] 2 files"));
  }

  void unreadable_folders() {
    // Root may read and enter a folder whatever its mode, so the refusals that this test relies on
    // would not happen.
    if (::geteuid() == 0) QSKIP("permissions do not apply to root");
    Fixture fx;
    put(fx.root, "closed/x.md", "x");
    put(fx.root, "listable/y.md", "y");
    put(fx.root, "listable/sub/z.md", "z");
    put(fx.root, "open.md", "o");
    QVERIFY(::chmod(QFile::encodeName(fx.root + "/closed").constData(), 0) == 0);
    // Read permission without search permission: the names in the folder can be listed, but
    // nothing in it can be opened or examined.
    QVERIFY(::chmod(QFile::encodeName(fx.root + "/listable").constData(), S_IRUSR) == 0);
    // All results are gathered before the modes are restored and checked only afterwards. A
    // failing check leaves the test at once, and the temporary folder could then not be fully
    // deleted.
    const QStringList files = source_digest::collect_files(fx.root);
    const auto tree = source_digest::build_tree(fx.root);
    const QString section = source_digest::file_section("listable/y.md", fx.root);
    ::chmod(QFile::encodeName(fx.root + "/closed").constData(), S_IRWXU);
    ::chmod(QFile::encodeName(fx.root + "/listable").constData(), S_IRWXU);

    // y.md is collected from its listed name alone, and its section then reports the refusal.
    // listable/sub cannot be entered, so z.md is absent.
    QCOMPARE(files, (QStringList{"open.md", "listable/y.md"}));
    QVERIFY(tree.ok);
    QCOMPARE(tree.text, QString::fromUtf8("crosswords/\n├── closed/\n├── listable/\n└── open.md"));
    QVERIFY2(section.contains("[Could not read file: [Errno 13] Permission denied: '"), qPrintable(section));

    // A root that cannot be listed: its own line and nothing else.
    QVERIFY(::chmod(QFile::encodeName(fx.root).constData(), 0) == 0);
    const QStringList root_files = source_digest::collect_files(fx.root);
    const auto root_tree = source_digest::build_tree(fx.root);
    ::chmod(QFile::encodeName(fx.root).constData(), S_IRWXU);
    // An unlistable root gives an empty list and a tree that still counts as ok, unlike the
    // missing root in failures_are_reported_not_fatal, which makes the export fail.
    QVERIFY(root_files.isEmpty());
    QVERIFY(root_tree.ok);
    QCOMPARE(root_tree.text, QString("crosswords/"));
  }

  void file_text_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("body");
    QTest::newRow("CR and CRLF line ends") << QByteArray("a\rb\r\nc\n") << "a\nb\nc\n";
    // One replacement character stands for each broken sequence, not for each byte: \xe9 lacks its
    // following bytes and gives one, and the cut-off pair \xe2\x82 also gives one.
    QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9 \xe2\x82!") << QString::fromUtf8("caf\uFFFD \uFFFD!");
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbfx") << QChar(0xFEFF) + QString("x");
    QTest::newRow("empty") << QByteArray() << "";
  }

  // The line feed before the closing fence is added to each body, even one that already ends with
  // its own or is empty.
  void file_text() {
    QFETCH(QByteArray, content);
    QFETCH(QString, body);
    Fixture fx;
    put(fx.root, "notes.txt", content);
    QCOMPARE(source_digest::file_section("notes.txt", fx.root), "## `notes.txt`\n\n```text\n" + body + "\n```\n");
  }

  // Opening a pipe for reading normally waits for a writer. None ever comes here, so a plain
  // blocking open would hang the test instead of failing it.
  void named_pipe_does_not_block() {
    Fixture fx;
    QVERIFY(::mkfifo(QFile::encodeName(fx.root + "/pipe.txt").constData(), 0600) == 0);
    const QString section = source_digest::file_section("pipe.txt", fx.root);
    // Only the start of the message is checked; the reason given for a pipe is left open.
    QVERIFY2(section.startsWith("## `pipe.txt`\n\n```text\n[Could not read file: "), qPrintable(section));
  }

  void summary_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<QString>("figures");
    // 1536 / 1024 is 1.5 and goes up to 2, while 2560 / 1024 in the next row is 2.5 and goes down
    // to 2: an exact half goes to the even neighbour.
    QTest::newRow("half rounds to even (up)") << qint64(1536) << qint64(0) << "(2 KB, ~0 tokens)";
    QTest::newRow("half rounds to even (down)") << qint64(2560) << qint64(3) << "(2 KB, ~0 tokens)";
    QTest::newRow("half of one") << qint64(512) << qint64(4) << "(0 KB, ~1 tokens)";
    // 513 / 1024 is just above 0.5, so it is no tie and becomes 1. Tokens are characters divided
    // by 4 with the remainder dropped: 7 gives 1.
    QTest::newRow("just over half") << qint64(513) << qint64(7) << "(1 KB, ~1 tokens)";
    QTest::newRow("just under three and a half") << qint64(3583) << qint64(3999) << "(3 KB, ~999 tokens)";
    QTest::newRow("three and a half") << qint64(3584) << qint64(4000) << "(4 KB, ~1,000 tokens)";
    // 91136 is exactly 89 * 1024, and 1234567 / 4 is 308641.75, cut to 308,641.
    QTest::newRow("thousands commas") << qint64(91136) << qint64(1234567) << "(89 KB, ~308,641 tokens)";
    // Four thousand million does not fit a signed 32-bit integer, so the count has to stay 64 bits
    // wide all the way to the text.
    QTest::newRow("millions") << qint64(0) << qint64(4000000000LL) << "(0 KB, ~1,000,000,000 tokens)";
  }

  void summary() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, characters);
    QFETCH(QString, figures);
    QCOMPARE(source_digest::summary_line(14, source_digest::FILE_NAME, bytes, characters),
             QString::fromUtf8("[Context export] 14 files → code_Tobrin_LorvCrosswords.md ") + figures);
  }

  void output_folder_created_and_digest_replaced() {
    Fixture fx;
    put(fx.root, "a.md", "é");
    const QString out = fx.out() + "/deeper/still";
    // Far longer than the new digest, so any part of the old one left behind would show at the end
    // of the file and fail the endsWith check below.
    put(out, source_digest::FILE_NAME, QByteArray(100000, 'o'));  // an older, longer digest
    const QString line = run_export(fx.root, out);
    const QByteArray digest = read(out + '/' + source_digest::FILE_NAME);
    QVERIFY(digest.startsWith("# Lorvi's Crosswords"));
    QVERIFY(digest.endsWith("```markdown\n\xc3\xa9\n```\n"));
    // The size is read back from the file; the token estimate counts
    // characters, not bytes.
    const QString text = QString::fromUtf8(digest);
    QCOMPARE(line, source_digest::summary_line(1, source_digest::FILE_NAME, digest.size(), text.toUcs4().size()));
    // Makes sure that this digest has fewer characters than bytes, so that the two counts passed
    // above really differ.
    QVERIFY(text.toUcs4().size() < digest.size());
  }

  // A link at the digest's path is replaced by the digest; what it pointed
  // to stays as it was.
  void link_at_the_output_path_is_replaced() {
    Fixture fx;
    put(fx.root, "a.md", "x");
    put(fx.tmp.path(), "precious.txt", "keep me");
    // link does not create folders, so the output folder must exist before the link is placed in
    // it.
    QDir().mkpath(fx.out());
    link(fx.tmp.path() + "/precious.txt", fx.digest_path());
    QVERIFY(run_export(fx.root, fx.out()).startsWith("[Context export] 1 files"));
    QCOMPARE(read(fx.tmp.path() + "/precious.txt"), QByteArray("keep me"));
    QVERIFY(!QFileInfo(fx.digest_path()).isSymLink());
    QVERIFY(read(fx.digest_path()).startsWith("# Lorvi's Crosswords"));
    // The digest must be the only file listed, so no visible helper file may remain from the
    // replacement. QDir::System also brings in dangling links and special files.
    QCOMPARE(QDir(fx.out()).entryList(QDir::Files | QDir::System), QStringList{source_digest::FILE_NAME});
  }

  void output_folder_inside_the_root_is_left_out() {
    Fixture fx;
    put(fx.root, "a.md", "x");
    const QString out = fx.root + "/digests";
    const QString first = run_export(fx.root, out);
    // By now the first digest lies inside the root under an included suffix. If it were collected,
    // this run would report two files and a larger size, and the two lines would differ.
    const QString second = run_export(fx.root, out);
    QVERIFY(first.startsWith("[Context export] 1 files"));
    QCOMPARE(second, first);
    const QString digest = QString::fromUtf8(read(out + '/' + source_digest::FILE_NAME));
    // The folder must be missing from the tree as well as from the contents list and the sections.
    QVERIFY(!digest.contains("digests"));
  }

  void failures_are_reported_not_fatal() {
    Fixture fx;
    put(fx.root, "a.md", "x");

    // An ordinary file where the output folder should be: the export stops before it writes
    // anything and names that path.
    put(fx.tmp.path(), "a-file", "x");
    QCOMPARE(run_export(fx.root, fx.tmp.path() + "/a-file"),
             "[Context export] Cannot create output dir: [Errno 17] File exists: '" + fx.tmp.path() + "/a-file'");

    const QString out = fx.out();
    // mkpath turns the digest's own path into a folder, so the output folder is fine and the
    // failure comes at the writing step.
    QDir().mkpath(out + '/' + source_digest::FILE_NAME);
    QCOMPARE(run_export(fx.root, out), "[Context export] Failed to write: [Errno 21] Is a directory: '" + out + '/' +
                                           source_digest::FILE_NAME + "'");

    // A root that cannot be walked ends the digest, not the program.
    const QString missing = fx.tmp.path() + "/missing";
    // The message begins like a write failure but names the missing root, since the walk of the
    // source takes place as part of producing the digest.
    QCOMPARE(run_export(missing, fx.tmp.path() + "/out2"),
             "[Context export] Failed to write: [Errno 2] No such file or directory: '" + missing + "'");
    // A failed export leaves nothing under the digest's name, not even the part that could have
    // been written.
    QVERIFY(!QFile::exists(fx.tmp.path() + "/out2/" + source_digest::FILE_NAME));
  }
};

// Supplies a main with a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSourceDigest)
#include "test_source_digest.moc"
