#pragma once
// The source digest: on every start the launcher writes one Markdown file
// holding a tree view of the source folder and the full text of its sources,
// configuration and documentation, so that the latest source is at hand as
// one file. Nothing here may keep the program from starting: every failure
// ends in one line on standard output.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace source_digest {

inline constexpr char PROJECT_NAME[] = "Lorvi's Crosswords";
inline constexpr char FILE_NAME[] = "code_Tobrin_LorvCrosswords.md";

// The local date and time written into the digest's "Generated" line.
using Clock = std::function<QDateTime()>;
QDateTime system_clock();

// The suffix of a file name: from its last "." to its end; a name whose only
// "." leads it has none.
QString suffix(const QString& name);

// Whether a file of this name goes into the digest.
bool should_include(const QString& name);

// The fence tag of a file's section, empty when its suffix has none.
QString language_tag(const QString& name);

// Whether a folder of this name is neither shown nor walked.
bool is_skipped_folder(const QString& name);

// The files that go into the digest, as paths relative to `root` with "/"
// between components, in collection order: each folder's own files by name,
// then its sub-folders one after the other. Folders that cannot be listed are
// skipped; links to folders are not entered. `skip_folder`, when given, is
// left out like a skipped folder (the digest's own output folder).
QStringList collect_files(const QString& root, const QString& skip_folder = QString());

struct Tree {
  bool ok = false;
  QString text;   // the tree's lines joined by line feeds, no final line feed
  QString error;  // when !ok: why a folder could not be listed
};

// The tree view of `root`: its name with "/", then every visible entry with
// its connector. Links to folders are entered, but never into a folder that
// is already being walked above it.
Tree build_tree(const QString& root, const QString& skip_folder = QString());

// The section of one file (path relative to `root`), ending with a line feed.
QString file_section(const QString& relative_path, const QString& root);

// The whole digest for the given root (made absolute, links resolved), file
// list and tree.
QString assemble(const QString& root, const QStringList& files, const QString& tree, const QDateTime& now);

// "[Context export] 14 files → code_Tobrin_LorvCrosswords.md (89 KB, ~22,761 tokens)".
QString summary_line(qsizetype file_count, const QString& file_name, qint64 size_bytes, qint64 characters);

// Writes the digest of `root` into `output_dir` (created when missing),
// replacing the previous one (the output folder itself is left out of the
// digest when it lies inside the root), and prints one line to `out`: the summary, or
// "[Context export] Cannot create output dir: " / "[Context export] Failed to
// write: " with the reason. Returns that line (without its line feed).
QString export_context(const QString& root, const QString& output_dir, const Clock& clock = system_clock,
                       std::FILE* out = stdout);

}  // namespace source_digest
