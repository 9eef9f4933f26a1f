/*
 * Gathers a source tree into one Markdown text: a drawn folder tree, a table of contents and the
 * text of the chosen files. export_context runs the whole job: it creates the output folder,
 * collects the files, draws the tree, assembles the text, writes it and prints one status line.
 * The other public functions offer single steps of it on QString paths. Inside, paths stay the
 * bytes the file system gave, and decoded names serve for matching and display. Folders are
 * recognised by device and inode, which is how the output folder is kept out under whatever path
 * it is reached. Most failures travel as optional error texts, where an empty optional means
 * success.
 */
#include "launcher/source_digest.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/os_error.h"
#include "common/text.h"
#include "common/utf8.h"

namespace source_digest {

namespace {

// Folder names that are neither shown nor walked: build output, packaging
// output, tool caches and environments. Every folder whose name begins with
// "build-" (the out-of-source build folders) is skipped as well.
const QStringList SKIP_DIRS = {
    "build", "dist",       "output", "media",   "node_modules", ".git",
    "env",   "CMakeFiles", ".cache", "Testing", "venv",         ".venv",
};
constexpr char SKIP_PREFIX[] = "build-";

// Compared with a lower-cased suffix, so entries must be in lower case and begin with the dot.
const QStringList INCLUDE_EXTENSIONS = {
    ".txt", ".md", ".json", ".csv", ".yaml", ".yml", ".toml", ".ini", ".cfg", ".sh", ".cpp", ".h",
};

// Matched against the whole name, case included. This is what lets in names without a suffix, such
// as README, install-deps and .gitignore.
const QStringList ALWAYS_INCLUDE_NAMES = {
    "README",  "README.md",         ".gitignore",     "build_app.sh",
    "run.cpp", "source_digest.cpp", "CMakeLists.txt", "install-deps",
};

// Looked up by lower-cased suffix in language_tag; a file whose suffix is not here gets a fence
// without a tag.
const std::pair<const char*, const char*> LANGUAGES[] = {
    {".md", "markdown"}, {".txt", "text"}, {".json", "json"},           {".csv", "csv"},
    {".yaml", "yaml"},   {".yml", "yaml"}, {".toml", "toml"},           {".ini", "ini"},
    {".cfg", "ini"},     {".sh", "bash"},  {".gitignore", "gitignore"}, {".cpp", "cpp"},
    {".h", "cpp"},
};

// ---------------------------------------------------------------------------
// File-system helpers on native (byte) paths.

QByteArray join(const QByteArray& dir, const QByteArray& name) {
  // Keeps a root of "/" from giving "//name".
  if (dir.endsWith('/')) return dir + name;
  return dir + '/' + name;
}

// For show and for matching names. Bytes that do not decode are replaced, so the result may not
// lead back to the file; opening goes by the native bytes.
QString display(const QByteArray& native) { return utf8::decode_replace(native); }

// When error is set, entries may hold the part read before the failure; both walks look at error
// first and drop such a listing.
struct Listing {
  int error = 0;  // errno of a failed listing, 0 when it worked
  // Each name with the kind the listing itself reports: 1 folder, 0 other,
  // -1 unknown (links and file systems that do not tell).
  std::vector<std::pair<QByteArray, int>> entries;
};

Listing list_dir(const QByteArray& dir) {
  Listing out;
  DIR* d = ::opendir(dir.constData());
  if (!d) {
    out.error = errno;
    return out;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call makes a zero afterwards mean the end.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      out.error = errno;
      break;
    }
    // Copies the name, as the next readdir may overwrite the entry.
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    int kind = -1;
#ifdef _DIRENT_HAVE_D_TYPE
    // Where the entry has no type field, the kind stays -1 and collect finds it out with stat.
    if (e->d_type == DT_DIR)
      kind = 1;
    else if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
      kind = 0;
#endif
    out.entries.emplace_back(name, kind);
  }
  ::closedir(d);
  // The file system lists names in no set order; sorting makes the digest repeatable. The order is
  // by bytes, so "Zeta" comes before "alpha".
  std::sort(out.entries.begin(), out.entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// lstat looks at the link itself, not at its target. A path that cannot be examined counts as no
// link.
bool is_link(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool refused(int err) { return err == EACCES || err == EPERM; }

// Whether the link at `path` leads outside the folder `root` (a resolved
// path): such a link is never followed, so the digest shows only this tree and
// never reads or walks what lies elsewhere. A dangling link leads nowhere.
bool leads_outside(const QByteArray& path, const QByteArray& root) {
  if (!is_link(path)) return false;
  char buffer[PATH_MAX];
  if (!::realpath(path.constData(), buffer)) return false;
  const QByteArray target(buffer);
  // Everything lies under "/", and the prefix test below would look for "//" and call every target
  // outside.
  if (root == "/") return false;
  // The added slash keeps a sibling out: with root /a/src, the target /a/src2/x does not begin
  // with "/a/src/".
  return target != root && !target.startsWith(root + '/');
}

// leads_outside compares with targets from realpath, so the root has to be resolved the same way.
// If that fails, an absolute path is taken as it stands and a relative one is put behind the
// working directory; walking it then reports the trouble.
QByteArray resolved_root(const QString& root) {
  QByteArray native = QFile::encodeName(root);
  char buffer[PATH_MAX];
  if (::realpath(native.constData(), buffer)) return QByteArray(buffer);
  if (native.startsWith('/')) return native;
  if (::getcwd(buffer, sizeof buffer)) return join(QByteArray(buffer), native);
  return native;
}

// Ignores slashes at the end: "/a/b//" gives "b". For "/" the result is empty, so the tree's first
// line is then just "/".
QByteArray base_name(const QByteArray& path) {
  QByteArray p = path;
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  return p.mid(p.lastIndexOf('/') + 1);
}

// A folder's identity, so that a folder is recognised under any path.
using FolderId = std::pair<dev_t, ino_t>;

// The identity of the folder at the path; none when no folder is there.
std::optional<FolderId> folder_id(const QByteArray& path) {
  // stat follows links, so a link to a folder has the identity of its target. An empty path has
  // none, which is why an empty skip folder excludes nothing.
  struct stat st {};
  if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

// ---------------------------------------------------------------------------
// Collection.

struct Collected {
  QByteArray native;  // relative path as the file system spells it
  QString shown;      // relative path as the digest writes it
};

// Adds the files of a folder before going into its subfolders. A root with a.cpp, lib/b.cpp and
// z.cpp gives a.cpp, z.cpp, lib/b.cpp.
void collect(const QByteArray& root, const QByteArray& relative, const std::optional<FolderId>& excluded,
             std::vector<Collected>& out) {
  const QByteArray dir = relative.isEmpty() ? root : join(root, relative);
  const Listing listing = list_dir(dir);
  if (listing.error) return;  // skipped silently, with everything below
  QList<QByteArray> folders;
  for (const auto& [name, listed_kind] : listing.entries) {
    bool folder = listed_kind == 1;
    // Settles links and untold kinds with stat, so a link to a folder is handled as a folder and
    // never taken for a file, whatever its name.
    if (listed_kind == -1) folder = folder_id(join(dir, name)).has_value();
    const QString shown = display(name);
    if (folder) {
      // The name tests come first and spare the stat that the identity test needs.
      if (is_skipped_folder(shown) || shown.startsWith(QLatin1Char('.'))) continue;
      if (excluded && folder_id(join(dir, name)) == excluded) continue;
      folders.append(name);
    } else if (should_include(shown) && !leads_outside(join(dir, name), root)) {
      // At the top, relative is empty, and joining to it would put a slash in front and make the
      // path look absolute.
      const QByteArray path = relative.isEmpty() ? name : join(relative, name);
      out.push_back({path, display(path)});
    }
  }
  for (const QByteArray& name : folders) {
    const QByteArray path = relative.isEmpty() ? name : join(relative, name);
    // As links are not followed, a link back up cannot make this recursion endless, so it needs no
    // set of ancestors as TreeWalk does.
    if (is_link(join(root, path))) continue;  // links to folders are not entered
    collect(root, path, excluded, out);
  }
}

// ---------------------------------------------------------------------------
// Tree.

class TreeWalk {
 public:
  TreeWalk(const QByteArray& root, const std::optional<FolderId>& excluded) : _root(root), _excluded(excluded) {}

  // Appends the lines below one folder. An empty result means to go on, also when the folder may
  // not be read; a text stops the whole walk, as each level passes it up.
  std::optional<QString> walk(const QByteArray& dir, const QString& prefix) {
    const Listing listing = list_dir(dir);
    if (listing.error) {
      // The folder's own line is already written by the caller, so a refused folder appears with
      // nothing under it.
      if (refused(listing.error)) return std::nullopt;
      return os_error::text(listing.error, display(dir));
    }
    struct Entry {
      QByteArray path;
      QString name;
      bool folder;
    };
    // The level is gathered before a line is written: the last entry needs a different branch, and
    // which one is last is known only after the skipped ones are gone.
    std::vector<Entry> entries;
    for (const auto& item : listing.entries) {
      const QString name = display(item.first);
      // Files with a leading dot get no line in the tree, though collect still takes one such as
      // .gitignore.
      if (name.startsWith(QLatin1Char('.'))) continue;
      const QByteArray path = join(dir, item.first);
      struct stat st {};
      bool folder = false;
      if (::stat(path.constData(), &st) == 0) {
        folder = S_ISDIR(st.st_mode);
      } else {
        const int err = errno;
        if (refused(err)) return std::nullopt;  // this level shows nothing
        // These errors mean that the name leads nowhere, such as a dangling link, a loop of links
        // or a file gone since the listing. It is then shown as a plain file; other errors end the
        // walk.
        if (err != ENOENT && err != ENOTDIR && err != EBADF && err != ELOOP) return os_error::text(err, display(path));
      }
      if (folder && (is_skipped_folder(name) || (_excluded && folder_id(path) == _excluded))) continue;
      entries.push_back({path, name, folder});
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const bool last = i + 1 == entries.size();
      _lines.append(prefix + (last ? QStringLiteral("└── ") : QStringLiteral("├── ")) + e.name +
                    (e.folder ? QStringLiteral("/") : QString()));
      // A link to a folder outside the root keeps its line but is not entered.
      if (!e.folder || leads_outside(e.path, _root)) continue;
      const std::optional<FolderId> id = folder_id(e.path);
      if (!id) continue;
      // Holds the folders from the root down to this one, not all those seen. A folder reached
      // twice, once directly and once through a link beside it, is therefore drawn in both places.
      if (_ancestors.contains(*id)) continue;  // a link back up: shown, not entered again
      _ancestors.insert(*id);
      // The prefix grows by four characters a level: blanks below a last entry, a bar where more
      // entries follow, so that the bar joins this entry to the next.
      auto error = walk(e.path, prefix + (last ? QStringLiteral("    ") : QStringLiteral("│   ")));
      // Taken out before the error is looked at, so the set again matches the path on both ways
      // out.
      _ancestors.erase(*id);
      if (error) return error;
    }
    return std::nullopt;
  }

  // Must be called before walk, which adds only the folders it enters below the top; otherwise a
  // link to the root would be entered once more.
  void enter_root(const QByteArray& root) {
    if (const auto id = folder_id(root)) _ancestors.insert(*id);
  }

  QStringList& lines() { return _lines; }

 private:
  QByteArray _root;
  std::optional<FolderId> _excluded;
  QStringList _lines;
  std::set<FolderId> _ancestors;
};

Tree tree_of(const QByteArray& top, const std::optional<FolderId>& excluded) {
  TreeWalk walk(top, excluded);
  walk.lines().append(display(base_name(top)) + QLatin1Char('/'));
  walk.enter_root(top);
  Tree out;
  if (const auto error = walk.walk(top, QString())) {
    out.error = *error;
    return out;
  }
  out.ok = true;
  out.text = walk.lines().join(QLatin1Char('\n'));
  return out;
}

// ---------------------------------------------------------------------------
// Reading and writing whole files.

// Creates the folder and any missing parents; an existing folder is fine.
std::optional<QString> make_dirs(const QByteArray& dir) {
  // Spares the mkdir calls when the folder is there, including for parents in which this user may
  // not create anything.
  if (folder_id(dir)) return std::nullopt;
  // Starting at 1 passes over the leading slash: "/a/b" makes "/a" and then "/a/b", while "a/b"
  // makes "a" and then "a/b".
  qsizetype from = 1;
  for (;;) {
    const qsizetype slash = dir.indexOf('/', from);
    const QByteArray part = slash < 0 ? dir : dir.left(slash);
    if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0) {
      const int err = errno;
      // EEXIST is fine only if a folder stands there; a plain file of that name is reported as the
      // error.
      if (!(err == EEXIST && folder_id(part))) return os_error::text(err, display(part));
    }
    if (slash < 0) return std::nullopt;
    from = slash + 1;
  }
}

// Writes the text to a new file beside the path and renames it into place,
// so that whatever stood at the path (a link included) is replaced, never
// written through; returns the size the file system reports afterwards.
std::optional<QString> write_file(const QByteArray& path, const QByteArray& bytes, qint64* size) {
  // In the same folder as the target, so the rename stays within one file system and replaces the
  // old file in a single step.
  const QByteArray temp = path + ".tmp";
  // Clears what an interrupted run may have left, since the open below insists on creating the
  // file. Having nothing to remove is the usual case.
  if (::unlink(temp.constData()) != 0 && errno != ENOENT) return os_error::text(errno, display(temp));
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return os_error::text(errno, display(temp));
  // Takes the error as a value, because the unlink here may change errno before the text is made.
  const auto give_up = [&](int err, const QByteArray& where) {
    ::unlink(temp.constData());
    return os_error::text(err, display(where));
  };
  qsizetype done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so done advances by what was taken and the loop
    // offers the rest. A call interrupted by a signal is repeated.
    const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may set errno itself.
      const int err = errno;
      ::close(fd);
      return give_up(err, temp);
    }
    done += put;
  }
  // Some file systems report a failed write only at close. Checking it before the rename leaves
  // the earlier file in place when that happens.
  if (::close(fd) != 0) return give_up(errno, temp);
  if (::rename(temp.constData(), path.constData()) != 0) return give_up(errno, path);
  struct stat st {};
  // The new file is already in place by now, so a failure here reports an error although the text
  // was written.
  if (::stat(path.constData(), &st) != 0) return os_error::text(errno, display(path));
  *size = st.st_size;
  return std::nullopt;
}

QString with_commas(qint64 n) {
  // The sign is set aside so that only digits are counted. For 1234567, commas go in at 4 and then
  // at 1, giving 1,234,567; the next position is negative and ends the loop.
  QString digits = QString::number(n < 0 ? -n : n);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return n < 0 ? QLatin1Char('-') + digits : digits;
}

// bytes / 1024 rounded to a whole number, an exact half to the even neighbour.
qint64 kilobytes(qint64 bytes) {
  // 1536 bytes are 1 with 512 left over, and the odd 1 goes up to 2; 2560 bytes are 2 with 512
  // left over, and the even 2 stays.
  const qint64 whole = bytes / 1024;
  const qint64 rest = bytes % 1024;
  if (rest > 512 || (rest == 512 && whole % 2 == 1)) return whole + 1;
  return whole;
}

bool print_line(std::FILE* out, const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  const bool written =
      std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out) == static_cast<size_t>(bytes.size());
  // Output is buffered, so a full disk or closed pipe may show only at the flush. The flush comes
  // first in the test so that it runs even after a short write.
  return std::fflush(out) == 0 && written;
}

// The section of one file: heading, fence with the language tag, the text
// (or why it could not be read), closing fence.
QString section(const QByteArray& root, const QByteArray& native, const QString& shown) {
  const QString tag = language_tag(display(base_name(native)));
  const QByteArray full_path = join(root, native);
  // A file that cannot be read gets the reason as its body, so it does not stop the export.
  const os_error::FileRead file = os_error::read_file(full_path, display(full_path));
  const QString body = file.ok ? utf8::unify_line_ends(utf8::decode_replace(file.bytes))
                               : QStringLiteral("[Could not read file: ") + file.error + QLatin1Char(']');
  return QStringLiteral("## `") + shown + QStringLiteral("`\n\n```") + tag + QLatin1Char('\n') + body +
         QStringLiteral("\n```\n");
}

QString assemble_digest(const QByteArray& root, const std::vector<Collected>& files, const QString& tree,
                        const QDateTime& now) {
  // The parts are joined with line ends, so a line end at the start or close of a part shows up as
  // an empty line.
  QStringList parts;
  parts << QStringLiteral("# ") + QString::fromUtf8(PROJECT_NAME) + QStringLiteral(" — Full Codebase Context");
  parts << QStringLiteral("\n_Generated: ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char('_');
  parts << QStringLiteral("\n_Source root: `") + display(root) + QStringLiteral("`_\n");
  parts << QStringLiteral("---\n");
  parts << QStringLiteral("## Project Structure\n");
  parts << QStringLiteral("```\n") + tree + QStringLiteral("\n```\n");
  parts << QStringLiteral("---\n");
  parts << QStringLiteral("## Table of Contents\n");
  for (const Collected& f : files) parts << QStringLiteral("- `") + f.shown + QLatin1Char('`');
  parts << QStringLiteral("\n---\n");
  for (const Collected& f : files) parts << section(root, f.native, f.shown);
  return parts.join(QLatin1Char('\n'));
}

}  // namespace

QDateTime system_clock() { return QDateTime::currentDateTime(); }

// The last dot counts and is kept: "a.tar.gz" gives ".gz". A name without a dot, or with its only
// dot in front as in ".gitignore", has no suffix.
QString suffix(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return QString();
  return name.mid(dot);
}

bool should_include(const QString& name) {
  if (ALWAYS_INCLUDE_NAMES.contains(name)) return true;
  const QString s = suffix(name).toLower();
  return !s.isEmpty() && INCLUDE_EXTENSIONS.contains(s);
}

QString language_tag(const QString& name) {
  const QString s = suffix(name).toLower();
  for (const auto& [ext, tag] : LANGUAGES)
    if (s == QLatin1String(ext)) return QString::fromLatin1(tag);
  return QString();
}

bool is_skipped_folder(const QString& name) {
  return SKIP_DIRS.contains(name) || name.startsWith(QLatin1String(SKIP_PREFIX));
}

// Returns names as displayed, relative to the root, in the order collect finds them.
QStringList collect_files(const QString& root, const QString& skip_folder) {
  std::vector<Collected> files;
  collect(resolved_root(root), QByteArray(), folder_id(QFile::encodeName(skip_folder)), files);
  QStringList out;
  for (const Collected& f : files) out.append(f.shown);
  return out;
}

Tree build_tree(const QString& root, const QString& skip_folder) {
  return tree_of(resolved_root(root), folder_id(QFile::encodeName(skip_folder)));
}

// The path is encoded back to bytes to open the file and is used as given in the heading.
QString file_section(const QString& relative_path, const QString& root) {
  return section(resolved_root(root), QFile::encodeName(relative_path), relative_path);
}

QString assemble(const QString& root, const QStringList& files, const QString& tree, const QDateTime& now) {
  std::vector<Collected> collected;
  for (const QString& f : files) collected.push_back({QFile::encodeName(f), f});
  return assemble_digest(resolved_root(root), collected, tree, now);
}

QString summary_line(qsizetype file_count, const QString& file_name, qint64 size_bytes, qint64 characters) {
  // The token figure is a rough one, the characters divided by four and cut to a whole number:
  // 20480 bytes and 18002 characters read as 20 KB and ~4,500 tokens.
  return QStringLiteral("[Context export] %1 files → %2 (%3 KB, ~%4 tokens)")
      .arg(file_count)
      .arg(file_name)
      .arg(kilobytes(size_bytes))
      .arg(with_commas(characters / 4));
}

// Returns the line it prints, for success and failure alike; standard exceptions thrown along the
// way are turned into a failure line too.
QString export_context(const QString& root, const QString& output_dir, const Clock& clock, std::FILE* out) {
  const QString failed = QStringLiteral("[Context export] Failed to write: ");
  QString line;
  bool summary = false;
  try {
    const QByteArray dir = QFile::encodeName(output_dir);
    // Comes before the walks because the output folder has an identity to exclude only once it
    // exists.
    if (const auto error = make_dirs(dir)) {
      line = QStringLiteral("[Context export] Cannot create output dir: ") + *error;
    } else {
      // The output folder may lie inside the tree: it is never part of the
      // digest, so a digest never holds the one before it.
      const QByteArray top = resolved_root(root);
      const std::optional<FolderId> excluded = folder_id(dir);
      std::vector<Collected> files;
      collect(top, QByteArray(), excluded, files);
      const Tree tree = tree_of(top, excluded);
      // Without a full tree nothing is written, and an earlier digest stays as it was.
      if (!tree.ok) {
        line = failed + tree.error;
      } else {
        // An empty clock means the system's time; a caller that passes its own gets a fixed date
        // in the text.
        const QString digest = assemble_digest(top, files, tree.text, clock ? clock() : system_clock());
        const QByteArray path = join(dir, QByteArray(FILE_NAME));
        qint64 size = 0;
        if (const auto write_error = write_file(path, digest.toUtf8(), &size)) {
          line = failed + *write_error;
        } else {
          line = summary_line(static_cast<qsizetype>(files.size()), QString::fromUtf8(FILE_NAME), size,
                              text::length(digest));
          summary = true;
        }
      }
    }
  } catch (const std::exception& e) {
    line = failed + QString::fromLocal8Bit(e.what());
    summary = false;
  }
  // A success line that could not be printed is replaced by a failure line, in the result as well,
  // though the file is written by then. A failure line that could not be printed is returned
  // unchanged.
  if (!print_line(out, line) && summary) {
    // A short write need not leave an errno, so a general input/output error stands in for zero.
    line = failed + os_error::text(errno ? errno : EIO);
    print_line(out, line);
  }
  return line;
}

}  // namespace source_digest
