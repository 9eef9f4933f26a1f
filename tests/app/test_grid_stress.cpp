// The shown window under a seeded random mix of quick edits: words added and
// removed, undo and redo, Shake, theme switches and the grid toggle, each
// landing in the middle of the previous transition while the event loop runs
// and the grid view paints. A cell that the scene still knows after it was
// deleted shows up here as a crash (or an invalid read in the sanitizer
// build); afterwards the scene must hold exactly the cells of the layout.

#include "app.h"
#include "fake_dialogs.h"
#include "grid/grid_view.h"
#include "ui/theme.h"
#include "word_list/word_entry.h"
#include "word_list/word_panel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>

namespace {

const QStringList POOL{"CROSSWORD", "PUZZLE", "LETTER", "NUMBER",   "GARDEN",  "FLOWER", "SUNSET", "OCEAN",
                       "CLASSIC",   "WINDOW", "PENCIL", "ERASER",   "ANSWER",  "CLUE",   "GRID",   "SQUARE",
                       "ACROSS",    "DOWN",   "TABLE",  "CHAIR",    "ORANGE",  "BANANA", "CHERRY", "LEMON",
                       "MANGO",     "PEACH",  "RIVER",  "MOUNTAIN", "VALLEY",  "FOREST", "DESERT", "ISLAND",
                       "PLANET",    "COMET",  "GALAXY", "ROCKET",   "HARBOUR", "CASTLE", "DRAGON", "KNIGHT"};

QAction* menu_action(QMainWindow& window, const QString& text) {
  for (QAction* menu : window.menuBar()->actions())
    for (QAction* action : menu->menu()->actions())
      if (action->text() == text) return action;
  return nullptr;
}

QPushButton* button(QWidget& window, const QString& text) {
  for (QPushButton* b : window.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

class TestGridStress : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _home;
  FakeDialogs _dialogs;

  // Runs the event loop for `ms`, painting the grid view about every frame.
  static void run_and_paint(MainWindow& window, CrosswordView& view, int ms) {
    QElapsedTimer clock;
    clock.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      view.viewport()->repaint();
      if (clock.elapsed() % 5 == 0) window.grab();
      QTest::qWait(1);
    } while (clock.elapsed() < ms);
  }

  static QLineEdit* word_input(WordPanel& panel) {
    for (QLineEdit* edit : panel.findChildren<QLineEdit*>())
      if (edit->placeholderText() == QStringLiteral("Type a word or phrase...")) return edit;
    return nullptr;
  }

  static QList<WordEntry*> rows(WordPanel& panel) {
    QList<WordEntry*> out;
    for (WordEntry* entry : panel.findChildren<WordEntry*>())
      if (entry->isVisibleTo(&panel)) out.append(entry);
    return out;
  }

 private slots:
  void initTestCase() {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    CrosswordView::set_animation_time_scale(1.0);
  }

  void init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    qputenv("HOME", _home->path().toUtf8());
    ThemeManager::instance()->set_theme_by_name(QStringLiteral("Flower Garden"));
  }

  void random_edits_mid_transition_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("actions");
    QTest::newRow("seed 11") << 11u << 90;
    QTest::newRow("seed 2024") << 2024u << 90;
    QTest::newRow("seed 77") << 77u << 90;
  }

  void random_edits_mid_transition() {
    QFETCH(unsigned, seed);
    QFETCH(int, actions);
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    MainWindow window(&_dialogs);
    window.move(0, 0);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* panel = window.findChild<WordPanel*>();
    auto* view = window.findChild<CrosswordView*>();
    QLineEdit* input = panel ? word_input(*panel) : nullptr;
    QAction* undo = menu_action(window, QStringLiteral("Undo"));
    QAction* redo = menu_action(window, QStringLiteral("Redo"));
    QPushButton* shake = button(window, QStringLiteral("\u21BB Shake Up"));
    QPushButton* grid = button(window, QStringLiteral("Grid"));
    QVERIFY(panel && view && input && undo && redo && shake && grid);

    auto add = [&](const QString& word) {
      input->setFocus();
      input->setText(word);
      QTest::keyClick(input, Qt::Key_Return);
    };
    for (int i = 0; i < 17; ++i) add(POOL[i]);
    run_and_paint(window, *view, 50);

    QStringList log;
    for (int step = 0; step < actions; ++step) {
      switch (pick(8)) {
        case 0:
        case 1: {
          QStringList unused;
          for (const QString& w : POOL)
            if (!panel->words().contains(w)) unused << w;
          if (unused.isEmpty()) break;
          const QString word = unused[pick(int(unused.size()))];
          log << "add " + word;
          add(word);
          break;
        }
        case 2:
        case 3: {
          const QList<WordEntry*> list = rows(*panel);
          if (list.isEmpty()) break;
          WordEntry* entry = list[pick(int(list.size()))];
          log << "remove " + entry->word_key();
          QTest::mouseClick(entry, Qt::LeftButton, {}, entry->remove_button_rect().center());
          break;
        }
        case 4:
          log << "undo";
          undo->trigger();
          break;
        case 5:
          log << (pick(2) ? "redo" : "shake");
          if (log.last() == "redo")
            redo->trigger();
          else
            QTest::mouseClick(shake, Qt::LeftButton);
          break;
        case 6: {
          const QString theme = ALL_THEMES[pick(int(ALL_THEMES.size()))]->name;
          log << "theme " + theme;
          ThemeManager::instance()->set_theme_by_name(theme);
          break;
        }
        default:
          log << "grid";
          QTest::mouseClick(grid, Qt::LeftButton);
          break;
      }
      // Most actions come while the last transition still runs.
      run_and_paint(window, *view, pick(4) == 0 ? 250 + pick(150) : pick(120));
    }
    run_and_paint(window, *view, 500);

    // The scene holds the cells of the layout on show, once each, and the
    // grid-mode items; nothing that an earlier transition left behind.
    const GridStatePtr shown = view->current_grid();
    const auto& cells = view->current_cells();
    QCOMPARE(cells.size(), shown ? shown->cells().size() : size_t(0));
    for (const auto& [key, cell] : cells) {
      QVERIFY2(shown->cells().contains(key), qPrintable(log.join(", ")));
      QCOMPARE(cell->scene(), view->scene());
    }
    QVERIFY(view->pending_removal().isEmpty());
    QCOMPARE(view->scene()->items().size(), qsizetype(cells.size()) + view->black_cells().size());
    QVERIFY2(_dialogs.warnings.isEmpty(), qPrintable(_dialogs.warnings.value(0).text));

    _dialogs.question_answers.enqueue(QMessageBox::Discard);
    QVERIFY(window.close());
  }
};

QTEST_MAIN(TestGridStress)
#include "test_grid_stress.moc"
