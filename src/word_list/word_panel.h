#pragma once
// The sidebar in which the user builds the word list and writes the clues:
// a word input, counter pills, and the entries grouped into Across, Down and
// "Not placed" sections by the last laid-out grid. The panel never lays
// words out; it reports changes of the word list and is handed the new grid.
// While a modal dialog blocks its window, neither its add button nor a row
// takes a word in or out, whatever presses them (a screen reader can).
//
// Its parts carry object names, by which tests find them as a user would:
// "wordInput", "addWordButton", the counters "wordCountPill", "acrossPill",
// "downPill" and "unplacedPill", the scroll area "wordListScroll" and the
// list in it, "wordList", which lays out the section headers and rows from
// top to bottom and gives them to a screen reader in that order.

#include "clue_text/clue_map.h"
#include "crossword/grid.h"
#include "ui/theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class FittingLineEdit;
class ListDisposal;
class NavFilter;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class SectionHeader;
class WordEntry;

class WordPanel : public QWidget {
  Q_OBJECT

 public:
  explicit WordPanel(QWidget* parent = nullptr);
  ~WordPanel() override;

  // A copy of the word list, in the order of entry.
  QStringList words() const { return _words; }

  // Groups the listed phrases by the grid and brings the rows and counters up
  // to date; rows whose phrase is still listed on the same side of placed
  // and not placed are kept. Returns false when the progress handler
  // stopped the listing: the rows made or moved by then are listed, in
  // their order, and the rows still to be made or moved are not (nor by an
  // update that came meanwhile); those still to be shown stay hidden in
  // their places, and the counter goes on saying that the words are being
  // listed. The next update lists and shows the rest.
  bool update_from_grid(const GridState& grid);

  // Adds the acceptable new phrases of the batch with their non-empty clues;
  // emits words_changed once when at least one phrase was added.
  void add_words_with_clues(const QList<std::pair<QString, QString>>& data);

  // Makes the word list and the clues those of `data`, in its order (the
  // phrases taken as add_words_with_clues takes them), as one edit: the
  // rows of the phrases that stay are kept, their clue fields show the new
  // clues at once, and words_changed is emitted once when the list changed.
  void set_words_with_clues(const QList<std::pair<QString, QString>>& data);

  // A copy of the clue map, after every row's clue has been saved into it.
  ClueMap get_clues();

  // Empties the word list, the clue map and the rows; emits words_changed.
  void clear_all();
  // Puts the keyboard's focus in the word input, where a new crossword's
  // first word is typed (given when the window next becomes active, if it
  // is not now).
  void focus_input();

  // The longest word list an import may make: each phrase is a row of
  // widgets, and far longer lists take minutes and gigabytes to show.
  static constexpr qsizetype MAX_IMPORTED_LIST = 10000;
  // Why an import of `adding` new phrases into a list of `listed` is
  // refused, or the empty text when it is not.
  static QString import_refusal(qsizetype listed, qsizetype adding);

  // Every layout asked for has ended: a counter that still says that words
  // are being listed (their layout failed) counts the rows on show again.
  void end_listing();

  // Has no effect: the grouping into sections comes from update_from_grid.
  void set_unplaced(const QStringList& unplaced);

  // Called during an update that makes many new rows, between batches of
  // them, with the rows done and the new rows in all (a row is half done
  // once made and done once shown; done equals all at the last call). The
  // handler may run the event loop: an update or clearing asked for
  // meanwhile follows once the running update is done. It returns whether
  // the listing goes on: false stops it there (see update_from_grid), and
  // the handler is not called again until the next update.
  using ProgressHandler = std::function<bool(int done, int total)>;
  void set_progress_handler(ProgressHandler handler);

 signals:
  void word_added(const QString& phrase);
  void word_removed(const QString& phrase);
  void words_changed(const QStringList& words);
  void clues_changed();

 private slots:
  void _on_add();
  void _on_remove(const QString& display_text);
  void _on_theme_changed(const Theme& theme);

 private:
  void _save_clues();
  QPushButton* _make_pill(const QString& text);
  void _update_count(int across, int down, int unplaced);
  void _scroll_to_section(const QString& title);
  void _clear_list();
  // Makes the list show `wanted` in this order and shows the new widgets
  // among them (in a long update, until the listing is stopped).
  void _set_list_widgets(const std::vector<QWidget*>& wanted, const QList<QWidget*>& new_widgets);
  void _update_from_grid(const GridState& grid);
  // Runs the progress handler after `steps` more rows made or shown;
  // returns whether the listing goes on.
  bool _report_progress(qsizetype steps);
  // The counter says that the words are being listed, when `added` new
  // phrases take a while to show: the list had no rows, or they are many.
  void _announce_listing(qsizetype added);
  void _say_listing();
  // Scrolls the list so that `row` stands `viewport_y` pixels below the top
  // of the list's viewport, or as near as the list allows, and wholly in
  // sight.
  void _keep_in_sight(QWidget* row, int viewport_y);
  void _rebuild_list(const std::vector<const PlacedWord*>& across, const std::vector<const PlacedWord*>& down,
                     const QStringList& unplaced_phrases);
  void _install_nav_filters(const QList<WordEntry*>& new_rows);
  // Gives the next slice of rows the accessible names of their badges.
  void _name_rows_slice();
  // Where the keyboard's focus is among the rows: the row's phrase, its
  // place in the list and whether its clue field has it.
  struct FocusPlace {
    QString key;
    qsizetype index = 0;
    bool in_clue = false;
  };
  std::optional<FocusPlace> _focus_place() const;
  // After an update took the focused row away: the focus goes to the row of
  // the same phrase, else to the row now in its place (the last row when it
  // was the last, the word input when none is left), scrolled into view.
  void _restore_focus();
  void _apply_theme(const Theme& theme);
  // Makes an empty list of rows, and shows it.
  void _new_list();
  // Gives the list of rows the theme's colour.
  void _colour_list(const Theme& theme);
  // Takes the list of rows out of sight whole, and shows an empty one;
  // returns the old list, for _disposal to delete.
  QWidget* _take_list();

  QStringList _words;
  ClueMap _clue_store;
  QList<QPointer<WordEntry>> _entries;
  QList<QPointer<SectionHeader>> _headers;
  const Theme* _theme = nullptr;
  QPointer<NavFilter> _word_nav_filter;
  QPointer<NavFilter> _clue_nav_filter;
  QPointer<FittingLineEdit> _input;
  QPushButton* _add_btn = nullptr;
  QPushButton* _pill_total = nullptr;
  QPushButton* _pill_across = nullptr;
  QPushButton* _pill_down = nullptr;
  QPushButton* _pill_unplaced = nullptr;
  QWidget* _list_widget = nullptr;
  QVBoxLayout* _list_layout = nullptr;
  QScrollArea* _scroll = nullptr;
  ProgressHandler _progress;
  qsizetype _progress_done = 0;
  qsizetype _progress_total = 0;  // 0 unless a long update is running
  // Whether an update runs, and the grid of one that came during it.
  bool _updating = false;
  // The progress handler stopped the running update.
  bool _stopped = false;
  std::optional<GridState> _pending_grid;
  // Whether the counter says that words are being listed, and the rows on
  // show it counted last.
  bool _listing = false;
  struct ShownCount {
    int across = 0;
    int down = 0;
    int unplaced = 0;
  };
  ShownCount _shown_count;
  // The place of the focus in a row that an update or clearing takes away,
  // until the focus has found its new place.
  std::optional<FocusPlace> _lost_focus;
  static constexpr qsizetype SHOW_BATCH = 250;
  // The rows whose accessible names are brought up to date, from
  // _names_next on, NAMES_SLICE at each turn of the event loop.
  QTimer* _names_timer = nullptr;
  qsizetype _names_next = 0;
  static constexpr qsizetype NAMES_SLICE = 250;
  // Deletes the lists of rows taken away whole, a slice at a time.
  ListDisposal* _disposal = nullptr;
};
