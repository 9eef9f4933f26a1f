// The main window, driven through its widgets and signals with HOME pointed
// at a temporary folder: start-up projects, the road of one edit, Shake and
// its stored seed, the file commands and their failures, undo and redo,
// closing, themes and the plain-text display of names.

#include "app.h"
#include "clue_text/clues_html.h"
#include "clue_text/clues_preview.h"
#include "common/effective_user.h"
#include "crossword/engine.h"
#include "export_dialog/export_dialog.h"
#include "fake_dialogs.h"
#include "grid/grid_view.h"
#include "main.h"
#include "project/project_db.h"
#include "project/project_manager.h"
#include "project_commands.h"
#include "support/grid_builders.h"
#include "ui/long_task.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "ui/toolbar.h"
#include "widgets/eliding_label.h"
#include "word_list/word_entry.h"
#include "word_list/word_panel.h"

#include <sys/resource.h>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QString SUFFIX = QStringLiteral(" \u2014 Lorvi's Crosswords");

// The cells of a grid as "row,col=letter" texts, in placement order.
QStringList cells_of(const GridState& grid) {
  QStringList cells;
  for (const auto& [id, word] : grid.words()) {
    cells << QStringLiteral("%1:%2,%3,%4")
                 .arg(word.text)
                 .arg(word.start_row)
                 .arg(word.start_col)
                 .arg(int(word.direction));
  }
  return cells;
}

void write_file(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Records every widget that is shown as a window of its own.
class WindowShowWatcher : public QObject {
 public:
  QStringList shown;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
      shown << QString::fromLatin1(object->metaObject()->className());
    return false;
  }
};

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> _home;
  FakeDialogs* _dialogs = nullptr;
  std::unique_ptr<FakeDialogs> _dialogs_owner;

  QString home(const QString& rel = QString()) const { return rel.isEmpty() ? _home->path() : _home->filePath(rel); }
  QString crosswords(const QString& name = QString()) const {
    const QString dir = home(QStringLiteral("Documents/Crosswords"));
    return name.isEmpty() ? dir : dir + QLatin1Char('/') + name;
  }
  QString session_file() const { return home(QStringLiteral(".lorvis_crosswords/session.json")); }

  void write_session(const Json& tree) { write_file(session_file(), QByteArray::fromStdString(tree.dump(2))); }
  Json read_session() const {
    QFile file(session_file());
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return Json::parse(file.readAll().toStdString());
  }

  std::unique_ptr<MainWindow> open_window() {
    auto window = std::make_unique<MainWindow>(_dialogs);
    window->show();
    QCoreApplication::processEvents();
    return window;
  }

  // Closes the window, answering the unsaved-changes question with `answer`
  // when it is asked.
  void close_window(std::unique_ptr<MainWindow>& window, QMessageBox::StandardButton answer = QMessageBox::Discard) {
    _dialogs->question_answers.clear();
    _dialogs->question_answers.enqueue(answer);
    QVERIFY(window->close());
    _dialogs->question_answers.clear();
    window.reset();
  }

  // The window's parts, found as a user finds them: the named ones by name,
  // the objects the window holds one of by their class, and the toolbar's
  // controls by what they show. A part that cannot be found ends the run.
  template <typename T>
  static T* part(const QObject* parent, const QString& name = QString()) {
    T* found = parent->findChild<T*>(name);
    if (!found) qFatal("no %s named \"%s\"", T::staticMetaObject.className(), qPrintable(name));
    return found;
  }
  static ProjectManager* project(MainWindow& w) { return part<ProjectManager>(&w); }
  static SessionManager* session(MainWindow& w) { return part<SessionManager>(&w); }
  static ProjectCommands* commands(MainWindow& w) { return part<ProjectCommands>(&w); }
  static WordPanel* panel(MainWindow& w) { return part<WordPanel>(&w, QStringLiteral("wordPanel")); }
  static CrosswordView* view(MainWindow& w) { return part<CrosswordView>(&w, QStringLiteral("crosswordView")); }
  static CluesPreviewWidget* clue_preview(MainWindow& w) {
    return part<CluesPreviewWidget>(&w, QStringLiteral("cluesPreview"));
  }
  static QSplitter* main_splitter(MainWindow& w) { return part<QSplitter>(&w, QStringLiteral("mainSplitter")); }
  // The colour the window paints under its parts, and that of the main
  // splitter's handle.
  static QColor window_colour(MainWindow& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::green);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image.pixelColor(image.width() / 2, image.height() / 2);
  }
  static QColor handle_colour(QSplitter* s) {
    const QImage image = s->handle(1)->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  }
  static QMenu* recent_menu(MainWindow& w) { return part<QMenu>(&w, QStringLiteral("recentMenu")); }
  static QAction* undo_action(MainWindow& w) { return part<QAction>(&w, QStringLiteral("undoAction")); }
  static QAction* redo_action(MainWindow& w) { return part<QAction>(&w, QStringLiteral("redoAction")); }
  // Runs a menu command as the user does; a disabled one does nothing.
  static void trigger(MainWindow& w, const char* action) { part<QAction>(&w, QString::fromLatin1(action))->trigger(); }

  static AppToolbar* toolbar(MainWindow& w) { return part<AppToolbar>(&w, QStringLiteral("toolbar")); }
  // The toolbar's button that shows `text`.
  static QPushButton* command(MainWindow& w, const QString& text) {
    for (QPushButton* button : toolbar(w)->findChildren<QPushButton*>())
      if (button->text() == text) return button;
    qFatal("no toolbar button \"%s\"", qPrintable(text));
  }
  // The crossword title field, the toolbar's only line edit.
  static QLineEdit* title_field(MainWindow& w) { return part<QLineEdit>(toolbar(w)); }
  // The project title over the product name.
  static ElidingLabel* project_title_label(MainWindow& w) { return part<ElidingLabel>(toolbar(w)); }
  static QComboBox* theme_box(MainWindow& w) { return part<QComboBox>(toolbar(w)); }
  static void shake(MainWindow& w) { QTest::mouseClick(command(w, QStringLiteral("\u21BB Shake Up")), Qt::LeftButton); }

  static QLineEdit* word_input(QWidget* panel) {
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>())
      if (edit->placeholderText() == QStringLiteral("Type a word or phrase...")) return edit;
    return nullptr;
  }
  static QLineEdit* word_input(MainWindow& w) { return word_input(panel(w)); }

  static void add_word(MainWindow& w, const QString& word) {
    QLineEdit* input = word_input(w);
    QVERIFY(input);
    input->setText(word);
    QTest::keyClick(input, Qt::Key_Return);
  }

  static QList<WordEntry*> rows(MainWindow& w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return panel(w)->findChildren<WordEntry*>();
  }

  static WordEntry* row(MainWindow& w, const QString& word) {
    for (WordEntry* entry : rows(w))
      if (entry->word_key() == word) return entry;
    return nullptr;
  }

  // Types a clue as the user does; `finish` ends the editing.
  static void type_clue(MainWindow& w, const QString& word, const QString& clue, bool finish = true) {
    WordEntry* entry = row(w, word);
    QVERIFY2(entry, qPrintable(word));
    entry->clue_input()->clear();
    QTest::keyClicks(entry->clue_input(), clue);
    // The panel's keyboard navigation takes Return to the next field; the
    // editing ends as when the field loses the focus.
    if (finish) emit entry->clue_input()->editingFinished();
  }

  static void remove_word(MainWindow& w, const QString& word) {
    WordEntry* entry = row(w, word);
    QVERIFY2(entry, qPrintable(word));
    QVERIFY(!entry->remove_button_rect().isEmpty());
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->remove_button_rect().center());
  }

  static QStringList stored_words(MainWindow& w) {
    QStringList words;
    for (const WordPair& pair : project(w)->get_words()) words << pair.display_text;
    return words;
  }

  static std::optional<std::int64_t> stored_seed(MainWindow& w) { return project(w)->db()->get_layout_seed(); }

  // Presses, as a screen reader does, the first part of the window (a menu
  // item, a button, a word row) whose accessible name matches `pattern`, a
  // wildcard pattern. A button clicks once Qt has shown it down for a moment.
  static void press(MainWindow& w, const QString& pattern) {
    const QRegularExpression name(QRegularExpression::wildcardToRegularExpression(pattern));
    QAccessibleInterface* found = accessible_named(QAccessible::queryAccessibleInterface(&w), name);
    QVERIFY2(found, qPrintable(pattern));
    // A menu item may go with its press (the recent list is made anew).
    const QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(found->object());
    found->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    if (button) QTRY_VERIFY(!button->isDown());
    QCoreApplication::processEvents();
  }
  static QAccessibleInterface* accessible_named(QAccessibleInterface* from, const QRegularExpression& name) {
    if (from->actionInterface() && name.match(from->text(QAccessible::Name)).hasMatch()) return from;
    for (int i = 0; i < from->childCount(); ++i)
      if (QAccessibleInterface* child = from->child(i))
        if (QAccessibleInterface* found = accessible_named(child, name)) return found;
    return nullptr;
  }

  // Sets a field's text as assistive technology does over the desktop's
  // accessibility bus: through the field's editable-text interface, which
  // replaces the text whole, without typing.
  static void set_through_accessibility(QLineEdit* field, const QString& text) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
    QVERIFY(access && access->textInterface() && access->editableTextInterface());
    access->editableTextInterface()->replaceText(0, access->textInterface()->characterCount(), text);
    QCOMPARE(field->text(), text);
  }

  // What the window's commands change: the word list shown and stored, the
  // title, the project's file and its unsaved mark, the layout and its seed,
  // whether the window is shown, and the dialogs and file choosers run.
  QStringList state(MainWindow& w) const {
    QStringList out{QStringLiteral("listed: ") + panel(w)->words().join(QLatin1Char(','))};
    ProjectManager* p = project(w);
    if (p->is_open()) {
      const std::optional<std::int64_t> seed = stored_seed(w);
      out << QStringLiteral("stored: ") + stored_words(w).join(QLatin1Char(','))
          << QStringLiteral("title: ") + p->get_title() << QStringLiteral("file: ") + project_path(w)
          << QStringLiteral("unsaved: %1").arg(p->is_dirty())
          << QStringLiteral("seed: ") + (seed ? QString::number(*seed) : QStringLiteral("none"));
    } else {
      out << QStringLiteral("project closed");
    }
    out << QStringLiteral("grid: ") + cells_of(*w.current_grid()).join(QLatin1Char(' '))
        << QStringLiteral("window shown: %1").arg(w.isVisible())
        << QStringLiteral("dialogs: ") + _dialogs->dialogs_run.join(QLatin1Char(','))
        << QStringLiteral("file choosers: ") + _dialogs->file_captions.join(QLatin1Char(','));
    return out;
  }

  static QStringList recent_texts(MainWindow& w) {
    QStringList texts;
    for (QAction* action : recent_menu(w)->actions()) texts << action->text();
    return texts;
  }

  static QString project_path(MainWindow& w) { return project(w)->path().value_or(QString()); }

  // From now on every write to the window's project fails as on a full disk:
  // triggers of the window's own connection, which the file never holds.
  static void fail_writes(MainWindow& w) {
    auto* project = w.findChild<ProjectManager*>();
    QVERIFY(project && project->is_open());
    for (const char* table : {"words", "project_meta", "undo_history"}) {
      for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
        const QByteArray sql = QStringLiteral(
                                   "CREATE TEMP TRIGGER fail_%1_%2 BEFORE %2 ON main.%1 "
                                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                                   .arg(QLatin1String(table), QLatin1String(op))
                                   .toUtf8();
        project->db()->connection().exec(sql.constData());
      }
    }
  }

  // The words, clues, title and layout that the window shows are those that
  // the project's file holds.
  static void verify_window_shows_the_file(MainWindow& w) {
    auto* project = w.findChild<ProjectManager*>();
    auto* panel = w.findChild<WordPanel*>(QStringLiteral("wordPanel"));
    QVERIFY(project && panel);
    const WordList stored = project->get_words();
    QStringList words;
    for (const WordPair& pair : stored) words << pair.display_text;
    QCOMPARE(panel->words(), words);
    const ClueMap clues = panel->get_clues();
    for (const WordPair& pair : stored) {
      QVERIFY2(clues.find(pair.display_text), qPrintable(pair.display_text));
      QCOMPARE(*clues.find(pair.display_text), pair.clue);
    }
    const QString title = project->get_title();
    QCOMPARE(w.findChild<AppToolbar*>()->crossword_title(),
             title.isEmpty() ? title_from_file_name(project->path().value_or(QString())) : title);
    const std::optional<std::int64_t> seed = project->db()->get_layout_seed();
    const CrosswordEngine engine;
    const LayoutResult layout = seed ? engine.build_with_seed(words, *seed) : engine.build(words);
    QCOMPARE(cells_of(*w.current_grid()), cells_of(layout.grid));
  }

  static void make_project(const QString& path, const QString& title, const WordList& words) {
    ProjectManager manager;
    manager.new_project(path);
    if (!title.isEmpty()) manager.set_title(title);
    for (const WordPair& pair : words) manager.add_word(pair.display_text, pair.clue);
    manager.save_project();
    manager.close_project();
  }

  // `count` distinct made-up words of letters, each with a clue.
  static WordList made_up_words(int count) {
    WordList words;
    for (const QString& word : fixtures::made_up_words(count))
      words.append(WordPair{word, QStringLiteral("A clue for ") + word.toLower()});
    return words;
  }

  // Long.lvx, the last project: `words` in one import, then the edits of
  // `history`, saved.
  void write_long_project(const WordList& words, const std::function<void(ProjectManager&)>& history = {}) {
    {
      ProjectManager manager;
      manager.new_project(crosswords(QStringLiteral("Long.lvx")));
      manager.batch_import(words);
      if (history) history(manager);
      manager.save_project();
      manager.close_project();
    }
    write_session({{"project", {{"last_path", crosswords(QStringLiteral("Long.lvx")).toStdString()}}}});
  }

  // A window on a project of `words`, from start-up, once they are laid out
  // (a list this long is laid out beside the window).
  std::unique_ptr<MainWindow> open_long_project(const WordList& words) {
    write_long_project(words);
    auto w = open_window();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(qsizetype(w->current_grid()->words().size()) > words.size() * 2 / 3, 30000); }();
    return w;
  }

  // Whether `grid` places `word`.
  static bool holds(const GridState& grid, const QString& word) {
    return std::any_of(grid.words().begin(), grid.words().end(),
                       [&](const auto& entry) { return entry.second.clue_key() == word; });
  }

  // The word panel's counter of words.
  static QPushButton* count_pill(MainWindow& w) { return part<QPushButton>(&w, QStringLiteral("wordCountPill")); }

  // The fresh process's part of export_past_the_file_size_limit: the
  // program's start, then the export through the window under the limit.
  void export_past_the_limit_in_this_process(const QString& folder, bool in_place) {
    std::signal(SIGXFSZ, SIG_DFL);  // as a process starts
    prepare_environment();
    const WordList words = made_up_words(300);
    make_project(crosswords(QStringLiteral("Big.lvx")), QStringLiteral("Big"), words);
    write_session({{"project", {{"last_path", crosswords(QStringLiteral("Big.lvx")).toStdString()}}}});
    auto w = open_window();
    QTRY_COMPARE(rows(*w).size(), qsizetype(words.size()));
    _dialogs->folder_answers.enqueue(folder);
    _dialogs->question_answers.enqueue(QMessageBox::Yes);  // overwrite Big.pdf
    bool finished = false;
    _dialogs->run_dialog = [&](QDialog& dialog) {
      auto* button = dialog.findChild<QPushButton*>(QStringLiteral("exportButton"));
      QObject::connect(qobject_cast<ExportDialog*>(&dialog), &ExportDialog::export_finished, &dialog, [&] {
        finished = true;
        dialog.reject();
      });
      QTimer script;
      script.setInterval(2);
      QObject::connect(&script, &QTimer::timeout, &dialog, [&] {
        if (!button->isEnabled() || finished) return;
        script.stop();
        button->click();
      });
      script.start();
      return dialog.exec();
    };
    {
      // Root writes as another user, so that the closed folder binds.
      std::optional<testutil::EffectiveUser> nobody;
      if (in_place) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        nobody.emplace(65534, 65534);
      }
      struct rlimit limit {};
      QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
      limit.rlim_cur = 64 * 1024;
      QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
      QTest::mouseClick(command(*w, QStringLiteral("Export Crossword")), Qt::LeftButton);
    }
    _dialogs->run_dialog = nullptr;
    QVERIFY(finished);
    QCOMPARE(_dialogs->criticals.size(), 1);
    QVERIFY2(_dialogs->criticals.first().text.contains(QStringLiteral("PDF: File too large")),
             qPrintable(_dialogs->criticals.first().text));
    QVERIFY(_dialogs->informations.isEmpty());
  }

 private slots:
  void initTestCase() {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    CrosswordView::set_animation_time_scale(0.01);
  }

  void init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    qputenv("HOME", _home->path().toUtf8());
    _dialogs_owner = std::make_unique<FakeDialogs>();
    _dialogs = _dialogs_owner.get();
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Flower Garden"));
  }

  void cleanup() {
    _dialogs = nullptr;
    _dialogs_owner.reset();
    _home.reset();
  }

  // ------------------------------------------------------------ start-up

  void nothing_shown_before_the_window() {
    // The clue preview, visible by default, appears in its place only.
    WindowShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    auto w = std::make_unique<MainWindow>(_dialogs);
    QCoreApplication::processEvents();
    QCOMPARE(watcher.shown, QStringList());
    w->show();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watcher);
    QCOMPARE(watcher.shown, QStringList{QStringLiteral("MainWindow")});
    QVERIFY(clue_preview(*w)->isVisible());
  }

  void fresh_start() {
    auto w = open_window();
    QCOMPARE(project_path(*w), crosswords("Untitled.lvx"));
    QVERIFY(QFile::exists(crosswords("Untitled.lvx")));
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled") + SUFFIX);
    QCOMPARE(title_field(*w)->text(), QStringLiteral("Untitled"));
    QCOMPARE(project_title_label(*w)->text(), QStringLiteral("Untitled"));
    QCOMPARE(w->size(), QSize(1280, 800));
    QCOMPARE(ThemeManager::instance()->current().name, QStringLiteral("Flower Garden"));
    QVERIFY(view(*w)->grid_mode());
    QVERIFY(view(*w)->show_numbers());
    QVERIFY(clue_preview(*w)->isVisible());
    QVERIFY(command(*w, QStringLiteral("Numbers"))->isChecked() && command(*w, QStringLiteral("Grid"))->isChecked() &&
            command(*w, QStringLiteral("Preview"))->isChecked());
    QVERIFY(!undo_action(*w)->isEnabled());
    QVERIFY(!redo_action(*w)->isEnabled());
    // The new project is remembered like any other.
    QCOMPARE(recent_texts(*w), QStringList{QStringLiteral("Untitled")});
    QCOMPARE(session(*w)->get_string("project.last_path"), crosswords("Untitled.lvx"));
    QCOMPARE(main_splitter(*w)->sizes().first(), 340);
    QVERIFY(_dialogs->warnings.isEmpty());
    add_word(*w, QStringLiteral("first"));
    type_clue(*w, QStringLiteral("FIRST"), QStringLiteral("Number one"), false);
    close_window(w, QMessageBox::Save);

    // The next start reopens it with its words; no further file is made.
    auto second = open_window();
    QCOMPARE(project_path(*second), crosswords("Untitled.lvx"));
    QCOMPARE(panel(*second)->words(), QStringList{QStringLiteral("FIRST")});
    QCOMPARE(panel(*second)->get_clues().at("FIRST"), QStringLiteral("Number one"));
    QCOMPARE(recent_texts(*second), QStringList{QStringLiteral("Untitled")});
    QVERIFY(!QFile::exists(crosswords("Untitled (1).lvx")));
  }

  // A start whose last project has gone makes the next free untitled name.
  void untitled_takes_the_next_free_name() {
    make_project(crosswords("Untitled.lvx"), QString(), {});
    write_session({{"project", {{"last_path", crosswords("Gone.lvx").toStdString()}}}});
    auto w = open_window();
    QCOMPARE(project_path(*w), crosswords("Untitled (1).lvx"));
    QCOMPARE(session(*w)->get_string("project.last_path"), crosswords("Untitled (1).lvx"));
  }

  void stored_preferences_data() {
    QTest::addColumn<bool>("remember");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("shown_theme");
    QTest::newRow("not remembered") << false << 1500 << 900 << "Ocean" << true << QSize(1280, 800) << "Ocean";
    QTest::newRow("remembered") << true << 1300 << 700 << "Sunset" << false << QSize(1300, 700) << "Sunset";
    // An empty size stands for the window's minimum: 600 high, at least 900
    // wide and never narrower than the toolbar's row.
    QTest::newRow("below the minimum") << true << 800 << 500 << "Dark" << true << QSize() << "Flower Garden";
  }

  void stored_preferences() {
    QFETCH(bool, remember);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, theme);
    QFETCH(bool, preview);
    QFETCH(QSize, size);
    QFETCH(QString, shown_theme);
    write_session({{"theme", theme.toStdString()},
                   {"view", {{"grid_mode", false}, {"show_numbers", false}, {"preview_visible", preview}}},
                   {"settings", {{"remember_window_size", remember}}},
                   {"window", {{"width", width}, {"height", height}}}});
    auto w = open_window();
    if (size.isValid()) {
      QCOMPARE(w->size(), size);
    } else {
      QCOMPARE(w->size(), w->minimumSize());
      QCOMPARE(w->minimumHeight(), 600);
      QVERIFY(w->minimumWidth() >= 900);
      QVERIFY(w->minimumWidth() >= toolbar(*w)->minimumSizeHint().width());
    }
    QCOMPARE(ThemeManager::instance()->current().name, shown_theme);
    QCOMPARE(view(*w)->theme().name, shown_theme);
    QCOMPARE(theme_box(*w)->currentText(), shown_theme);
    QCOMPARE(window_colour(*w), QColor(ThemeManager::instance()->current().window_bg));
    // The stored name stays as it was, even when it names no theme.
    QCOMPARE(session(*w)->get_string("theme"), theme);
    QVERIFY(!view(*w)->grid_mode());
    QVERIFY(!view(*w)->show_numbers());
    QVERIFY(!command(*w, QStringLiteral("Grid"))->isChecked());
    QVERIFY(!command(*w, QStringLiteral("Numbers"))->isChecked());
    QCOMPARE(command(*w, QStringLiteral("Preview"))->isChecked(), preview);
    QCOMPARE(clue_preview(*w)->isVisible(), preview);
    QVERIFY(!clue_preview(*w)->isWindow());
  }

  // A stored size larger than the screen (a file edited by hand) gives a
  // window that fits the screen's available area.
  void stored_size_is_capped_to_the_screen() {
    write_session({{"window", {{"width", 2147483647}, {"height", 2147483647}}}});
    auto w = open_window();
    const QSize available = w->screen()->availableSize();
    QVERIFY(available.width() >= 1280 && available.height() >= 800);
    QCOMPARE(w->size(), available);
    w->resize(1300, 700);
    close_window(w);
    QCOMPARE(read_session()["window"]["width"].get<int>(), 1300);
  }

  void toolbar_row_fits_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("default size") << 1280;
    QTest::newRow("narrowest") << 900;
  }

  void toolbar_row_fits() {
    // The title field is 190 wide while the row has room: it takes free width
    // before the stretch does, and gives some up (down to 120) before the
    // commands run off the right edge.
    QFETCH(int, width);
    write_session({{"window", {{"width", width}, {"height", 700}}}});
    auto w = open_window();
    AppToolbar* bar = toolbar(*w);
    const auto left = [bar](QWidget* widget) { return widget->mapTo(bar, QPoint(0, 0)).x(); };
    QPushButton* numbers = command(*w, QStringLiteral("Numbers"));
    QPushButton* export_button = command(*w, QStringLiteral("Export Crossword"));
    QComboBox* themes = theme_box(*w);
    const int title_width = title_field(*w)->width();
    QVERIFY2(title_width >= 120 && title_width <= 190, qPrintable(QString::number(title_width)));
    // The stretch sits between the theme box and "Numbers", one spacing (8) away.
    const int stretch = left(numbers) - (left(themes) + themes->width()) - 8;
    QVERIFY2(title_width == 190 || stretch == 0, qPrintable(QStringLiteral("%1 %2").arg(title_width).arg(stretch)));
    const int right_edge = left(export_button) + export_button->width();
    QVERIFY2(right_edge <= bar->width(), qPrintable(QStringLiteral("%1 > %2").arg(right_edge).arg(bar->width())));

    // A long title shortens its label, ending in "…" with the whole title as
    // tool tip, and the commands still fit.
    const QString long_title = QStringLiteral("Birds of the Northern Hemisphere and their Songs");
    bar->set_project_title(long_title);
    QCoreApplication::processEvents();
    bar->grab();
    QLabel* label = project_title_label(*w);
    QCOMPARE(label->text(), long_title);
    QVERIFY(label->width() < label->sizeHint().width());
    QCOMPARE(label->toolTip(), long_title);
    QVERIFY(left(export_button) + export_button->width() <= bar->width());
    bar->set_project_title(QStringLiteral("Birds"));
    QCoreApplication::processEvents();
    bar->grab();
    QCOMPARE(label->toolTip(), QString());
  }

  void menu_bar() {
    auto w = open_window();
    QStringList seen;
    for (QAction* menu_action : w->menuBar()->actions()) {
      QMenu* menu = menu_action->menu();
      QVERIFY(menu);
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
          seen << menu->title() + QStringLiteral(": -");
          continue;
        }
        seen << QStringLiteral("%1: %2 [%3]%4")
                    .arg(menu->title(), action->text(), action->shortcut().toString(QKeySequence::PortableText),
                         action->isEnabled() ? QString() : QStringLiteral(" off"));
      }
    }
    const QStringList expected{
        "File: New Crossword [" + QKeySequence(QKeySequence::New).toString() + "]",
        "File: Open Crossword... [" + QKeySequence(QKeySequence::Open).toString() + "]",
        "File: Open Recent []",
        "File: -",
        "File: Save [" + QKeySequence(QKeySequence::Save).toString() + "]",
        "File: Save As... [Ctrl+Shift+S]",
        "File: -",
        "File: Set Crosswords Folder... []",
        "File: -",
        "File: Quit [" + QKeySequence(QKeySequence::Quit).toString() + "]",
        "Edit: Undo [" + QKeySequence(QKeySequence::Undo).toString() + "] off",
        "Edit: Redo [Ctrl+Shift+Z] off",
        "Lorvi's Crosswords: Settings [Ctrl+,]",
    };
    QCOMPARE(seen, expected);
    QAction* settings = w->menuBar()->actions().last()->menu()->actions().first();
    QCOMPARE(settings->menuRole(), QAction::ApplicationSpecificRole);
  }

  // Tests and tools find the window's parts by name, as a user finds them by
  // their text.
  void parts_found_by_name_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("text");  // of an action or a menu
    QTest::newRow("File menu") << "fileMenu"
                               << "QMenu"
                               << "File";
    QTest::newRow("New") << "fileNewAction"
                         << "QAction"
                         << "New Crossword";
    QTest::newRow("Open") << "fileOpenAction"
                          << "QAction"
                          << "Open Crossword...";
    QTest::newRow("Open Recent") << "recentMenu"
                                 << "QMenu"
                                 << "Open Recent";
    QTest::newRow("Save") << "fileSaveAction"
                          << "QAction"
                          << "Save";
    QTest::newRow("Save As") << "fileSaveAsAction"
                             << "QAction"
                             << "Save As...";
    QTest::newRow("folder") << "crosswordsFolderAction"
                            << "QAction"
                            << "Set Crosswords Folder...";
    QTest::newRow("Quit") << "quitAction"
                          << "QAction"
                          << "Quit";
    QTest::newRow("Edit menu") << "editMenu"
                               << "QMenu"
                               << "Edit";
    QTest::newRow("Undo") << "undoAction"
                          << "QAction"
                          << "Undo";
    QTest::newRow("Redo") << "redoAction"
                          << "QAction"
                          << "Redo";
    QTest::newRow("app menu") << "appMenu"
                              << "QMenu"
                              << "Lorvi's Crosswords";
    QTest::newRow("Settings") << "settingsAction"
                              << "QAction"
                              << "Settings";
    QTest::newRow("toolbar") << "toolbar"
                             << "AppToolbar"
                             << "";
    QTest::newRow("word panel") << "wordPanel"
                                << "WordPanel"
                                << "";
    QTest::newRow("grid view") << "crosswordView"
                               << "CrosswordView"
                               << "";
    QTest::newRow("clue preview") << "cluesPreview"
                                  << "CluesPreviewWidget"
                                  << "";
    QTest::newRow("view splitter") << "viewSplitter"
                                   << "ThemedSplitter"
                                   << "";
    QTest::newRow("main splitter") << "mainSplitter"
                                   << "ThemedSplitter"
                                   << "";
  }

  void parts_found_by_name() {
    QFETCH(QString, name);
    QFETCH(QString, class_name);
    QFETCH(QString, text);
    auto w = open_window();
    const QList<QObject*> found = w->findChildren<QObject*>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found[0]->metaObject()->className()), class_name);
    if (auto* action = qobject_cast<QAction*>(found[0])) QCOMPARE(action->text(), text);
    if (auto* menu = qobject_cast<QMenu*>(found[0])) QCOMPARE(menu->title(), text);
  }

  // The file and edit commands driven through the named parts alone.
  void commands_through_named_parts() {
    auto w = open_window();
    auto* panel = w->findChild<WordPanel*>(QStringLiteral("wordPanel"));
    auto* save_as = w->findChild<QAction*>(QStringLiteral("fileSaveAsAction"));
    auto* new_crossword = w->findChild<QAction*>(QStringLiteral("fileNewAction"));
    auto* recent = w->findChild<QMenu*>(QStringLiteral("recentMenu"));
    auto* undo = w->findChild<QAction*>(QStringLiteral("undoAction"));
    QVERIFY(panel && save_as && new_crossword && recent && undo);

    QLineEdit* input = word_input(panel);
    QVERIFY(input);
    input->setText(QStringLiteral("owl"));
    QTest::keyClick(input, Qt::Key_Return);
    _dialogs->file_answers.enqueue(crosswords("Owls"));
    save_as->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Owls") + SUFFIX);

    _dialogs->file_answers.enqueue(crosswords("Bats"));
    new_crossword->trigger();
    QVERIFY(_dialogs->questions.isEmpty());
    QCOMPARE(panel->words(), QStringList());
    QCOMPARE(w->windowTitle(), QStringLiteral("Bats") + SUFFIX);
    QVERIFY(!undo->isEnabled());

    const QList<QAction*> entries = recent->actions();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[1]->text(), QStringLiteral("Owls"));
    entries[1]->trigger();
    QCOMPARE(panel->words(), QStringList{QStringLiteral("OWL")});
    QCOMPARE(w->windowTitle(), QStringLiteral("Owls") + SUFFIX);

    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(panel->words(), QStringList());
    QCOMPARE(w->windowTitle(), QStringLiteral("Owls *") + SUFFIX);
  }

  void last_project_reopens() {
    const QString path = home(QStringLiteral("elsewhere/Birds.lvx"));
    make_project(path, QStringLiteral("Birds"), {{"ROBIN", "Red breast"}, {"WREN", "Tiny"}});
    write_session({{"project", {{"last_path", path.toStdString()}}}, {"words", {"LEGACY"}}, {"title", "Old"}});
    auto w = open_window();
    QCOMPARE(project_path(*w), path);
    QCOMPARE(w->windowTitle(), QStringLiteral("Birds") + SUFFIX);
    QCOMPARE(panel(*w)->words(), QStringList({"ROBIN", "WREN"}));
    QCOMPARE(panel(*w)->get_clues().at("ROBIN"), QStringLiteral("Red breast"));
    QVERIFY(!w->current_grid()->is_empty());
    // The history in the file makes Undo available at once.
    QVERIFY(undo_action(*w)->isEnabled());
    // The legacy words are neither read nor cleared.
    QVERIFY(!QFile::exists(crosswords("Old.lvx")));
    QCOMPARE(session(*w)->get_string_list("words"), QStringList{QStringLiteral("LEGACY")});
    // The preview is filled once the window is shown.
    QTRY_VERIFY(clue_preview(*w)->toPlainText().contains(QStringLiteral("Red breast")));
  }

  void broken_last_project_then_migration() {
    const QString broken = home(QStringLiteral("broken.lvx"));
    write_file(broken, "this is no database");
    write_session({{"project", {{"last_path", broken.toStdString()}}},
                   {"words", {" rose ", "tulip", "Rose", "  ", "r2d2", "x"}},
                   {"clues", {{" rose ", "A flower"}}},
                   {"title", "A/B: C?"}});
    auto w = open_window();
    const QString migrated = crosswords("A_B_ C_.lvx");
    QCOMPARE(project_path(*w), migrated);
    QCOMPARE(project(*w)->get_title(), QStringLiteral("A/B: C?"));
    // Only the words the word list accepts are stored, as it lists them.
    const WordList stored = project(*w)->get_words();
    QCOMPARE(stored, WordList({{"ROSE", "A flower"}, {"TULIP", ""}}));
    QCOMPARE(panel(*w)->words(), QStringList({"ROSE", "TULIP"}));
    QVERIFY(!project(*w)->is_dirty());
    QCOMPARE(session(*w)->get_string_list("words"), QStringList());
    QCOMPARE(session(*w)->get_string("title"), QString());
    QCOMPARE(session(*w)->get_string("project.last_path"), migrated);
    QCOMPARE(recent_texts(*w), QStringList{QStringLiteral("A_B_ C_")});

    // A migrated word can be removed like a typed one.
    remove_word(*w, QStringLiteral("ROSE"));
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("TULIP")});
    // Undoing the removal, then the import, empties the project in two steps.
    undo_action(*w)->trigger();
    QCOMPARE(stored_words(*w), QStringList({"ROSE", "TULIP"}));
    undo_action(*w)->trigger();
    QCOMPARE(stored_words(*w), QStringList());
    QVERIFY(panel(*w)->words().isEmpty());
  }

  void migration_name_keeps_letters() {
    write_session({{"words", {"cafe"}}, {"title", "Caf\u00e9 #1"}});
    auto w = open_window();
    QCOMPARE(project_path(*w), crosswords(QStringLiteral("Caf\u00e9 _1.lvx")));
  }

  void stored_folder_unusable_falls_back() {
    // A folder in which nobody, not even root, can create a file.
    write_session({{"project", {{"default_directory", "/proc"}}}});
    auto w = open_window();
    QCOMPARE(project_path(*w), crosswords("Untitled.lvx"));
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("Crosswords Folder Unavailable"));
    QVERIFY(_dialogs->warnings[0].text.contains(QStringLiteral("/proc")));
    QVERIFY(_dialogs->warnings[0].text.contains(crosswords()));
    // The choice stays stored: the folder may work again later.
    QCOMPARE(session(*w)->get_string("project.default_directory"), QStringLiteral("/proc"));
  }

  void default_folder_unusable_stops_the_start() {
    write_file(crosswords(), "a file where the folder belongs");
    QVERIFY_THROWS_EXCEPTION(std::exception, MainWindow window(_dialogs));
  }

  void program_exits_with_status_one_when_the_start_fails() {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/lorviscrosswords");
    if (!QFile::exists(program)) QSKIP("the program is not built beside the tests");
    write_file(crosswords(), "a file where the folder belongs");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("Crosswords"));
  }

  // ------------------------------------------------------------ editing

  void road_of_one_edit() {
    auto w = open_window();
    shake(*w);  // nothing to shake: no seed stored
    QVERIFY(!stored_seed(*w));
    for (const char* word : {"garden", "rose", "tulip"}) add_word(*w, QString::fromLatin1(word));
    shake(*w);
    QVERIFY(stored_seed(*w).has_value());

    add_word(*w, QStringLiteral("orange"));
    // Recorded in the file and in the undo log, seed cleared, title marked.
    QCOMPARE(stored_words(*w), QStringList({"GARDEN", "ROSE", "TULIP", "ORANGE"}));
    QVERIFY(!stored_seed(*w));
    QVERIFY(project(*w)->is_dirty());
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *") + SUFFIX);
    QVERIFY(undo_action(*w)->isEnabled());
    // Laid out afresh, not replayed.
    CrosswordEngine engine;
    const QStringList words{"GARDEN", "ROSE", "TULIP", "ORANGE"};
    QCOMPARE(cells_of(*w->current_grid()), cells_of(engine.build(words).grid));
    QVERIFY(view(*w)->current_grid() == w->current_grid());
    QVERIFY(row(*w, QStringLiteral("ORANGE")));

    type_clue(*w, QStringLiteral("ORANGE"), QStringLiteral("  A citrus fruit "));
    QCOMPARE(project(*w)->get_words().at(3).clue, QStringLiteral("A citrus fruit"));
    QTRY_VERIFY(clue_preview(*w)->toPlainText().contains(QStringLiteral("A citrus fruit")));

    // Removing the last words leaves an empty grid.
    for (const QString& word : words) remove_word(*w, word);
    QVERIFY(w->current_grid()->is_empty());
    QVERIFY(stored_words(*w).isEmpty());
  }

  void first_edit_marks_before_the_layout() {
    auto w = open_window();
    for (const char* word : {"garden", "rose"}) add_word(*w, QString::fromLatin1(word));
    shake(*w);
    trigger(*w, "fileSaveAction");
    QVERIFY(!project(*w)->is_dirty());
    QVERIFY(stored_seed(*w).has_value());

    // What the window shows when the project reports the edit: the mark and
    // Undo are there, the seed is gone, and the grid is still the old one.
    QString title;
    bool undo_enabled = false;
    bool seed_kept = true;
    bool laid_out = true;
    connect(project(*w), &ProjectManager::undo_state_changed, w.get(), [&] {
      title = w->windowTitle();
      undo_enabled = undo_action(*w)->isEnabled();
      seed_kept = stored_seed(*w).has_value();
      laid_out = false;
      for (const auto& [id, word] : w->current_grid()->words())
        laid_out = laid_out || word.text == QStringLiteral("TULIP");
    });
    add_word(*w, QStringLiteral("tulip"));
    QCOMPARE(title, QStringLiteral("Untitled *") + SUFFIX);
    QVERIFY(undo_enabled);
    QVERIFY(!seed_kept);
    QVERIFY(!laid_out);
    QCOMPARE(cells_of(*w->current_grid()), cells_of(CrosswordEngine().build({"GARDEN", "ROSE", "TULIP"}).grid));
  }

  void shake_replays_after_reopening() {
    auto w = open_window();
    _dialogs->file_answers.enqueue(crosswords("Shaken"));
    trigger(*w, "fileSaveAsAction");
    const QString path = crosswords("Shaken.lvx");
    QCOMPARE(project_path(*w), path);
    for (const char* word : {"planet", "orbit", "comet", "nebula", "star", "moon"})
      add_word(*w, QString::fromLatin1(word));
    QVERIFY(project(*w)->is_dirty());
    project(*w)->save_project();
    shake(*w);
    // A shake marks nothing as changed.
    QVERIFY(!project(*w)->is_dirty());
    const QStringList shaken = cells_of(*w->current_grid());
    const auto seed = stored_seed(*w);
    QVERIFY(seed.has_value());
    close_window(w);

    auto again = open_window();
    QCOMPARE(project_path(*again), path);
    QCOMPARE(cells_of(*again->current_grid()), shaken);
    QVERIFY(stored_seed(*again) == seed);
  }

  void title_field_edits_the_project() {
    auto w = open_window();
    QLineEdit* field = title_field(*w);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Sea_Life"));
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Sea_Life"));
    QCOMPARE(project_title_label(*w)->text(), QStringLiteral("Sea_Life"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Sea_Life *") + SUFFIX);
    // One logged edit per keystroke.
    for (int i = 0; i < 8; ++i) QVERIFY(project(*w)->undo().has_value());
    QVERIFY(!project(*w)->can_undo());

    // The title bar shows the name as typed, Qt's "[*]" placeholder included.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Quiz [*]"));
    QCOMPARE(w->windowHandle()->title(), QStringLiteral("Quiz [*] *") + SUFFIX);
  }

  // Every control the keyboard reaches has a name a screen reader reads.
  void every_focusable_control_is_named() {
    auto w = open_window();
    for (const char* word : {"garden", "rose", "zzzz"}) add_word(*w, QString::fromLatin1(word));
    QStringList nameless;
    for (QWidget* widget : w->findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(w.get()) || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
      if (!access || access->text(QAccessible::Name).trimmed().isEmpty())
        nameless << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName() +
                        QStringLiteral(" in ") + QString::fromLatin1(widget->parent()->metaObject()->className()) +
                        QLatin1Char(' ') + widget->parent()->objectName();
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
    // Short names; the fields' placeholders describe them.
    QCOMPARE(QAccessible::queryAccessibleInterface(title_field(*w))->text(QAccessible::Name),
             QStringLiteral("Crossword title"));
    QCOMPARE(QAccessible::queryAccessibleInterface(title_field(*w))->text(QAccessible::Description),
             QStringLiteral("Name your crossword..."));
    QCOMPARE(QAccessible::queryAccessibleInterface(word_input(*w))->text(QAccessible::Name),
             QStringLiteral("New word"));
    QCOMPARE(QAccessible::queryAccessibleInterface(view(*w))->text(QAccessible::Name),
             QStringLiteral("Crossword grid"));
  }

  void text_set_through_accessibility_is_kept_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << "title" << QStringLiteral("Sea Life 1\uFE0F\u20E3");
    QTest::newRow("title emptied") << "title" << QString();
    QTest::newRow("word, then +") << "word" << QStringLiteral("orange");
    QTest::newRow("clue of a row not being edited") << "clue" << QStringLiteral("A citrus fruit");
    QTest::newRow("clue emptied") << "clue" << QString();
    QTest::newRow("clue being edited, then left") << "clue being edited" << QStringLiteral("Juicy");
  }

  // Text that assistive technology sets in a field (a screen reader, braille
  // input, voice control) is taken as typed: in the project's file at once,
  // in the window's title, and there again after the window has closed.
  void text_set_through_accessibility_is_kept() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    make_project(crosswords(QStringLiteral("Fruit.lvx")), QStringLiteral("Fruit"), {{"GARDEN", "Old clue"}});
    write_session({{"project", {{"last_path", crosswords(QStringLiteral("Fruit.lvx")).toStdString()}}}});
    auto w = open_window();
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Fruit"));
    if (field == QLatin1String("title")) {
      set_through_accessibility(title_field(*w), text);
      QCOMPARE(project(*w)->get_title(), text);
      QCOMPARE(project_title_label(*w)->text(), text.isEmpty() ? QStringLiteral("Untitled") : text);
      QCOMPARE(w->windowTitle(), (text.isEmpty() ? QStringLiteral("Fruit") : text) + QStringLiteral(" *") + SUFFIX);
    } else if (field == QLatin1String("word")) {
      set_through_accessibility(word_input(*w), text);
      press(*w, QStringLiteral("+"));
      QCOMPARE(stored_words(*w), QStringList({"GARDEN", text.toUpper()}));
    } else {
      QLineEdit* clue = row(*w, QStringLiteral("GARDEN"))->clue_input();
      const bool editing = field == QLatin1String("clue being edited");
      if (editing) {
        w->activateWindow();
        clue->setFocus();
        QTRY_VERIFY(clue->hasFocus());
      }
      set_through_accessibility(clue, text);
      if (editing) {
        // Stored when the field is left, as typing is.
        QCOMPARE(project(*w)->get_words().at(0).clue, QStringLiteral("Old clue"));
        word_input(*w)->setFocus();
        QTRY_VERIFY(!clue->hasFocus());
      }
      QCOMPARE(project(*w)->get_words().at(0).clue, text);
    }
    QVERIFY(project(*w)->is_dirty());
    close_window(w);

    auto again = open_window();
    if (field == QLatin1String("title")) {
      QCOMPARE(project(*again)->get_title(), text);
      QCOMPARE(again->windowTitle(), (text.isEmpty() ? QStringLiteral("Fruit") : text) + SUFFIX);
    } else if (field == QLatin1String("word")) {
      QCOMPARE(stored_words(*again), QStringList({"GARDEN", text.toUpper()}));
      QVERIFY(row(*again, text.toUpper()));
    } else {
      QCOMPARE(project(*again)->get_words().at(0).clue, text);
      QCOMPARE(row(*again, QStringLiteral("GARDEN"))->clue_text(), text);
    }
  }

  // The program's own changes of the fields are no edits of the user's:
  // loading a project, undo and redo, adding a word.
  void program_set_text_is_no_edit() {
    auto w = open_window();
    const QString shown = title_field(*w)->text();
    add_word(*w, QStringLiteral("garden"));
    type_clue(*w, QStringLiteral("GARDEN"), QStringLiteral("Green"));
    set_through_accessibility(title_field(*w), QStringLiteral("Flowers"));
    // Each undo loads the project into the widgets again.
    for (int i = 0; i < 2; ++i) trigger(*w, "undoAction");
    QCOMPARE(title_field(*w)->text(), shown);
    QCOMPARE(row(*w, QStringLiteral("GARDEN"))->clue_text(), QString());
    trigger(*w, "undoAction");
    QVERIFY(stored_words(*w).isEmpty());
    // Nothing else was logged: the redos are all there.
    QVERIFY(!project(*w)->can_undo());
    for (int i = 0; i < 3; ++i) trigger(*w, "redoAction");
    QVERIFY(!project(*w)->can_redo());
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Flowers"));
    QCOMPARE(title_field(*w)->text(), QStringLiteral("Flowers"));
    QCOMPARE(row(*w, QStringLiteral("GARDEN"))->clue_text(), QStringLiteral("Green"));
  }

  // A project whose title and one clue wait to be edited, with an edit
  // undone that Redo brings back.
  std::unique_ptr<MainWindow> open_fruit_with_redo() {
    make_project(crosswords(QStringLiteral("Fruit.lvx")), QStringLiteral("Fruit"), {{"GARDEN", "Old clue"}});
    write_session({{"project", {{"last_path", crosswords(QStringLiteral("Fruit.lvx")).toStdString()}}}});
    auto w = open_window();
    add_word(*w, QStringLiteral("lemon"));
    trigger(*w, "undoAction");
    return w;
  }

  void program_text_in_a_field_stores_nothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("title set") << "title" << false;
    QTest::newRow("title cleared") << "title" << true;
    QTest::newRow("clue set") << "clue" << false;
    QTest::newRow("clue cleared") << "clue" << true;
  }

  // Text the program puts in the title field or a clue field (setText,
  // clear) is no edit of the user's: nothing is stored, and Redo stays.
  void program_text_in_a_field_stores_nothing() {
    QFETCH(QString, field);
    QFETCH(bool, cleared);
    auto w = open_fruit_with_redo();
    QVERIFY(project(*w)->can_redo());
    QLineEdit* edit =
        field == QLatin1String("title") ? title_field(*w) : row(*w, QStringLiteral("GARDEN"))->clue_input();
    if (cleared)
      edit->clear();
    else
      edit->setText(QStringLiteral("Set by the program"));
    QCOMPARE(edit->text(), cleared ? QString() : QStringLiteral("Set by the program"));
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Fruit"));
    QCOMPARE(project_title_label(*w)->text(), QStringLiteral("Fruit"));
    QCOMPARE(project(*w)->get_words().at(0).clue, QStringLiteral("Old clue"));
    QVERIFY(project(*w)->can_redo());
    QVERIFY(redo_action(*w)->isEnabled());
  }

  void accessibility_edits_are_the_users_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    // The title is "Fruit", the clue "Old clue".
    QTest::newRow("title: value set") << "title"
                                      << "value" << QStringLiteral("Sea Life");
    QTest::newRow("title: text inserted") << "title"
                                          << "insert" << QStringLiteral("Fruit!");
    QTest::newRow("title: text deleted") << "title"
                                         << "delete" << QStringLiteral("ruit");
    QTest::newRow("title: text replaced") << "title"
                                          << "replace" << QStringLiteral("Sea Life");
    QTest::newRow("clue: value set") << "clue"
                                     << "value" << QStringLiteral("Sea Life");
    QTest::newRow("clue: text inserted") << "clue"
                                         << "insert" << QStringLiteral("Old clue!");
    QTest::newRow("clue: text deleted") << "clue"
                                        << "delete" << QStringLiteral("ld clue");
    QTest::newRow("clue: text replaced") << "clue"
                                         << "replace" << QStringLiteral("Sea Life");
  }

  // Each way assistive technology changes a field's text (its value set
  // whole, text inserted at the end, the first character deleted, the whole
  // text replaced) is the user's edit: stored at once, and Redo is gone.
  void accessibility_edits_are_the_users() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, expected);
    auto w = open_fruit_with_redo();
    QVERIFY(project(*w)->can_redo());
    const bool title = field == QLatin1String("title");
    QLineEdit* edit = title ? title_field(*w) : row(*w, QStringLiteral("GARDEN"))->clue_input();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(access && access->textInterface() && access->editableTextInterface());
    const int length = access->textInterface()->characterCount();
    if (how == QLatin1String("value"))
      access->setText(QAccessible::Value, expected);
    else if (how == QLatin1String("insert"))
      access->editableTextInterface()->insertText(length, QStringLiteral("!"));
    else if (how == QLatin1String("delete"))
      access->editableTextInterface()->deleteText(0, 1);
    else
      access->editableTextInterface()->replaceText(0, length, expected);
    QCOMPARE(edit->text(), expected);
    if (title) {
      QCOMPARE(project(*w)->get_title(), expected);
      QCOMPARE(project_title_label(*w)->text(), expected);
    } else {
      QCOMPARE(project(*w)->get_words().at(0).clue, expected);
    }
    QVERIFY(!project(*w)->can_redo());
    QVERIFY(!redo_action(*w)->isEnabled());
    QVERIFY(project(*w)->can_undo());
  }

  void clear_all_after_confirming() {
    auto w = open_window();
    add_word(*w, QStringLiteral("apple"));
    add_word(*w, QStringLiteral("pear"));
    QTest::keyClicks(title_field(*w), QStringLiteral("!"));
    _dialogs->question_answers.enqueue(QMessageBox::No);
    QTest::mouseClick(command(*w, QStringLiteral("Clear All")), Qt::LeftButton);
    QCOMPARE(stored_words(*w).size(), 2);

    _dialogs->question_answers.enqueue(QMessageBox::Yes);
    QTest::mouseClick(command(*w, QStringLiteral("Clear All")), Qt::LeftButton);
    QVERIFY(stored_words(*w).isEmpty());
    QVERIFY(panel(*w)->words().isEmpty());
    QVERIFY(w->current_grid()->is_empty());
    QCOMPARE(title_field(*w)->text(), QString());
    QCOMPARE(project_title_label(*w)->text(), QStringLiteral("Untitled"));
    QCOMPARE(project(*w)->get_title(), QString());
    // The first Undo brings back the title, the second the words.
    undo_action(*w)->trigger();
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Untitled!"));
    QVERIFY(stored_words(*w).isEmpty());
    undo_action(*w)->trigger();
    QCOMPARE(panel(*w)->words(), QStringList({"APPLE", "PEAR"}));
  }

  void view_toggles_are_stored() {
    auto w = open_window();
    QTest::mouseClick(command(*w, QStringLiteral("Preview")), Qt::LeftButton);
    QVERIFY(!clue_preview(*w)->isVisible());
    QTest::mouseClick(command(*w, QStringLiteral("Grid")), Qt::LeftButton);
    QVERIFY(!view(*w)->grid_mode());
    QTest::mouseClick(command(*w, QStringLiteral("Numbers")), Qt::LeftButton);
    QVERIFY(!view(*w)->show_numbers());
    QCOMPARE(session(*w)->get_bool("view.preview_visible", true), false);
    QCOMPARE(session(*w)->get_bool("view.grid_mode", true), false);
    QCOMPARE(session(*w)->get_bool("view.show_numbers", true), false);

    // A hidden preview catches up when it is shown again.
    add_word(*w, QStringLiteral("kiwi"));
    type_clue(*w, QStringLiteral("KIWI"), QStringLiteral("Furry fruit"));
    QCoreApplication::processEvents();
    QVERIFY(!clue_preview(*w)->toPlainText().contains(QStringLiteral("Furry fruit")));
    QTest::mouseClick(command(*w, QStringLiteral("Preview")), Qt::LeftButton);
    QVERIFY(clue_preview(*w)->isVisible());
    QTRY_VERIFY(clue_preview(*w)->toPlainText().contains(QStringLiteral("Furry fruit")));
  }

  void preview_redraws_once_per_turn_and_only_when_visible() {
    auto w = open_window();
    add_word(*w, QStringLiteral("apple"));
    add_word(*w, QStringLiteral("pear"));
    QCoreApplication::processEvents();
    QSignalSpy settled(view(*w), &CrosswordView::transition_finished);
    QVERIFY(settled.wait(5000));
    QCoreApplication::processEvents();
    QSignalSpy redraws(clue_preview(*w), &QTextEdit::textChanged);
    // Transitions at their real length, so that one is still running below.
    const double time_scale = CrosswordView::animation_time_scale();
    CrosswordView::set_animation_time_scale(1.0);
    const auto restore = qScopeGuard([time_scale] { CrosswordView::set_animation_time_scale(time_scale); });
    // A burst of changes in one turn of the event loop: one redraw, after it
    // and after the grid's transition, which it would otherwise hold up.
    add_word(*w, QStringLiteral("grape"));
    type_clue(*w, QStringLiteral("APPLE"), QStringLiteral("Red fruit"));
    type_clue(*w, QStringLiteral("PEAR"), QStringLiteral("Green fruit"));
    QCOMPARE(redraws.count(), 0);
    QVERIFY(view(*w)->transition_running());
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 0);
    QVERIFY(settled.wait(5000));
    QTRY_COMPARE(redraws.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 1);
    QVERIFY(clue_preview(*w)->toPlainText().contains(QStringLiteral("Red fruit")));
    QVERIFY(clue_preview(*w)->toPlainText().contains(QStringLiteral("Green fruit")));

    // With no transition to wait for, the redraw follows at once (its timer
    // of a millisecond may not have run out by the next turn), and once.
    type_clue(*w, QStringLiteral("GRAPE"), QStringLiteral("Vine fruit"));
    QVERIFY(!view(*w)->transition_running());
    QTRY_COMPARE(redraws.count(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 2);

    // Hidden: changes redraw nothing.
    QTest::mouseClick(command(*w, QStringLiteral("Preview")), Qt::LeftButton);
    add_word(*w, QStringLiteral("lime"));
    shake(*w);
    QTRY_VERIFY(!view(*w)->transition_running());
    QCoreApplication::processEvents();
    QCOMPARE(redraws.count(), 2);
  }

  void theme_switch_restyles_and_is_stored() {
    auto w = open_window();
    const Theme* ocean = ALL_THEMES[3];
    QComboBox* combo = theme_box(*w);
    emit combo->activated(0);  // the theme already shown
    QCOMPARE(session(*w)->get_string("theme"), QStringLiteral("Dark"));

    emit combo->activated(3);
    QCOMPARE(ThemeManager::instance()->current().name, QStringLiteral("Ocean"));
    QCOMPARE(window_colour(*w), QColor(ocean->window_bg));
    QCOMPARE(handle_colour(main_splitter(*w)), QColor(ocean->cell_border));
    QVERIFY(toolbar(*w)->styleSheet().contains(ocean->panel_bg));
    const QImage panel_image = panel(*w)->grab().toImage();
    QCOMPARE(panel_image.pixelColor(2, panel_image.height() / 2), QColor(ocean->panel_bg));
    QCOMPARE(view(*w)->theme().name, QStringLiteral("Ocean"));
    QVERIFY(clue_preview(*w)->styleSheet().contains(ocean->grid_bg));
    QCOMPARE(session(*w)->get_string("theme"), QStringLiteral("Ocean"));
    close_window(w);
    QVERIFY(read_session()["theme"] == "Ocean");
  }

  void settings_open_modally() {
    auto w = open_window();
    trigger(*w, "settingsAction");
    QCOMPARE(_dialogs->dialogs_run, QStringList{QStringLiteral("SettingsDialog")});
  }

  void export_opens_its_dialog_only_for_a_grid_with_words() {
    auto w = open_window();
    QVERIFY(command(*w, QStringLiteral("Export Crossword"))->isEnabled());
    QTest::mouseClick(command(*w, QStringLiteral("Export Crossword")), Qt::LeftButton);
    QVERIFY(_dialogs->dialogs_run.isEmpty());
    add_word(*w, QStringLiteral("lemon"));
    QTest::mouseClick(command(*w, QStringLiteral("Export Crossword")), Qt::LeftButton);
    QCOMPARE(_dialogs->dialogs_run, QStringList{QStringLiteral("ExportDialog")});
  }

  // Export right after an edit: the transition is brought to its end first,
  // so that the pages show every cell whole rather than half faded in.
  void export_during_a_transition_shows_the_settled_grid() {
    auto w = open_window();
    add_word(*w, QStringLiteral("lemon"));
    QTRY_VERIFY(!view(*w)->transition_running());
    CrosswordView::set_animation_time_scale(1.0);
    add_word(*w, QStringLiteral("melon"));
    const bool was_running = view(*w)->transition_running();
    QTest::mouseClick(command(*w, QStringLiteral("Export Crossword")), Qt::LeftButton);
    CrosswordView::set_animation_time_scale(0.01);
    QVERIFY(was_running);
    QVERIFY(!view(*w)->transition_running());
    QVERIFY(view(*w)->pending_removal().isEmpty());
    QCOMPARE(view(*w)->current_cells().size(), w->current_grid()->cells().size());
    for (const auto& [key, cell] : view(*w)->current_cells()) {
      QCOMPARE(cell->opacity(), 1.0);
      QCOMPARE(cell->scale(), 1.0);
    }
  }

  // Exports the window's crossword as a PDF and a PNG set into `folder`,
  // with the dialog's options as it opens them.
  void export_pages(MainWindow& w, const QString& folder) {
    _dialogs->folder_answers.enqueue(folder);
    bool pressed = false;
    _dialogs->run_dialog = [&](QDialog& dialog) {
      part<QCheckBox>(&dialog, QStringLiteral("formatPdf"))->setChecked(true);
      part<QCheckBox>(&dialog, QStringLiteral("formatPng"))->setChecked(true);
      auto* button = part<QPushButton>(&dialog, QStringLiteral("exportButton"));
      auto* export_dialog = qobject_cast<ExportDialog*>(&dialog);
      QTimer script;
      script.setInterval(5);
      QObject::connect(&script, &QTimer::timeout, &dialog, [&] {
        if (!pressed) {
          if (!button->isEnabled() || export_dialog->busy()) return;
          pressed = true;
          button->click();
        } else if (!export_dialog->busy()) {
          dialog.reject();
        }
      });
      script.start();
      return dialog.exec();
    };
    QTest::mouseClick(command(w, QStringLiteral("Export Crossword")), Qt::LeftButton);
    _dialogs->run_dialog = nullptr;
    QVERIFY(pressed);
    QVERIFY(_dialogs->criticals.isEmpty());
    QVERIFY(!_dialogs->informations.isEmpty());
    QCOMPARE(_dialogs->informations.last().title, QStringLiteral("Export Successful"));
  }

  // The pages of a PDF as pdftoppm draws them at 72 dots per inch.
  static QList<QImage> pdf_pages(const QString& pdf) {
    QTemporaryDir out;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), pdf, out.filePath("page")});
    QList<QImage> pages;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return pages;
    for (const QString& name : QDir(out.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
      pages.append(QImage(out.filePath(name)).convertToFormat(QImage::Format_RGB32));
    return pages;
  }

  // The files of an export come from the crossword and the options alone:
  // a grid built word by word, each word with its transition, and the same
  // grid made at once when the project opens give the same PNG set, byte
  // for byte, and PDF pages that draw the same.
  void export_does_not_depend_on_how_the_grid_was_built() {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) QFAIL("pdftoppm (poppler-utils) is not installed");
    const QStringList words = {"planet", "orbit",  "comet", "nebula", "star",    "moon",    "galaxy", "quasar",
                               "meteor", "saturn", "venus", "mars",   "jupiter", "mercury", "pluto",  "eclipse"};
    QTemporaryDir built;
    QTemporaryDir opened;
    {
      auto w = open_window();
      const double time_scale = CrosswordView::animation_time_scale();
      CrosswordView::set_animation_time_scale(0.2);
      const auto restore = qScopeGuard([time_scale] { CrosswordView::set_animation_time_scale(time_scale); });
      for (const QString& word : words) {
        add_word(*w, word);
        QTRY_VERIFY(!view(*w)->transition_running());
      }
      // Then a list, in one go.
      QByteArray csv = "word,clue\n";
      for (const WordPair& pair : made_up_words(80)) csv += pair.display_text.toUtf8() + ",A clue\n";
      write_file(home(QStringLiteral("more.csv")), csv);
      _dialogs->file_answers.enqueue(home(QStringLiteral("more.csv")));
      QTest::mouseClick(command(*w, QStringLiteral("Import CSV")), Qt::LeftButton);
      QTRY_VERIFY(!view(*w)->transition_running());
      export_pages(*w, built.path());
      if (QTest::currentTestFailed()) return;
      close_window(w);
    }
    auto w = open_window();
    QCOMPARE(panel(*w)->words().size(), words.size() + 80);
    export_pages(*w, opened.path());
    if (QTest::currentTestFailed()) return;

    const QStringList files = QDir(built.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(QDir(opened.path()).entryList(QDir::Files, QDir::Name), files);
    QVERIFY(files.filter(QStringLiteral(".png")).size() >= 4);
    for (const QString& name : files.filter(QStringLiteral(".png"))) {
      QFile a(built.filePath(name));
      QFile b(opened.filePath(name));
      QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
      QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
    }
    const QString pdf = files.filter(QStringLiteral(".pdf")).value(0);
    const QList<QImage> built_pages = pdf_pages(built.filePath(pdf));
    QCOMPARE(built_pages.size(), 2);
    const QList<QImage> opened_pages = pdf_pages(opened.filePath(pdf));
    QCOMPARE(opened_pages.size(), built_pages.size());
    for (int i = 0; i < built_pages.size(); ++i) QVERIFY2(built_pages[i] == opened_pages[i], qPrintable(pdf));
  }

  // While the export dialog writes the files on its worker, nothing reaches
  // the crossword or starts a second export: not a screen reader's Press on
  // a row's Remove nor on "Export…"; and the application leaving its event
  // loops meanwhile waits for the work, which leaves its file whole or
  // absent, with no temporary file beside it.
  void export_under_way_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("presses refused") << false;
    QTest::newRow("application quits") << true;
  }

  void export_under_way() {
    QFETCH(bool, quit);
    const WordList words = made_up_words(400);
    make_project(crosswords(QStringLiteral("Big.lvx")), QStringLiteral("Big"), words);
    write_session({{"project", {{"last_path", crosswords(QStringLiteral("Big.lvx")).toStdString()}}}});
    auto w = open_window();
    QTRY_COMPARE(rows(*w).size(), qsizetype(words.size()));
    const QStringList before = panel(*w)->words();
    QTemporaryDir out;
    _dialogs->folder_answers.enqueue(out.path());
    bool pressed = false;
    bool was_busy = false;
    _dialogs->run_dialog = [&](QDialog& dialog) {
      auto* button = dialog.findChild<QPushButton*>(QStringLiteral("exportButton"));
      auto* export_dialog = qobject_cast<ExportDialog*>(&dialog);
      // Plays the user: "Export…" as soon as it takes a press, then, while
      // the files are written, the presses (or the application quitting).
      QTimer script;
      script.setInterval(2);
      QObject::connect(&script, &QTimer::timeout, &dialog, [&] {
        if (!pressed) {
          if (!button->isEnabled()) return;
          pressed = true;
          button->click();
          was_busy = export_dialog->busy() && !button->isEnabled();
          if (quit) {
            QCoreApplication::exit(0);
            return;
          }
          QAccessibleInterface* remove = QAccessible::queryAccessibleInterface(row(*w, before.first()));
          remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
          QAccessibleInterface* again = QAccessible::queryAccessibleInterface(button);
          again->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
      });
      script.start();
      return dialog.exec();
    };
    QTest::mouseClick(command(*w, QStringLiteral("Export Crossword")), Qt::LeftButton);
    _dialogs->run_dialog = nullptr;
    QVERIFY(pressed);
    QVERIFY(was_busy);
    QCOMPARE(_dialogs->file_captions.count(QStringLiteral("Choose export folder")), 1);
    const QStringList written = QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (quit) {
      QVERIFY2(written.isEmpty() || written == QStringList{QStringLiteral("Big.pdf")}, qPrintable(written.join(' ')));
      QVERIFY(_dialogs->informations.isEmpty());
    } else {
      QCOMPARE(written, QStringList{QStringLiteral("Big.pdf")});
      QCOMPARE(_dialogs->informations.size(), 1);
      QCOMPARE(_dialogs->informations.first().title, QStringLiteral("Export Successful"));
    }
    if (!written.isEmpty()) {
      QProcess check;
      check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), out.filePath(QStringLiteral("Big.pdf"))});
      QVERIFY(check.waitForFinished(60'000));
      QCOMPARE(check.exitCode(), 0);
    }
    QCOMPARE(panel(*w)->words(), before);
    QCOMPARE(project(*w)->get_words().size(), words.size());
  }

  // A file-size limit (ulimit -f) the PDF cannot fit under, with the
  // system's own action for it in force until the program starts: the
  // program lives, says "File too large" in the window, and the earlier
  // file keeps every byte, written beside it first or in place (a folder
  // that takes no new file, holding a file that may be written).
  void export_past_the_file_size_limit_data() {
    QTest::addColumn<bool>("in_place");
    QTest::newRow("beside the file") << false;
    QTest::newRow("in place") << true;
  }

  void export_past_the_file_size_limit() {
    QFETCH(bool, in_place);
    const QString child_folder = qEnvironmentVariable("LORVI_TEST_FSIZE_FOLDER");
    if (!child_folder.isEmpty()) {
      export_past_the_limit_in_this_process(child_folder, in_place);
      return;
    }
    QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));
    QByteArray earlier;
    for (int i = 0; i < 5000; ++i) earlier += char('a' + i % 26);
    write_file(folder + QStringLiteral("/Big.pdf"), earlier);
    const auto anyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/Big.pdf"), anyone));
    QVERIFY(QFile::setPermissions(
        out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LORVI_TEST_FSIZE_FOLDER"), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("export_past_the_file_size_limit:") + QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(180'000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.right(2000).constData());
    QVERIFY2(child.exitCode() == 0, output.right(2000).constData());
    QVERIFY2(output.contains("Totals: 3 passed, 0 failed"), output.right(2000).constData());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Big.pdf")});
    QFile kept(folder + QStringLiteral("/Big.pdf"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == earlier);
  }

  // A new user types a word first: at start and after a crossword is made
  // or opened, the keys go to the word input, not to the title.
  void word_input_has_the_focus_at_start_and_after_new_and_open() {
    auto w = open_window();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(QApplication::focusWidget(), word_input(*w));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("water"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(panel(*w)->words(), QStringList{QStringLiteral("WATER")});
    QCOMPARE(title_field(*w)->text(), QStringLiteral("Untitled"));

    title_field(*w)->setFocus();
    _dialogs->question_answers.enqueue(QMessageBox::Discard);
    _dialogs->file_answers.enqueue(crosswords(QStringLiteral("Second")));
    trigger(*w, "fileNewAction");
    QCOMPARE(project_path(*w), crosswords(QStringLiteral("Second.lvx")));
    QCOMPARE(QApplication::focusWidget(), word_input(*w));

    title_field(*w)->setFocus();
    _dialogs->file_answers.enqueue(crosswords(QStringLiteral("Untitled.lvx")));
    trigger(*w, "fileOpenAction");
    QCOMPARE(project_path(*w), crosswords(QStringLiteral("Untitled.lvx")));
    QCOMPARE(QApplication::focusWidget(), word_input(*w));
  }

  // A long list is laid out beside the window: two words typed one right
  // after the other (the second while the first is still being laid out)
  // both go into the file at once, in order, and once the window is still
  // the grid, the word panel and the clue preview show what the file holds.
  void words_typed_while_a_long_list_is_laid_out() {
    const WordList words = made_up_words(3000);
    auto w = open_long_project(words);
    const GridStatePtr opened = w->current_grid();

    QLineEdit* input = word_input(*w);
    QTest::keyClicks(input, QStringLiteral("zebra"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, QStringLiteral("yak"));
    QCOMPARE(input->text(), QStringLiteral("yak"));
    QTest::keyClick(input, Qt::Key_Return);
    // Neither layout has come back yet: the window did not wait for them.
    QCOMPARE(w->current_grid(), opened);
    QCOMPARE(input->text(), QString());
    QStringList stored;
    for (const WordPair& pair : project(*w)->get_words()) stored << pair.display_text;
    QCOMPARE(stored.mid(words.size()), QStringList({QStringLiteral("ZEBRA"), QStringLiteral("YAK")}));
    QCOMPARE(stored.size(), words.size() + 2);

    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("YAK")), 30000);
    QVERIFY(holds(*w->current_grid(), QStringLiteral("ZEBRA")));
    verify_window_shows_the_file(*w);
    QCOMPARE(view(*w)->current_grid(), w->current_grid());

    // Every row's number is the grid's, and the preview lists the grid's
    // numbers with the file's clues.
    QHash<QString, int> numbers;
    for (const auto& [id, placed] : w->current_grid()->words()) numbers.insert(placed.clue_key(), placed.number);
    const QList<WordEntry*> shown = rows(*w);
    QCOMPARE(shown.size(), stored.size());
    for (const WordEntry* entry : shown) {
      const auto found = numbers.constFind(entry->word_key());
      QCOMPARE(entry->badge_text().section(QLatin1Char(' '), 0, 0),
               found == numbers.constEnd() ? QStringLiteral("?") : QString::number(*found));
    }
    // The window asks the preview for the new grid's list a moment after
    // showing the grid (after its transition, when one runs), and the
    // preview is current with whatever it was last asked for: the check
    // waits for the list it compares, laid out.
    QTextDocument expected;
    expected.setHtml(
        build_clues_html(*w->current_grid(), panel(*w)->get_clues(), ThemeManager::instance()->current(), 14));
    QTRY_VERIFY_WITH_TIMEOUT(
        clue_preview(*w)->is_current() && clue_preview(*w)->toPlainText() == expected.toPlainText(), 30000);

    // A word typed right after Shake Up: it is laid out afresh after the
    // Shake, which is never shown and whose seed is not stored.
    QTest::mouseClick(command(*w, QStringLiteral("\u21BB Shake Up")), Qt::LeftButton);
    QTest::keyClicks(input, QStringLiteral("gnu"));
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("GNU")), 30000);
    QCOMPARE(project(*w)->db()->get_layout_seed(), std::nullopt);
    verify_window_shows_the_file(*w);
  }

  // A Shake of a long list that the window lets go (the program ends while
  // it runs) stops at its next word: what the application object waits for
  // at its end takes a small part of the Shake's own time.
  void a_shake_let_go_ends_at_once() {
    const WordList words = made_up_words(3000);
    QStringList texts;
    for (const WordPair& pair : words) texts << pair.display_text;
    auto w = open_long_project(words);

    // The whole Shake, as the window's job runs it.
    QElapsedTimer timer;
    timer.start();
    (void)CrosswordEngine().shake(texts, 10);
    const qint64 whole_shake = timer.elapsed();

    // The job's Shake holds at its last seed until the window has gone.
    struct Gate {
      std::atomic<int> draws{0};
      std::atomic<bool> open{false};
    };
    const auto gate = std::make_shared<Gate>();
    set_seed_source([gate] {
      const int draw = ++gate->draws;
      if (draw == 10)
        while (!gate->open) QThread::msleep(1);
      return std::int64_t{draw};
    });
    const auto restore = qScopeGuard([gate] {
      gate->open = true;
      set_seed_source({});
    });
    QTest::mouseClick(command(*w, QStringLiteral("\u21BB Shake Up")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate->draws.load(), 10, 30000);
    close_window(w);
    gate->open = true;
    timer.restart();
    BackgroundJob::wait_for_work_let_go();
    const qint64 let_go = timer.elapsed();
    QVERIFY2(let_go * 4 < whole_shake,
             qPrintable(QStringLiteral("the Shake let go ended after %1 ms; a whole one takes %2 ms")
                            .arg(let_go)
                            .arg(whole_shake)));
  }

  // "Export Crossword" right after an edit of a long list, whose layout is
  // still being made: the dialog opens once that layout is on show, on it,
  // never on the layout shown before. Meanwhile a notice over the window
  // waits, and Cancel (or Escape) on it gives the export up.
  void export_right_after_an_edit_takes_its_layout() {
    auto w = open_long_project(made_up_words(3000));
    // The crossword each export dialog is given, and whether the grid view,
    // whose scene the pages draw, showed it then.
    QList<GridStatePtr> handed;
    bool view_shows_it = true;
    _dialogs->run_dialog = [&](QDialog& dialog) {
      auto* export_dialog = qobject_cast<ExportDialog*>(&dialog);
      if (!export_dialog) qFatal("not the export dialog: %s", dialog.metaObject()->className());
      const GridStatePtr grid = export_dialog->grid();
      handed << grid;
      view_shows_it = view_shows_it && view(*w)->current_grid() == grid;
      return int(QDialog::Rejected);
    };
    QLineEdit* input = word_input(*w);
    QPushButton* export_button = command(*w, QStringLiteral("Export Crossword"));

    const GridStatePtr opened = w->current_grid();
    QTest::keyClicks(input, QStringLiteral("zebra"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::mouseClick(export_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), qsizetype(1), 30000);
    QVERIFY(handed[0] != opened);
    QVERIFY(holds(*handed[0], QStringLiteral("ZEBRA")));
    QCOMPARE(handed[0], w->current_grid());
    verify_window_shows_the_file(*w);

    shake(*w);
    QTest::mouseClick(export_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), qsizetype(2), 30000);
    QVERIFY(handed[1] != handed[0]);
    QCOMPARE(handed[1], w->current_grid());
    // The Shake's layout: its stored seed gives it again.
    QVERIFY(stored_seed(*w));
    verify_window_shows_the_file(*w);
    QVERIFY(view_shows_it);

    // Given up while waiting: no dialog once the layout is there, and the
    // window takes edits again.
    QTest::keyClicks(input, QStringLiteral("gnu"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::mouseClick(export_button, Qt::LeftButton);
    auto* notice = w->findChild<QProgressDialog*>(QStringLiteral("layoutWait"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), notice);
    QTest::keyClick(notice, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("GNU")), 30000);
    QTest::qWait(50);
    QCOMPARE(handed.size(), qsizetype(2));
    QVERIFY(!w->findChild<QProgressDialog*>(QStringLiteral("layoutWait")));
    add_word(*w, QStringLiteral("emu"));
    QCOMPARE(panel(*w)->words().last(), QStringLiteral("EMU"));
    _dialogs->run_dialog = nullptr;
  }

  // Opening a long list: from the first frame the word panel says how many
  // words are being listed, no dialog comes over the window, and a word
  // typed at once is taken.
  void a_long_list_opens_with_its_count() {
    write_long_project(made_up_words(3000));
    WindowShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    const auto stop_watching = qScopeGuard([&] { qApp->removeEventFilter(&watcher); });
    auto w = std::make_unique<MainWindow>(_dialogs);
    w->show();
    QVERIFY2(count_pill(*w)->text().contains(QStringLiteral("3000")), qPrintable(count_pill(*w)->text()));
    QLineEdit* input = word_input(*w);
    QTest::keyClicks(input, QStringLiteral("zebra"));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(stored_words(*w).last(), QStringLiteral("ZEBRA"));

    QTRY_COMPARE_WITH_TIMEOUT(count_pill(*w)->text(), QStringLiteral("3001 words"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("ZEBRA")), 60000);
    QCOMPARE(rows(*w).size(), qsizetype(3001));
    verify_window_shows_the_file(*w);
    QCOMPARE(watcher.shown, QStringList{QStringLiteral("MainWindow")});
  }

  // Undo and Redo of a long list, pressed half a second apart as a user
  // does, each press going to the window that has the keyboard at that
  // moment: every press is applied to the file and shown, and no dialog
  // comes up.
  void undo_and_redo_keys_of_a_long_list() {
    const WordList words = made_up_words(3000);
    const QString changed = words.at(10).display_text;
    const QString removed = words.at(20).display_text;
    write_long_project(words, [&](ProjectManager& manager) {
      manager.add_word(QStringLiteral("ZEBRA"), QStringLiteral("Striped"));
      manager.edit_clue(changed, QStringLiteral("Changed"));
      manager.remove_word(removed);
      manager.set_title(QStringLiteral("Long list"));
      manager.add_word(QStringLiteral("YAK"));
    });
    auto w = open_window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_COMPARE_WITH_TIMEOUT(rows(*w).size(), qsizetype(3001), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("YAK")), 60000);
    const WordList edited = project(*w)->get_words();

    WindowShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    const auto stop_watching = qScopeGuard([&] { qApp->removeEventFilter(&watcher); });
    const auto press_five_times = [&](Qt::KeyboardModifiers modifiers) {
      int presses = 0;
      QTimer keys;
      keys.setInterval(500);
      connect(&keys, &QTimer::timeout, w.get(), [&] {
        QWindow* focus = QGuiApplication::focusWindow();
        QVERIFY(focus);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
          QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(focus, type, Qt::Key_Z,
                                                                                               modifiers);
        if (++presses == 5) keys.stop();
      });
      keys.start();
      QTRY_VERIFY_WITH_TIMEOUT(!keys.isActive(), 120000);
    };

    press_five_times(Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(project(*w)->get_words(), words, 60000);
    QCOMPARE(project(*w)->get_title(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(count_pill(*w)->text(), QStringLiteral("3000 words"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!holds(*w->current_grid(), QStringLiteral("ZEBRA")), 60000);
    verify_window_shows_the_file(*w);
    QCOMPARE(row(*w, changed)->clue_input()->text(), words.at(10).clue);

    press_five_times(Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(project(*w)->get_words(), edited, 60000);
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Long list"));
    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("YAK")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(*w).size(), qsizetype(3001), 60000);
    verify_window_shows_the_file(*w);
    QCOMPARE(row(*w, changed)->clue_input()->text(), QStringLiteral("Changed"));
    QVERIFY(!row(*w, removed));
    QCOMPARE(watcher.shown, QStringList());
  }

  // A word typed, Return, Tab and a clue typed at once in a long list: the
  // layout lands while the clue field has the focus, and it keeps the focus,
  // stays in sight and keeps what is typed as typed (the blank typed last
  // too, so that the next word is not joined to it).
  void clue_field_stays_in_sight_when_a_layout_lands() {
    write_long_project(made_up_words(3000));
    auto w = open_window();
    QTRY_COMPARE_WITH_TIMEOUT(count_pill(*w)->text(), QStringLiteral("3000 words"), 120000);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const GridStatePtr opened = w->current_grid();

    QLineEdit* input = word_input(*w);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("zebra"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClick(input, Qt::Key_Tab);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field && field != input);
    QTest::keyClicks(field, QStringLiteral("first0 "));
    QCOMPARE(w->current_grid(), opened);  // the layout comes later

    QTRY_VERIFY_WITH_TIMEOUT(holds(*w->current_grid(), QStringLiteral("ZEBRA")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(count_pill(*w)->text(), QStringLiteral("3001 words"), 60000);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), QStringLiteral("first0 "));
    QCOMPARE(field->cursorPosition(), 7);
    QWidget* viewport = part<QScrollArea>(w.get(), QStringLiteral("wordListScroll"))->viewport();
    const QRect in_viewport(field->mapTo(viewport, QPoint()), field->size());
    QVERIFY2(
        viewport->rect().contains(in_viewport),
        qPrintable(
            QStringLiteral("the field at y %1 of a viewport %2 high").arg(in_viewport.y()).arg(viewport->height())));

    QTest::keyClicks(field, QStringLiteral("second"));
    QTest::keyClick(field, Qt::Key_Tab);
    const auto* row = qobject_cast<WordEntry*>(field->parentWidget());
    QVERIFY(row);
    const WordList stored = project(*w)->get_words();
    const auto it = std::find_if(stored.cbegin(), stored.cend(),
                                 [&](const WordPair& pair) { return pair.display_text == row->word_key(); });
    QVERIFY(it != stored.cend());
    QCOMPARE(it->clue, QStringLiteral("first0 second"));
  }

  // ------------------------------------------------------------ file commands

  void new_crossword() {
    auto w = open_window();
    add_word(*w, QStringLiteral("first"));
    // Unsaved changes: Cancel stops the command.
    _dialogs->question_answers.enqueue(QMessageBox::Cancel);
    trigger(*w, "fileNewAction");
    QCOMPARE(_dialogs->questions.last().text,
             QStringLiteral("Save changes to the current crossword before continuing?"));
    QCOMPARE(project_path(*w), crosswords("Untitled.lvx"));
    QVERIFY(_dialogs->file_captions.isEmpty());

    // Save, then a name without its suffix.
    _dialogs->question_answers.enqueue(QMessageBox::Save);
    _dialogs->file_answers.enqueue(crosswords("Puzzle"));
    trigger(*w, "fileNewAction");
    QCOMPARE(_dialogs->file_captions.last(), QStringLiteral("New Crossword"));
    QCOMPARE(_dialogs->file_dirs.last(), crosswords("Untitled.lvx"));
    QCOMPARE(_dialogs->default_suffixes.last(), QStringLiteral("lvx"));
    QCOMPARE(project_path(*w), crosswords("Puzzle.lvx"));
    QVERIFY(panel(*w)->words().isEmpty());
    QCOMPARE(w->windowTitle(), QStringLiteral("Puzzle") + SUFFIX);
    QCOMPARE(recent_texts(*w), QStringList({"Puzzle", "Untitled"}));
    QCOMPARE(session(*w)->get_string("project.last_path"), crosswords("Puzzle.lvx"));

    // "Puzzle" again: the added suffix names an existing file, so the user
    // is asked before it is replaced; No keeps it.
    add_word(*w, QStringLiteral("kept"));
    project(*w)->save_project();
    _dialogs->file_answers.enqueue(crosswords("Puzzle"));
    _dialogs->question_answers.enqueue(QMessageBox::No);
    trigger(*w, "fileNewAction");
    QCOMPARE(_dialogs->questions.last().text, QStringLiteral("Puzzle.lvx already exists.\nDo you want to replace it?"));
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("KEPT")});

    // Upper-case suffix: the rule adds the lower-case one.
    _dialogs->file_answers.enqueue(crosswords("Loud.LVX"));
    trigger(*w, "fileNewAction");
    QCOMPARE(project_path(*w), crosswords("Loud.LVX.lvx"));
  }

  void a_clue_being_typed_counts_as_a_change() {
    auto w = open_window();
    add_word(*w, QStringLiteral("draft"));
    trigger(*w, "fileSaveAction");
    QVERIFY(!project(*w)->is_dirty());
    type_clue(*w, QStringLiteral("DRAFT"), QStringLiteral("Not final"), false);
    _dialogs->question_answers.enqueue(QMessageBox::Cancel);
    trigger(*w, "fileOpenAction");
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(project(*w)->get_words().at(0).clue, QStringLiteral("Not final"));
    QVERIFY(project(*w)->is_dirty());
  }

  void failed_new_keeps_the_project() {
    auto w = open_window();
    add_word(*w, QStringLiteral("stay"));
    project(*w)->save_project();
    const QString before = project_path(*w);
    _dialogs->file_answers.enqueue(QStringLiteral("/proc/no/such/place/New.lvx"));
    trigger(*w, "fileNewAction");
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("New Failed"));
    QVERIFY(_dialogs->warnings[0].text.startsWith(QStringLiteral("Could not create project:\n")));
    QVERIFY(project(*w)->is_open());
    QCOMPARE(project_path(*w), before);
    QCOMPARE(panel(*w)->words(), QStringList{QStringLiteral("STAY")});
    // Edits still reach the file.
    add_word(*w, QStringLiteral("more"));
    QCOMPARE(stored_words(*w), QStringList({"STAY", "MORE"}));
  }

  void open_crossword() {
    const QString other = crosswords("Other.lvx");
    make_project(other, QString(), {{"ALPHA", "First"}, {"BETA", ""}});
    auto w = open_window();
    _dialogs->file_answers.enqueue(other);
    trigger(*w, "fileOpenAction");
    QCOMPARE(_dialogs->file_captions.last(), QStringLiteral("Open Crossword"));
    QCOMPARE(_dialogs->file_dirs.last(), crosswords());
    QCOMPARE(project_path(*w), other);
    QCOMPARE(panel(*w)->words(), QStringList({"ALPHA", "BETA"}));
    QCOMPARE(title_field(*w)->text(), QStringLiteral("Other"));
    QCOMPARE(recent_texts(*w), QStringList({"Other", "Untitled"}));
    QVERIFY(!project(*w)->is_dirty());
  }

  void failed_open_keeps_the_project_data() {
    QTest::addColumn<bool>("recent");
    QTest::newRow("open") << false;
    QTest::newRow("open recent") << true;
  }

  void failed_open_keeps_the_project() {
    QFETCH(bool, recent);
    const QString junk = home(QStringLiteral("junk.lvx"));
    write_file(junk, "not a crossword");
    auto w = open_window();
    add_word(*w, QStringLiteral("safe"));
    const QString before = project_path(*w);
    _dialogs->question_answers.enqueue(QMessageBox::Discard);
    if (recent) {
      commands(*w)->file_open_recent(junk);
    } else {
      _dialogs->file_answers.enqueue(junk);
      trigger(*w, "fileOpenAction");
    }
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("Open Failed"));
    QVERIFY(_dialogs->warnings[0].text.startsWith(QStringLiteral("Could not open project:\n")));
    QVERIFY(project(*w)->is_open());
    QCOMPARE(project_path(*w), before);
    QCOMPARE(panel(*w)->words(), QStringList{QStringLiteral("SAFE")});
    QCOMPARE(recent_texts(*w), QStringList{QStringLiteral("Untitled")});
    add_word(*w, QStringLiteral("still"));
    QCOMPARE(stored_words(*w), QStringList({"SAFE", "STILL"}));
  }

  // With the open project's file gone (a drive unplugged) and the chosen file
  // no project, the window starts a new untitled project rather than taking
  // edits that no file would hold.
  void failed_open_with_the_project_gone_starts_anew() {
    const QString birds = crosswords("Birds.lvx");
    make_project(birds, QString(), {{"ROBIN", "Red breast"}});
    const QString junk = home(QStringLiteral("junk.txt"));
    write_file(junk, "not a crossword");
    auto w = open_window();
    _dialogs->file_answers.enqueue(birds);
    trigger(*w, "fileOpenAction");
    QCOMPARE(project_path(*w), birds);
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(birds + suffix);

    // Told that the file has gone, the user lets the crossword go.
    _dialogs->question_answers.enqueue(QMessageBox::Discard);
    _dialogs->file_answers.enqueue(junk);
    trigger(*w, "fileOpenAction");
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].title, QStringLiteral("Project File Missing"));
    const QString fresh = crosswords("Untitled (1).lvx");
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("Open Failed"));
    const QString text = _dialogs->warnings[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Could not open project:\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("A new crossword was started:\n") + fresh), qPrintable(text));
    QVERIFY(project(*w)->is_open());
    QCOMPARE(project_path(*w), fresh);
    QCOMPARE(panel(*w)->words(), QStringList());
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled (1)") + SUFFIX);

    add_word(*w, QStringLiteral("kept"));
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("KEPT")});
    QVERIFY(w->windowTitle().contains(QStringLiteral(" *")));
  }

  // A read-only project is refused with one message and leaves nothing
  // beside it; the open project stays.
  void read_only_project_is_refused() {
    const QString locked = home(QStringLiteral("Locked.lvx"));
    make_project(locked, QString(), {{"ROBIN", ""}});
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto w = open_window();
    const QString before = project_path(*w);
    _dialogs->file_answers.enqueue(locked);
    trigger(*w, "fileOpenAction");
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("Open Failed"));
    QCOMPARE(_dialogs->warnings[0].text, QStringLiteral("Could not open project:\n") + locked + " is read-only");
    QCOMPARE(project_path(*w), before);
    QVERIFY(!QFile::exists(locked + "-wal"));
    QVERIFY(!QFile::exists(locked + "-shm"));
    add_word(*w, QStringLiteral("still"));
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("STILL")});
    QCOMPARE(_dialogs->warnings.size(), 1);
  }

  // ------------------------------------------------------------ the project's file gone while open

  static void delete_project_files(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
    QVERIFY(!QFile::exists(path));
  }

  // The window becomes active again, as when the user comes back from the
  // file manager.
  static void activate(MainWindow& w) {
    QEvent event(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &event);
    QCoreApplication::processEvents();
  }

  void file_gone_while_away_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("saved under a new name") << true;
    QTest::newRow("not saved") << false;
  }

  // Coming back to the window after the project's file was deleted, the user
  // is told once and offered to save the crossword; until it is saved, every
  // edit asks again and none is taken.
  void file_gone_while_away() {
    QFETCH(bool, save);
    auto w = open_window();
    const QString path = project_path(*w);
    add_word(*w, QStringLiteral("alpha"));
    add_word(*w, QStringLiteral("beta"));
    type_clue(*w, QStringLiteral("ALPHA"), QStringLiteral("First letter"), false);
    delete_project_files(path);

    const QString rescued = home(QStringLiteral("rescued/Kept.lvx"));
    _dialogs->question_answers.enqueue(save ? QMessageBox::Save : QMessageBox::Cancel);
    if (save) _dialogs->file_answers.enqueue(home(QStringLiteral("rescued/Kept")));
    activate(*w);
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].title, QStringLiteral("Project File Missing"));
    QVERIFY2(_dialogs->questions[0].text.startsWith(QStringLiteral("The project file was moved or deleted:\n") + path),
             qPrintable(_dialogs->questions[0].text));
    activate(*w);  // told once
    QCOMPARE(_dialogs->questions.size(), 1);
    QVERIFY(_dialogs->warnings.isEmpty());

    if (save) {
      QCOMPARE(project_path(*w), rescued);
      QCOMPARE(project(*w)->get_words(), WordList({{"ALPHA", "First letter"}, {"BETA", ""}}));
      QVERIFY(undo_action(*w)->isEnabled());
      QCOMPARE(w->windowTitle(), QStringLiteral("Kept") + SUFFIX);
      QCOMPARE(recent_texts(*w).first(), QStringLiteral("Kept"));
      add_word(*w, QStringLiteral("gamma"));
      QCOMPARE(stored_words(*w), QStringList({"ALPHA", "BETA", "GAMMA"}));
      QCOMPARE(_dialogs->questions.size(), 1);
      return;
    }
    QVERIFY(!QFile::exists(rescued));
    QCOMPARE(project_path(*w), path);
    // An edit asks again, once, and is not taken: the panel shows what the
    // crossword holds.
    add_word(*w, QStringLiteral("gamma"));
    QCOMPARE(_dialogs->questions.size(), 2);
    QCOMPARE(_dialogs->questions[1].title, QStringLiteral("Project File Missing"));
    QCoreApplication::processEvents();
    QCOMPARE(panel(*w)->words(), QStringList({"ALPHA", "BETA"}));
    QCOMPARE(stored_words(*w), QStringList({"ALPHA", "BETA"}));
    QTest::keyClicks(title_field(*w), QStringLiteral("T"));
    QCOMPARE(_dialogs->questions.size(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(project(*w)->get_title(), QString());
    QVERIFY(!QFile::exists(path));
    QVERIFY(_dialogs->warnings.isEmpty());
  }

  void file_check_waits_for_a_modal_dialog_data() {
    QTest::addColumn<Qt::WindowModality>("modality");
    QTest::addColumn<bool>("nested");
    QTest::newRow("application modal, as a dialog run by exec") << Qt::ApplicationModal << false;
    QTest::newRow("window modal") << Qt::WindowModal << false;
    QTest::newRow("a message over the dialog closes first") << Qt::ApplicationModal << true;
  }

  // The window becomes active while a modal dialog is up over it (an export
  // runs under its dialog) and the project's file has gone: nothing is asked
  // until the dialog has closed, and then the user is told once.
  void file_check_waits_for_a_modal_dialog() {
    QFETCH(Qt::WindowModality, modality);
    QFETCH(bool, nested);
    auto w = open_window();
    add_word(*w, QStringLiteral("alpha"));
    delete_project_files(project_path(*w));
    QDialog dialog(w.get());
    dialog.setWindowModality(modality);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    activate(*w);
    activate(*w);
    QVERIFY(_dialogs->questions.isEmpty());
    if (nested) {
      QDialog message(&dialog);
      message.setWindowModality(Qt::ApplicationModal);
      message.show();
      QVERIFY(QTest::qWaitForWindowExposed(&message));
      activate(*w);
      message.close();
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      QVERIFY(_dialogs->questions.isEmpty());
    }
    dialog.close();
    QTRY_COMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].title, QStringLiteral("Project File Missing"));
    activate(*w);
    QCOMPARE(_dialogs->questions.size(), 1);
  }

  void no_command_while_a_modal_dialog_is_up_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("File > New") << "New Crossword" << QMessageBox::Discard;
    QTest::newRow("File > Open") << "Open Crossword..." << QMessageBox::Discard;
    QTest::newRow("File > Open Recent") << "Other" << QMessageBox::Discard;
    QTest::newRow("File > Save") << "Save" << QMessageBox::NoButton;
    QTest::newRow("File > Save As") << "Save As..." << QMessageBox::NoButton;
    QTest::newRow("File > Set Crosswords Folder") << "Set Crosswords Folder..." << QMessageBox::NoButton;
    QTest::newRow("File > Quit") << "Quit" << QMessageBox::Discard;
    QTest::newRow("Edit > Undo") << "Undo" << QMessageBox::NoButton;
    QTest::newRow("Edit > Redo") << "Redo" << QMessageBox::NoButton;
    QTest::newRow("Settings") << "Settings" << QMessageBox::NoButton;
    QTest::newRow("Shake Up") << QStringLiteral("\u21BB Shake Up") << QMessageBox::NoButton;
    QTest::newRow("Clear All") << "Clear All" << QMessageBox::Yes;
    QTest::newRow("Import CSV") << "Import CSV" << QMessageBox::NoButton;
    QTest::newRow("Export Crossword") << "Export Crossword" << QMessageBox::NoButton;
    QTest::newRow("add the typed word") << "+" << QMessageBox::NoButton;
    QTest::newRow("remove a word") << "Remove *ALPHA (5)*" << QMessageBox::NoButton;
  }

  // A screen reader's Press on a menu item, a toolbar command or the word
  // list reaches the window while a modal dialog blocks it (an export runs
  // under its dialog): nothing of the crossword changes and no dialog comes
  // up. Once the dialog has closed, the same Press runs the command.
  void no_command_while_a_modal_dialog_is_up() {
    QFETCH(QString, part);
    QFETCH(QMessageBox::StandardButton, answer);
    const QString other = crosswords("Other.lvx");
    make_project(other, QString(), {{"OTHER", ""}});
    write_session({{"project", {{"recent", {other.toStdString()}}}}});
    auto w = open_window();
    for (const char* word : {"alpha", "beta", "gamma"}) add_word(*w, QString::fromLatin1(word));
    trigger(*w, "undoAction");
    word_input(*w)->setText(QStringLiteral("delta"));
    const auto press_answering = [&] {
      _dialogs->question_answers.clear();
      if (answer != QMessageBox::NoButton) _dialogs->question_answers.enqueue(answer);
      press(*w, part);
    };

    QDialog dialog(w.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList before = state(*w);
    press_answering();
    QCOMPARE(state(*w), before);

    dialog.close();
    press_answering();
    QVERIFY2(state(*w) != before, qPrintable(state(*w).join(QLatin1Char('\n'))));
  }

  // An edit made after the file has gone is kept when the user then saves:
  // the crossword is copied to the new file and the edit goes there.
  void edit_after_the_file_has_gone_goes_into_the_copy() {
    auto w = open_window();
    const QString path = project_path(*w);
    add_word(*w, QStringLiteral("alpha"));
    delete_project_files(path);
    _dialogs->question_answers.enqueue(QMessageBox::Save);
    _dialogs->file_answers.enqueue(crosswords("Copy.lvx"));
    add_word(*w, QStringLiteral("beta"));
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(project_path(*w), crosswords("Copy.lvx"));
    QCOMPARE(stored_words(*w), QStringList({"ALPHA", "BETA"}));
    QCoreApplication::processEvents();
    QCOMPARE(panel(*w)->words(), QStringList({"ALPHA", "BETA"}));
    QVERIFY(w->windowTitle().contains(QStringLiteral(" *")));
    QVERIFY(_dialogs->warnings.isEmpty());
  }

  void closing_with_the_file_gone_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("quit, cancel") << "quit" << QMessageBox::Cancel << false;
    QTest::newRow("quit, discard") << "quit" << QMessageBox::Discard << true;
    QTest::newRow("quit, save") << "quit" << QMessageBox::Save << true;
    QTest::newRow("save command") << "save" << QMessageBox::Save << false;
  }

  // Quit and Save never leave the crossword in a file that is gone: the user
  // is told and can save it under a new name (or, when quitting, let it go).
  void closing_with_the_file_gone() {
    QFETCH(QString, command);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closed);
    auto w = open_window();
    const QString path = project_path(*w);
    add_word(*w, QStringLiteral("alpha"));
    trigger(*w, "fileSaveAction");  // clean: the crossword lives only in the open project once the file has gone
    delete_project_files(path);
    _dialogs->question_answers.enqueue(answer);
    _dialogs->file_answers.enqueue(crosswords("Saved.lvx"));
    if (command == "quit")
      QCOMPARE(w->close(), closed);
    else
      trigger(*w, "fileSaveAction");
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].title, QStringLiteral("Project File Missing"));
    const bool saved = answer == QMessageBox::Save;
    QCOMPARE(QFile::exists(crosswords("Saved.lvx")), saved);
    if (saved && closed) {
      ProjectDB copy(crosswords("Saved.lvx"));
      copy.open();
      QCOMPARE(copy.get_words(), WordList({{"ALPHA", ""}}));
    } else if (saved) {  // the window holds the copy: no other store may open it
      QCOMPARE(project_path(*w), crosswords("Saved.lvx"));
      QCOMPARE(stored_words(*w), QStringList{QStringLiteral("ALPHA")});
    }
    if (!closed) QCOMPARE(project(*w)->has_moved(), !saved);
  }

  // A crafted file as the last project: refused before anything of it runs
  // or is read, left as it was, and the start goes on with a new project.
  void crafted_last_project_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::newRow("trigger") << QByteArray("CREATE TRIGGER wipe AFTER INSERT ON words BEGIN DELETE FROM words; END;");
    QTest::newRow("endless view") << QByteArray(
        "DROP TABLE project_meta; CREATE VIEW project_meta AS WITH RECURSIVE r(key, value) AS "
        "(SELECT 'title', 1 UNION ALL SELECT key, value + 1 FROM r) SELECT key, value FROM r;");
  }

  void crafted_last_project() {
    QFETCH(QByteArray, sql);
    const QString crafted = home(QStringLiteral("mail/Crafted.lvx"));
    make_project(crafted, QStringLiteral("Crafted"), {{"ROBIN", ""}});
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(crafted).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QFile file(crafted);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    write_session({{"project", {{"last_path", crafted.toStdString()}}}});

    auto w = open_window();
    QCOMPARE(project_path(*w), crosswords("Untitled.lvx"));
    QCOMPARE(panel(*w)->words(), QStringList());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(!QFile::exists(crafted + "-wal"));
  }

  void open_recent_of_a_vanished_file() {
    const QString gone = crosswords("Gone.lvx");
    make_project(gone, QString(), {});
    auto w = open_window();
    _dialogs->file_answers.enqueue(gone);
    trigger(*w, "fileOpenAction");
    _dialogs->file_answers.enqueue(crosswords("Untitled.lvx"));
    trigger(*w, "fileOpenAction");
    QVERIFY(QFile::remove(gone));
    add_word(*w, QStringLiteral("dirty"));
    const QList<QAction*> actions = recent_menu(*w)->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[1]->toolTip(), gone);
    actions[1]->trigger();
    // No unsaved-changes question, just the message.
    QVERIFY(_dialogs->questions.isEmpty());
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("Not Found"));
    QCOMPARE(_dialogs->warnings[0].text, QStringLiteral("File no longer exists:\n") + gone);
    QCOMPARE(recent_texts(*w), QStringList{QStringLiteral("Untitled")});
  }

  // The window title, the title field and the Open Recent entry name a
  // project by the same stem of its file name.
  void one_stem_for_title_and_recent_entry_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stem");
    QTest::newRow("only an extension") << ".lvx"
                                       << ".lvx";
    QTest::newRow("ends in a dot") << "name."
                                   << "name.";
    QTest::newRow("two dots") << "a.b.lvx"
                              << "a.b";
  }
  void one_stem_for_title_and_recent_entry() {
    QFETCH(QString, file);
    QFETCH(QString, stem);
    const QString path = crosswords(file);
    make_project(path, QString(), {{"ALPHA", ""}});
    auto w = open_window();
    _dialogs->file_answers.enqueue(path);
    trigger(*w, "fileOpenAction");
    QCOMPARE(project_path(*w), path);
    QCOMPARE(title_field(*w)->text(), stem);
    QCOMPARE(w->windowTitle(), stem + SUFFIX);
    QCOMPARE(recent_texts(*w).first(), stem);
  }

  // The window's splitter handles take the theme; a splitter in a dialog
  // of the window (a file dialog's, say) keeps its own look.
  void window_style_stays_in_the_window() {
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Classic"));
    auto w = open_window();
    QDialog dialog(w.get());
    auto* layout = new QVBoxLayout(&dialog);
    auto* splitter = new QSplitter;
    splitter->addWidget(new QLabel(QStringLiteral("left")));
    splitter->addWidget(new QLabel(QStringLiteral("right")));
    splitter->setHandleWidth(8);
    layout->addWidget(splitter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QColor border(ThemeManager::instance()->current().cell_border);
    QCOMPARE(handle_colour(main_splitter(*w)), border);
    QVERIFY(handle_colour(splitter) != border);
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Flower Garden"));
  }

  void recent_list() {
    auto w = open_window();
    for (int i = 0; i < 11; ++i) commands(*w)->remember_project(QStringLiteral("/tmp/p%1.lvx").arg(i));
    commands(*w)->remember_project(QStringLiteral("/tmp/p5.lvx"));
    QStringList expected{"p5", "p10", "p9", "p8", "p7", "p6", "p4", "p3", "p2", "p1"};
    QCOMPARE(recent_texts(*w), expected);
    commands(*w)->remove_from_recent(QStringLiteral("/tmp/absent.lvx"));
    QCOMPARE(recent_texts(*w), expected);

    // Names are shown as they are: "&" is no shortcut mark, markup no markup.
    commands(*w)->remember_project(QStringLiteral("/tmp/Birds of Prey.lvx"));
    commands(*w)->remember_project(QStringLiteral("/tmp/Tom & Jerry.lvx"));
    commands(*w)->remember_project(QStringLiteral("/tmp/<b>Bold.lvx"));
    const QList<QAction*> actions = recent_menu(*w)->actions();
    QCOMPARE(actions[0]->text(), QStringLiteral("<b>Bold"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Tom && Jerry"));
    QCOMPARE(actions[1]->iconText(), QStringLiteral("Tom & Jerry"));
    QCOMPARE(actions[2]->text(), QStringLiteral("Birds of Prey"));
    QCOMPARE(actions[2]->toolTip(), QStringLiteral("/tmp/Birds of Prey.lvx"));
    QCOMPARE(QTextDocumentFragment::fromHtml(actions[0]->toolTip()).toPlainText(), QStringLiteral("/tmp/<b>Bold.lvx"));
  }

  void crosswords_folder() {
    auto w = open_window();
    trigger(*w, "crosswordsFolderAction");  // cancelled
    QCOMPARE(_dialogs->file_dirs.last(), home(QStringLiteral("Documents")));
    QCOMPARE(session(*w)->get_string("project.default_directory"), QString());

    const QString chosen = home(QStringLiteral("Puzzles"));
    _dialogs->folder_answers.enqueue(chosen);
    trigger(*w, "crosswordsFolderAction");
    QCOMPARE(session(*w)->get_string("project.default_directory"), chosen);
    // Not a folder yet: the default one is used, where the file dialogs start.
    trigger(*w, "fileOpenAction");  // cancelled
    QCOMPARE(_dialogs->file_dirs.last(), crosswords());
    QVERIFY(QDir().mkpath(chosen));
    trigger(*w, "fileOpenAction");  // cancelled
    QCOMPARE(_dialogs->file_dirs.last(), chosen);
    trigger(*w, "crosswordsFolderAction");
    QCOMPARE(_dialogs->file_dirs.last(), chosen);
  }

  void save_as() {
    auto w = open_window();
    add_word(*w, QStringLiteral("copy"));
    type_clue(*w, QStringLiteral("COPY"), QStringLiteral("typed"), false);
    // Cancelled: the typed clue has reached the file all the same.
    trigger(*w, "fileSaveAsAction");
    QCOMPARE(project(*w)->get_words().at(0).clue, QStringLiteral("typed"));
    QCOMPARE(_dialogs->file_captions.last(), QStringLiteral("Save Crossword As"));

    _dialogs->file_answers.enqueue(home(QStringLiteral("nowhere/but/here/Copy")));
    trigger(*w, "fileSaveAsAction");
    const QString copy = home(QStringLiteral("nowhere/but/here/Copy.lvx"));
    QCOMPARE(project_path(*w), copy);
    QVERIFY(!project(*w)->is_dirty());
    QCOMPARE(w->windowTitle(), QStringLiteral("Copy") + SUFFIX);
    QCOMPARE(recent_texts(*w), QStringList({"Copy", "Untitled"}));
    // The history came along.
    QVERIFY(undo_action(*w)->isEnabled());
  }

  void failed_save_as_keeps_the_project() {
    auto w = open_window();
    add_word(*w, QStringLiteral("here"));
    const QString before = project_path(*w);
    _dialogs->file_answers.enqueue(QStringLiteral("/proc/no/such/Copy.lvx"));
    trigger(*w, "fileSaveAsAction");
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings[0].title, QStringLiteral("Save Failed"));
    QVERIFY(_dialogs->warnings[0].text.startsWith(QStringLiteral("Could not save project:\n")));
    QCOMPARE(project_path(*w), before);
    QVERIFY(project(*w)->is_open());
    QCOMPARE(recent_texts(*w), QStringList{QStringLiteral("Untitled")});
    add_word(*w, QStringLiteral("after"));
    QCOMPARE(stored_words(*w), QStringList({"HERE", "AFTER"}));
  }

  void save_clears_the_mark() {
    auto w = open_window();
    add_word(*w, QStringLiteral("mark"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *") + SUFFIX);
    type_clue(*w, QStringLiteral("MARK"), QStringLiteral("pending"), false);
    trigger(*w, "fileSaveAction");
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled") + SUFFIX);
    QCOMPARE(project(*w)->get_words().at(0).clue, QStringLiteral("pending"));
  }

  void project_failures_are_reported() {
    auto w = open_window();
    add_word(*w, QStringLiteral("before"));
    // Another program breaks the open file.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(project_path(*w).toUtf8().constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "DROP TABLE words; DROP TABLE undo_history;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    add_word(*w, QStringLiteral("after"));
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings.last().title, QStringLiteral("Edit Failed"));
    QVERIFY(_dialogs->warnings.last().text.startsWith(QStringLiteral("Could not add the word to the project:\n")));
    QCoreApplication::processEvents();

    // The file cannot be read back: the widgets stay as they were. Each
    // later action is told of once, and the window goes on.
    QCOMPARE(panel(*w)->words(), QStringList({"BEFORE", "AFTER"}));
    type_clue(*w, QStringLiteral("BEFORE"), QStringLiteral("earlier"));
    QCOMPARE(_dialogs->warnings.size(), 2);
    QCoreApplication::processEvents();
    QTest::keyClicks(title_field(*w), QStringLiteral("x"));
    QCOMPARE(_dialogs->warnings.size(), 3);
    QCoreApplication::processEvents();
    undo_action(*w)->trigger();
    QCOMPARE(_dialogs->warnings.size(), 4);
    QCoreApplication::processEvents();
    QVERIFY(w->windowTitle().endsWith(SUFFIX));
    // Closing still works.
    _dialogs->question_answers.enqueue(QMessageBox::Discard);
    QVERIFY(w->close());
  }

  void failed_write_shows_the_file_data() {
    QTest::addColumn<QString>("action");
    for (const char* action : {"add", "remove", "clue", "title", "shake", "undo", "redo", "import", "clear"})
      QTest::newRow(action) << QString::fromLatin1(action);
  }

  void failed_write_shows_the_file() {
    QFETCH(QString, action);
    const QString csv = home(QStringLiteral("more.csv"));
    write_file(csv, "grape,A fruit\nlemon,Sour\n");
    auto w = open_window();
    add_word(*w, QStringLiteral("tiger"));
    add_word(*w, QStringLiteral("eagle"));
    type_clue(*w, QStringLiteral("TIGER"), QStringLiteral("Striped cat"));
    QLineEdit* title_field = w->findChild<AppToolbar*>()->findChild<QLineEdit*>();
    QTest::keyClicks(title_field, QStringLiteral("Zoo"));
    auto* undo = w->findChild<QAction*>(QStringLiteral("undoAction"));
    auto* redo = w->findChild<QAction*>(QStringLiteral("redoAction"));
    if (action == QLatin1String("redo")) undo->trigger();
    QCoreApplication::processEvents();
    QVERIFY(_dialogs->warnings.isEmpty());

    fail_writes(*w);
    auto* toolbar = w->findChild<AppToolbar*>();
    if (action == QLatin1String("add")) {
      add_word(*w, QStringLiteral("willow"));
    } else if (action == QLatin1String("remove")) {
      remove_word(*w, QStringLiteral("EAGLE"));
    } else if (action == QLatin1String("clue")) {
      type_clue(*w, QStringLiteral("EAGLE"), QStringLiteral("Bird of prey"));
    } else if (action == QLatin1String("title")) {
      QTest::keyClicks(title_field, QStringLiteral("s"));
    } else if (action == QLatin1String("shake")) {
      emit toolbar->shake_requested();
    } else if (action == QLatin1String("undo")) {
      undo->trigger();
    } else if (action == QLatin1String("redo")) {
      redo->trigger();
    } else if (action == QLatin1String("import")) {
      _dialogs->file_answers.enqueue(csv);
      emit toolbar->import_requested();
    } else if (action == QLatin1String("clear")) {
      emit toolbar->clear_requested();
    }
    // One action, one message.
    QCOMPARE(_dialogs->warnings.size(), 1);
    QVERIFY2(_dialogs->warnings.first().text.contains(QStringLiteral("database or disk is full")),
             qPrintable(_dialogs->warnings.first().text));
    // Once the action is over, nothing is shown that the file does not hold.
    QCoreApplication::processEvents();
    verify_window_shows_the_file(*w);
    QCOMPARE(_dialogs->warnings.size(), 1);
    QVERIFY(_dialogs->informations.isEmpty());
  }

  void closing_after_a_failed_clue_keeps_the_window() {
    auto w = open_window();
    add_word(*w, QStringLiteral("tiger"));
    QCoreApplication::processEvents();
    fail_writes(*w);
    // A clue still being typed when the window is closed cannot be stored:
    // the user is asked once, and may stay with what the file holds.
    type_clue(*w, QStringLiteral("TIGER"), QStringLiteral("Striped cat"), false);
    _dialogs->question_answers.enqueue(QMessageBox::Cancel);
    QVERIFY(!w->close());
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions.first().title, QStringLiteral("Save Failed"));
    QVERIFY2(_dialogs->questions.first().text.contains(QStringLiteral("database or disk is full")),
             qPrintable(_dialogs->questions.first().text));
    QCoreApplication::processEvents();
    verify_window_shows_the_file(*w);
    QCOMPARE(row(*w, QStringLiteral("TIGER"))->clue_input()->text(), QString());

    // Or close and let the clue go, without a further question.
    type_clue(*w, QStringLiteral("TIGER"), QStringLiteral("Big cat"), false);
    _dialogs->question_answers.enqueue(QMessageBox::Discard);
    QVERIFY(w->close());
    QCOMPARE(_dialogs->questions.size(), 2);
    QVERIFY(_dialogs->warnings.isEmpty());
  }

  // ------------------------------------------------------------ undo and closing

  void undo_redo_after_reopening() {
    auto w = open_window();
    _dialogs->file_answers.enqueue(crosswords("History"));
    trigger(*w, "fileSaveAsAction");
    add_word(*w, QStringLiteral("one"));
    add_word(*w, QStringLiteral("two"));
    close_window(w, QMessageBox::Save);

    auto again = open_window();
    QCOMPARE(project_path(*again), crosswords("History.lvx"));
    QVERIFY(undo_action(*again)->isEnabled());
    QVERIFY(!redo_action(*again)->isEnabled());
    undo_action(*again)->trigger();
    QCOMPARE(panel(*again)->words(), QStringList{QStringLiteral("ONE")});
    QVERIFY(redo_action(*again)->isEnabled());
    QCOMPARE(again->windowTitle(), QStringLiteral("History *") + SUFFIX);
    redo_action(*again)->trigger();
    QCOMPARE(panel(*again)->words(), QStringList({"ONE", "TWO"}));
    QCOMPARE(cells_of(*again->current_grid()), cells_of(CrosswordEngine().build({"ONE", "TWO"}).grid));
  }

  // Ctrl+Z and Ctrl+Shift+Z reach the project's history from a text field
  // that has nothing of its own to undo or redo; while the user types, they
  // undo the typing.
  void undo_keys_from_the_word_input() {
    auto w = open_window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    add_word(*w, QStringLiteral("one"));
    add_word(*w, QStringLiteral("two"));
    QLineEdit* input = word_input(*w);
    QVERIFY(input->hasFocus());
    QCOMPARE(input->text(), QString());

    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("ONE")});
    input = word_input(*w);
    QVERIFY(input);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(stored_words(*w), QStringList({"ONE", "TWO"}));

    // Typing is undone first, then the project.
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("thr"));
    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(input->text() != QStringLiteral("thr"));
    QCOMPARE(stored_words(*w), QStringList({"ONE", "TWO"}));
    while (input->isUndoAvailable()) QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(input->text(), QString());
    QCOMPARE(stored_words(*w), QStringList({"ONE", "TWO"}));
    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("ONE")});
  }

  // A list long enough to be laid out under a progress dialog: once the
  // dialog goes, the window is active again and the keys still reach the
  // project's history.
  void undo_keys_after_a_long_layout() {
    auto w = open_window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QByteArray csv_rows("word,clue\n");
    for (int i = 0; i < 2100; ++i) {
      QByteArray word("W");
      for (int n = i; word.size() == 1 || n > 0; n /= 26) word.append(static_cast<char>('A' + n % 26));
      csv_rows += word + ",a clue\n";
    }
    const QString csv = home(QStringLiteral("long.csv"));
    write_file(csv, csv_rows);
    _dialogs->file_answers.enqueue(csv);
    emit w->findChild<AppToolbar*>()->import_requested();
    QCOMPARE(stored_words(*w).size(), 2100);
    word_input(*w)->setFocus();
    add_word(*w, QStringLiteral("sun"));
    QCOMPARE(stored_words(*w).size(), 2101);
    QLineEdit* input = word_input(*w);
    QTRY_VERIFY(input->hasFocus());
    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored_words(*w).size(), 2100);
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(stored_words(*w).size(), 2101);
  }

  // A pass over the word list by keyboard alone: after every key the focus
  // is somewhere in the window.
  void keyboard_pass_over_the_word_list_keeps_the_focus() {
    auto w = open_window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    for (const char* word : {"rose", "lily", "iris", "tulip"}) add_word(*w, QString::fromLatin1(word));
    QCOMPARE(stored_words(*w).size(), 4);
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      QTest::keyClick(focus, key, modifiers);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY2(QApplication::focusWidget(), qPrintable(QKeySequence(key | modifiers).toString()));
    };
    QVERIFY(word_input(*w)->hasFocus());
    press(Qt::Key_Tab);                         // to the last clue field
    press(Qt::Key_Backtab, Qt::ShiftModifier);  // its row
    QVERIFY(qobject_cast<WordEntry*>(QApplication::focusWidget()));
    press(Qt::Key_Delete);
    QCOMPARE(stored_words(*w).size(), 3);
    QVERIFY(qobject_cast<WordEntry*>(QApplication::focusWidget()));
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored_words(*w).size(), 4);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(stored_words(*w).size(), 3);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(qobject_cast<WordEntry*>(QApplication::focusWidget()));
    press(Qt::Key_Space);
    QCOMPARE(stored_words(*w).size(), 2);
    press(Qt::Key_Tab);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored_words(*w).size(), 3);
    // The removal of TULIP and the four adds.
    for (int i = 0; i < 5; ++i) {
      press(Qt::Key_Z, Qt::ControlModifier);
      if (qobject_cast<WordEntry*>(QApplication::focusWidget())) continue;
      // Undo from a clue field with nothing of its own to undo, or from the
      // word input once the list is empty.
      QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    }
    QCOMPARE(stored_words(*w).size(), 0);
    QCOMPARE(QApplication::focusWidget(), word_input(*w));
  }

  void undo_keys_from_the_title_field() {
    auto w = open_window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    add_word(*w, QStringLiteral("one"));
    QLineEdit* title = title_field(*w);
    title->setFocus();
    // Loaded with the project: nothing of its own to undo.
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored_words(*w), QStringList());
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("ONE")});

    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Quiz"));
    QCOMPARE(project(*w)->get_title(), QStringLiteral("Quiz"));
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(title->text() != QStringLiteral("Quiz"));
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("ONE")});
  }

  void undo_keeps_a_clue_being_typed() {
    auto w = open_window();
    add_word(*w, QStringLiteral("pine"));
    add_word(*w, QStringLiteral("pin"));
    type_clue(*w, QStringLiteral("PINE"), QStringLiteral("A tree"), false);
    undo_action(*w)->trigger();
    // The typed clue was the latest edit and is the one undone; nothing was
    // lost without a trace: Redo brings it back.
    QVERIFY(redo_action(*w)->isEnabled());
    redo_action(*w)->trigger();
    QCOMPARE(row(*w, QStringLiteral("PINE"))->clue_input()->text(), QStringLiteral("A tree"));
    QCOMPARE(project(*w)->get_words().at(0).clue, QStringLiteral("A tree"));
  }

  void closing_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("save") << int(QMessageBox::Save) << true;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
  }

  void closing() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    write_session({{"window", {{"width", 1300}, {"height", 700}}}});
    auto w = open_window();
    w->resize(1350, 750);
    add_word(*w, QStringLiteral("exit"));
    // A clue still being typed is written before the question is decided.
    type_clue(*w, QStringLiteral("EXIT"), QStringLiteral("Way out"), false);
    const QString path = project_path(*w);
    _dialogs->question_answers.enqueue(static_cast<QMessageBox::StandardButton>(answer));
    QCOMPARE(w->close(), closes);
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(_dialogs->questions[0].text, QStringLiteral("Save changes before quitting?"));
    QCOMPARE(project(*w)->is_open(), !closes);
    if (!closes) {
      QVERIFY(w->isVisible());
      QVERIFY(project(*w)->is_dirty());
      QVERIFY(!QFile::exists(session_file()) || read_session()["window"]["width"] == 1300);
      return;
    }
    const Json stored = read_session();
    QCOMPARE(stored["window"]["width"].get<int>(), 1350);
    QCOMPARE(stored["window"]["height"].get<int>(), 750);
    w.reset();
    ProjectManager manager;
    manager.open_project(path);
    QCOMPARE(manager.get_words(), WordList({{"EXIT", "Way out"}}));
  }

  // File > Quit closes the window the same way: a clue being typed is
  // written, and the unsaved-changes question can keep the window open.
  void quit_takes_the_close_path() {
    auto w = open_window();
    QAction* quit = nullptr;
    for (QAction* action : w->menuBar()->actions().first()->menu()->actions())
      if (action->text() == QStringLiteral("Quit")) quit = action;
    QVERIFY(quit);
    QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
    add_word(*w, QStringLiteral("exit"));
    type_clue(*w, QStringLiteral("EXIT"), QStringLiteral("Way out"), false);
    const QString path = project_path(*w);

    _dialogs->question_answers.enqueue(QMessageBox::Cancel);
    quit->trigger();
    QVERIFY(w->isVisible());
    QCOMPARE(_dialogs->questions.size(), 1);
    QCOMPARE(_dialogs->questions[0].text, QStringLiteral("Save changes before quitting?"));

    _dialogs->question_answers.enqueue(QMessageBox::Save);
    quit->trigger();
    QVERIFY(!w->isVisible());
    QVERIFY(!project(*w)->is_open());
    ProjectManager reopened;
    reopened.open_project(path);
    QCOMPARE(reopened.get_words().at(0).clue, QStringLiteral("Way out"));
    QVERIFY(!reopened.is_dirty());
  }

  // Clues stored with blanks at their ends (an older file, a migration) are
  // shown trimmed; opening such a project and closing it is no edit.
  void opening_alone_changes_nothing() {
    const QString path = crosswords("Padded.lvx");
    make_project(path, QString(), {{"ROBIN", "  Red breast "}, {"WREN", "Tiny"}});
    auto w = open_window();
    _dialogs->file_answers.enqueue(path);
    trigger(*w, "fileOpenAction");
    QCOMPARE(project_path(*w), path);
    QVERIFY(!project(*w)->is_dirty());
    QVERIFY(w->close());
    QVERIFY(_dialogs->questions.isEmpty());
    w.reset();
    ProjectManager manager;
    manager.open_project(path);
    QCOMPARE(manager.get_words(), WordList({{"ROBIN", "  Red breast "}, {"WREN", "Tiny"}}));
    QVERIFY(!manager.can_redo());
    manager.undo();  // the words added by the fixture, not a clue edit
    QCOMPARE(manager.get_words().size(), 1);
  }

  void closing_clean_asks_nothing() {
    write_session({{"settings", {{"remember_window_size", false}}}, {"window", {{"width", 1000}, {"height", 700}}}});
    auto w = open_window();
    w->resize(1200, 780);
    QVERIFY(w->close());
    QVERIFY(_dialogs->questions.isEmpty());
    QCOMPARE(read_session()["window"]["width"].get<int>(), 1000);
  }

  void csv_import_names_the_crossword() {
    const QString csv = home(QStringLiteral("my-2nd_list.csv"));
    // Refused words never reach the project: too short, not letters, already
    // listed, repeated in the file.
    write_file(csv,
               "\xEF\xBB\xBFword,clue\nstar,Shines at night\nmoon,\"Earth's, satellite\"\n,skipped\n"
               "x,too short\nr2d2,digits\nsun,already listed\nStar,repeated\n");
    auto w = open_window();
    add_word(*w, QStringLiteral("sun"));
    shake(*w);
    const auto seed = stored_seed(*w);
    _dialogs->file_answers.enqueue(csv);
    QTest::mouseClick(command(*w, QStringLiteral("Import CSV")), Qt::LeftButton);
    QCOMPARE(_dialogs->file_captions.last(), QStringLiteral("Import Crossword Data"));
    QCOMPARE(stored_words(*w), QStringList({"SUN", "STAR", "MOON"}));
    QCOMPARE(panel(*w)->words(), QStringList({"SUN", "STAR", "MOON"}));
    QCOMPARE(panel(*w)->get_clues().at("MOON"), QStringLiteral("Earth's, satellite"));
    QCOMPARE(title_field(*w)->text(), QStringLiteral("My 2Nd List"));
    QCOMPARE(project(*w)->get_title(), QStringLiteral("My 2Nd List"));
    QCOMPARE(w->windowTitle(), QStringLiteral("My 2Nd List *") + SUFFIX);
    // The import keeps the shaken seed and replays it.
    QVERIFY(stored_seed(*w) == seed);
    QCOMPARE(cells_of(*w->current_grid()),
             cells_of(CrosswordEngine().build_with_seed({"SUN", "STAR", "MOON"}, *seed).grid));
    // The rows that the word list refused are told of, with their reasons;
    // words listed already are not.
    QCOMPARE(_dialogs->informations.size(), 1);
    QCOMPARE(_dialogs->informations.first().text,
             QStringLiteral("Some rows of my-2nd_list.csv were not imported:\n"
                            "1 row: the word holds characters other than letters and blanks\n"
                            "1 row: the word has fewer than two letters"));
    QVERIFY(_dialogs->warnings.isEmpty());
  }

  void csv_import_that_cannot_be_read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9,coffee shop\n") << QStringLiteral("can't decode byte 0xe9");
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFEw\0o\0r\0d\0") << QStringLiteral("can't decode byte 0xff");
    QTest::newRow("line over the field limit") << QByteArray("word,") + QByteArray(200 * 1024, 'a') + QByteArray("\n")
                                               << QStringLiteral("field larger than field limit");
  }

  void csv_import_that_cannot_be_read() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString bad = home(QStringLiteral("bad.csv"));
    write_file(bad, bytes);
    auto w = open_window();
    add_word(*w, QStringLiteral("sun"));
    _dialogs->file_answers.enqueue(bad);
    emit w->findChild<AppToolbar*>()->import_requested();
    // Nothing changes, and the user is told why.
    QCOMPARE(stored_words(*w), QStringList({"SUN"}));
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings.first().title, QStringLiteral("Import Failed"));
    QVERIFY2(_dialogs->warnings.first().text.startsWith(QStringLiteral("Could not read the CSV file:\n") + bad),
             qPrintable(_dialogs->warnings.first().text));
    QVERIFY2(_dialogs->warnings.first().text.contains(reason), qPrintable(_dialogs->warnings.first().text));
  }

  void last_project_that_cannot_be_opened_is_told_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty file") << QStringLiteral("empty") << QString();
    QTest::newRow("not a database") << QStringLiteral("text") << QStringLiteral("not a database");
    QTest::newRow("folder") << QStringLiteral("folder") << QString();
    QTest::newRow("link in a loop") << QStringLiteral("loop") << QString();
  }

  void last_project_that_cannot_be_opened_is_told() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString last = home(QStringLiteral("work/Last.lvx"));
    if (kind == QLatin1String("folder")) {
      QVERIFY(QDir().mkpath(last));
    } else if (kind == QLatin1String("loop")) {
      QVERIFY(QDir().mkpath(home(QStringLiteral("work"))));
      QVERIFY(QFile::link(last + QStringLiteral(".other"), last));
      QVERIFY(QFile::link(last, last + QStringLiteral(".other")));
    } else
      write_file(last,
                 kind == QLatin1String("text") ? QByteArray("this is no database, just some text") : QByteArray());
    const QString other = crosswords("Other.lvx");
    make_project(other, QString(), {});
    write_session(
        {{"project", {{"last_path", last.toStdString()}, {"recent", {last.toStdString(), other.toStdString()}}}}});

    auto w = std::make_unique<MainWindow>(_dialogs);
    // Nothing is shown before the window is up.
    QVERIFY(_dialogs->warnings.isEmpty());
    w->show();
    QCoreApplication::processEvents();
    QCOMPARE(_dialogs->warnings.size(), 1);
    const Shown& told = _dialogs->warnings.first();
    QCOMPARE(told.title, QStringLiteral("Open Failed"));
    QVERIFY2(
        told.text.startsWith(QStringLiteral("Could not open the last crossword:\n") + last + QStringLiteral("\n\n")),
        qPrintable(told.text));
    QVERIFY2(told.text.contains(reason), qPrintable(told.text));
    QVERIFY2(told.text.endsWith(QStringLiteral("A new crossword was started instead:\n") + crosswords("Untitled.lvx")),
             qPrintable(told.text));
    QCOMPARE(project_path(*w), crosswords("Untitled.lvx"));
    // Told once only.
    w->hide();
    w->show();
    QCoreApplication::processEvents();
    QCOMPARE(_dialogs->warnings.size(), 1);
    // The last project stays the one to try again, and in Open Recent.
    QCOMPARE(session(*w)->get_string("project.last_path"), last);
    QVERIFY(session(*w)->get_string_list("project.recent").contains(last));
    QVERIFY(session(*w)->get_string_list("project.recent").contains(other));
  }

  // An import that would make the list longer than the program lists is
  // refused with a message before anything is stored; one that fills the
  // list to the limit is not.
  void oversized_import_stores_nothing() {
    auto w = open_window();
    add_word(*w, QStringLiteral("sun"));
    QByteArray rows("word,clue\n");
    for (int i = 0; i < WordPanel::MAX_IMPORTED_LIST; ++i) {
      QByteArray word("W");
      for (int n = i; word.size() == 1 || n > 0; n /= 26) word.append(static_cast<char>('A' + n % 26));
      rows += word + ",a clue\n";
    }
    const QString csv = home(QStringLiteral("long.csv"));
    write_file(csv, rows);
    _dialogs->file_answers.enqueue(csv);
    emit w->findChild<AppToolbar*>()->import_requested();
    QCOMPARE(_dialogs->warnings.size(), 1);
    QCOMPARE(_dialogs->warnings.first().title, QStringLiteral("Import Failed"));
    QVERIFY(_dialogs->warnings.first().text.contains(QStringLiteral("nothing was imported")));
    QCOMPARE(stored_words(*w), QStringList{QStringLiteral("SUN")});
    QCOMPARE(panel(*w)->words(), QStringList{QStringLiteral("SUN")});
    QCOMPARE(project(*w)->get_title(), QString());
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
