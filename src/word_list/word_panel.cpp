#include "word_list/word_panel.h"

#include "crossword/word_rules.h"
#include "ui/app_font.h"
#include "widgets/fitting_line_edit.h"
#include "widgets/modal_block.h"
#include "word_list/list_disposal.h"
#include "word_list/nav_filter.h"
#include "word_list/row_list.h"
#include "word_list/section_header.h"
#include "word_list/word_entry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Where a field's caret stands and what it selects, to be given back after
// the field has been left for a moment.
struct FieldPlace {
  int cursor = 0;
  int selection_start = -1;
  int selection_length = 0;

  static FieldPlace of(const QLineEdit& field) {
    return {field.cursorPosition(), field.selectionStart(), field.selectionLength()};
  }
  // Gives the field the focus back, its caret and its selection with it.
  void restore(QLineEdit& field) const {
    field.setFocus(Qt::OtherFocusReason);
    if (selection_start < 0) {
      field.setCursorPosition(cursor);
    } else if (cursor == selection_start) {  // selected towards the start
      field.setSelection(selection_start + selection_length, -selection_length);
    } else {
      field.setSelection(selection_start, selection_length);
    }
  }
};

}  // namespace

WordPanel::WordPanel(QWidget* parent) : QWidget(parent) {
  _theme = &ThemeManager::instance()->current();
  // The panel's colour is its palette's window colour (see _apply_theme).
  setAutoFillBackground(true);
  setMinimumWidth(270);
  setMaximumWidth(340);

  auto* main_layout = new QVBoxLayout(this);
  main_layout->setContentsMargins(14, 14, 14, 14);
  main_layout->setSpacing(8);

  auto* input_row = new QHBoxLayout();
  input_row->setSpacing(8);
  _input = new FittingLineEdit();
  _input->setObjectName(QStringLiteral("wordInput"));
  _input->setPlaceholderText(QStringLiteral("Type a word or phrase..."));
  // What a screen reader calls it; the placeholder is its description.
  _input->setAccessibleName(QStringLiteral("New word"));
  _input->setFont(ui_font(13));
  // 38 pixels high, or higher while it holds text of a tall script.
  _input->set_least_height(38);
  connect(_input, &QLineEdit::returnPressed, this, &WordPanel::_on_add);
  input_row->addWidget(_input);

  _add_btn = new QPushButton(QStringLiteral("+"));
  _add_btn->setObjectName(QStringLiteral("addWordButton"));
  _add_btn->setFixedSize(38, 38);
  _add_btn->setFont(ui_font(20, QFont::Bold));
  _add_btn->setCursor(Qt::PointingHandCursor);
  connect(_add_btn, &QPushButton::clicked, this, &WordPanel::_on_add);
  input_row->addWidget(_add_btn);
  main_layout->addLayout(input_row);

  auto* stats_row = new QHBoxLayout();
  stats_row->setSpacing(4);
  stats_row->setContentsMargins(0, 0, 0, 0);
  _pill_total = _make_pill(QStringLiteral("No words yet"));
  _pill_total->setObjectName(QStringLiteral("wordCountPill"));
  _pill_across = _make_pill(QString());
  _pill_across->setObjectName(QStringLiteral("acrossPill"));
  _pill_across->setToolTip(QStringLiteral("Jump to Across words"));
  connect(_pill_across, &QPushButton::clicked, this, [this] { _scroll_to_section(QStringLiteral("ACROSS")); });
  _pill_down = _make_pill(QString());
  _pill_down->setObjectName(QStringLiteral("downPill"));
  _pill_down->setToolTip(QStringLiteral("Jump to Down words"));
  connect(_pill_down, &QPushButton::clicked, this, [this] { _scroll_to_section(QStringLiteral("DOWN")); });
  _pill_unplaced = _make_pill(QString());
  _pill_unplaced->setObjectName(QStringLiteral("unplacedPill"));
  _pill_unplaced->setToolTip(QStringLiteral("Jump to unplaced words"));
  connect(_pill_unplaced, &QPushButton::clicked, this, [this] { _scroll_to_section(QStringLiteral("Not placed")); });
  stats_row->addWidget(_pill_total);
  stats_row->addWidget(_pill_across);
  stats_row->addWidget(_pill_down);
  stats_row->addWidget(_pill_unplaced);
  stats_row->addStretch(1);
  main_layout->addLayout(stats_row);

  _scroll = new QScrollArea();
  _scroll->setObjectName(QStringLiteral("wordListScroll"));
  _scroll->setAccessibleName(QStringLiteral("Word list"));
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setFrameShape(QFrame::NoFrame);
  _new_list();
  main_layout->addWidget(_scroll, 1);

  // The rows of a long list taken away whole are deleted a slice at a time.
  _disposal = new ListDisposal(this);

  // Renumbered rows are given their accessible names a slice at a time,
  // with the event loop running between the slices.
  _names_timer = new QTimer(this);
  _names_timer->setInterval(0);
  connect(_names_timer, &QTimer::timeout, this, &WordPanel::_name_rows_slice);

  _apply_theme(*_theme);
  connect(ThemeManager::instance(), &ThemeManager::theme_changed, this, &WordPanel::_on_theme_changed);
  // A focus the list lost waits in the word input for the rows to come back;
  // once the user moves on, it is forgotten.
  connect(_input, &FittingLineEdit::user_text_changed, this, [this] { _lost_focus.reset(); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
    if (now && now != _input && now->window() == window()) _lost_focus.reset();
  });
}

WordPanel::~WordPanel() {
  // The rows outlive this part of the panel while the base class deletes its
  // children; a clue field that loses the focus then must not reach the
  // panel's signals.
  // Rows waiting for their deletion (in lists taken away, which are the
  // panel's children until they go) included.
  for (WordEntry* entry : findChildren<WordEntry*>()) entry->disconnect(this);
}

void WordPanel::_new_list() {
  // Its rows reach a screen reader in the order in which they stand.
  _list_widget = new RowList();
  _list_widget->setObjectName(QStringLiteral("wordList"));
  _list_widget->setAutoFillBackground(true);
  _list_layout = new QVBoxLayout(_list_widget);
  _list_layout->setContentsMargins(0, 0, 0, 0);
  _list_layout->setSpacing(5);
  _list_layout->addStretch();
  _colour_list(*_theme);
  _scroll->setWidget(_list_widget);
}

void WordPanel::_colour_list(const Theme& theme) {
  // The list carries no style sheet: its rows look as RowLook gives them.
  QPalette list_palette;
  list_palette.setColor(QPalette::Window, QColor(theme.panel_bg));
  _list_widget->setPalette(list_palette);
}

// ---- word list and clue map ----------------------------------------------

void WordPanel::_on_add() {
  // The add button clicks for a screen reader even while a modal dialog
  // blocks the window.
  if (blocked_by_modal(this)) return;
  const word_rules::WordCheck check = word_rules::check_typed_word(_input->text(), _words);
  if (check.verdict == word_rules::Verdict::EMPTY) return;
  if (check.verdict == word_rules::Verdict::TOO_SHORT) {
    _input->setToolTip(QStringLiteral("Word must be at least 2 letters"));
    return;
  }
  if (check.verdict == word_rules::Verdict::ALREADY_LISTED) {
    // Emptied as an edit of the field's own, which its Undo brings back:
    // the user's doing, which forgets a focus the list lost, as typing does.
    _lost_focus.reset();
    _input->clear();
    return;
  }
  const QString cleaned = check.phrase;
  if (check.cleaned) _input->setToolTip(QStringLiteral("Accepted as: ") + cleaned);

  _words.append(cleaned);
  _lost_focus.reset();
  // Emptied with its typing history: with nothing of its own left to undo,
  // the field leaves Undo to the word list.
  _input->setText(QString());
  _input->setFocus();

  emit word_added(cleaned);
  emit words_changed(QStringList(_words));
}

void WordPanel::_on_remove(const QString& display_text) {
  if (!_words.removeOne(display_text)) return;
  _clue_store.erase(display_text);
  emit word_removed(display_text);
  emit words_changed(QStringList(_words));
}

void WordPanel::add_words_with_clues(const QList<std::pair<QString, QString>>& data) {
  qsizetype added = 0;
  QSet<QString> listed(_words.cbegin(), _words.cend());
  for (const auto& [phrase, clue] : data) {
    const word_rules::WordCheck check = word_rules::check_batch_word(phrase, listed);
    if (!check.accepted()) continue;
    const QString s = check.phrase;
    _words.append(s);
    listed.insert(s);
    if (!clue.isEmpty()) _clue_store.insert_or_assign(s, clue);
    ++added;
  }
  if (added == 0) return;
  _announce_listing(added);
  emit words_changed(QStringList(_words));
}

void WordPanel::set_words_with_clues(const QList<std::pair<QString, QString>>& data) {
  QStringList words;
  ClueMap clues;
  QSet<QString> listed;
  for (const auto& [phrase, clue] : data) {
    const word_rules::WordCheck check = word_rules::check_batch_word(phrase, listed);
    if (!check.accepted()) continue;
    words.append(check.phrase);
    listed.insert(check.phrase);
    clues.insert_or_assign(check.phrase, clue);
  }
  // The rows on show take their new clues now; a row whose phrase goes
  // stays, as after a removal, until the new layout lists the words.
  for (const QPointer<WordEntry>& entry : std::as_const(_entries)) {
    if (!entry) continue;
    const QString* clue = clues.find(entry->word_key());
    if (!clue) continue;
    entry->show_stored_clue(*clue);
    entry->take_clue_edited();
    // As the field reads it (see _rebuild_list).
    clues.insert_or_assign(entry->word_key(), entry->clue_text());
  }
  _clue_store = std::move(clues);
  if (words == _words) return;
  const QSet<QString> before(_words.cbegin(), _words.cend());
  const auto added = std::count_if(words.cbegin(), words.cend(), [&](const QString& w) { return !before.contains(w); });
  _words = std::move(words);
  _announce_listing(added);
  emit words_changed(QStringList(_words));
}

void WordPanel::_announce_listing(qsizetype added) {
  if (added == 0 || (!_entries.isEmpty() && added <= SHOW_BATCH)) return;
  _say_listing();
}

void WordPanel::_say_listing() {
  _pill_total->setText(QStringLiteral("Listing %1 words\u2026").arg(_words.size()));
  _listing = true;
}

void WordPanel::end_listing() {
  if (!_listing || _updating) return;
  _update_count(_shown_count.across, _shown_count.down, _shown_count.unplaced);
}

void WordPanel::_save_clues() {
  // Only the fields whose text changed since they were last saved are read
  // (a long list has thousands), and only rows of listed phrases are saved:
  // the row of a phrase that was just removed stays on show until the next
  // rebuild, and its clue must not come back into the map.
  std::optional<QSet<QString>> listed;
  for (const QPointer<WordEntry>& entry : std::as_const(_entries)) {
    if (!entry || !entry->take_clue_edited()) continue;
    if (!listed) listed.emplace(_words.cbegin(), _words.cend());
    if (!listed->contains(entry->word_key())) continue;
    _clue_store.insert_or_assign(entry->word_key(), entry->clue_text());
  }
}

ClueMap WordPanel::get_clues() {
  _save_clues();
  return _clue_store;
}

void WordPanel::clear_all() {
  _words.clear();
  _clue_store.clear();
  if (_updating) {
    _pending_grid = GridState();  // the running update's rows go right after it
  } else {
    _clear_list();
    _update_count(0, 0, 0);
  }
  emit words_changed(QStringList());
}

QString WordPanel::import_refusal(qsizetype listed, qsizetype adding) {
  if (listed + adding <= MAX_IMPORTED_LIST) return QString();
  return QStringLiteral(
             "The file holds %L1 new words, which would make the list %L2 words long. "
             "A word list holds at most %L3 words, so nothing was imported.")
      .arg(adding)
      .arg(listed + adding)
      .arg(MAX_IMPORTED_LIST);
}

void WordPanel::set_unplaced(const QStringList&) {}

void WordPanel::set_progress_handler(ProgressHandler handler) { _progress = std::move(handler); }

bool WordPanel::update_from_grid(const GridState& grid) {
  if (_updating) {
    // Called back while the progress handler runs: this grid is shown once
    // the running update is done (the handler has not stopped it, or it
    // would not have been called).
    _pending_grid = grid;
    return true;
  }
  _updating = true;
  _stopped = false;
  _update_from_grid(grid);
  while (_pending_grid) {
    const GridState next = std::move(*_pending_grid);
    _pending_grid.reset();
    _update_from_grid(next);
  }
  _updating = false;
  return !_stopped;
}

void WordPanel::_update_from_grid(const GridState& grid) {
  _save_clues();

  QHash<QString, const PlacedWord*> placed;
  placed.reserve(static_cast<qsizetype>(grid.words().size()));
  for (const auto& [id, word] : grid.words()) placed.insert(word.clue_key(), &word);

  std::vector<const PlacedWord*> across;
  std::vector<const PlacedWord*> down;
  QStringList unplaced;
  for (const QString& phrase : std::as_const(_words)) {
    const PlacedWord* found = placed.value(phrase);
    if (!found) {
      unplaced.append(phrase);
    } else if (found->direction == Direction::ACROSS) {
      across.push_back(found);
    } else {
      down.push_back(found);
    }
  }
  const auto by_number = [](const PlacedWord* a, const PlacedWord* b) { return a->number < b->number; };
  std::stable_sort(across.begin(), across.end(), by_number);
  std::stable_sort(down.begin(), down.end(), by_number);

  _rebuild_list(across, down, unplaced);
  // A stopped listing lacks rows: the counter says that the words are being
  // listed until an update has listed them all.
  if (_stopped)
    _say_listing();
  else
    _update_count(static_cast<int>(across.size()), static_cast<int>(down.size()), static_cast<int>(unplaced.size()));
}

// ---- sections, rows and counters -----------------------------------------

QPushButton* WordPanel::_make_pill(const QString& text) {
  auto* pill = new QPushButton(text);
  pill->setFont(ui_font(9));
  pill->setCursor(Qt::PointingHandCursor);
  pill->setFlat(true);
  pill->setFixedHeight(18);
  return pill;
}

void WordPanel::_update_count(int across, int down, int unplaced) {
  _listing = false;
  _shown_count = {across, down, unplaced};
  const int total = across + down + unplaced;
  if (total == 0) {
    _pill_total->setText(QStringLiteral("No words yet"));
    _pill_across->setVisible(false);
    _pill_down->setVisible(false);
    _pill_unplaced->setVisible(false);
    return;
  }
  _pill_total->setText(QString::number(total) + (total == 1 ? QStringLiteral(" word") : QStringLiteral(" words")));
  _pill_across->setText(QString::number(across) + QStringLiteral(" across"));
  _pill_across->setVisible(across > 0);
  _pill_down->setText(QString::number(down) + QStringLiteral(" down"));
  _pill_down->setVisible(down > 0);
  _pill_unplaced->setText(QString::number(unplaced) + QStringLiteral(" unplaced"));
  _pill_unplaced->setVisible(unplaced > 0);
}

void WordPanel::_scroll_to_section(const QString& title) {
  for (const QPointer<SectionHeader>& header : std::as_const(_headers)) {
    if (!header || header->title() != title) continue;
    const int target_y = header->mapTo(_list_widget, header->rect().topLeft()).y();
    QTimer::singleShot(0, this, [this, target_y] { _scroll->verticalScrollBar()->setValue(target_y); });
    return;
  }
}

void WordPanel::_clear_list() {
  // A focused row would take the focus with it: it waits in the word input.
  if (const std::optional<FocusPlace> place = _focus_place()) {
    _lost_focus = place;
    _input->setFocus(Qt::OtherFocusReason);
  }
  QList<QWidget*> going;
  for (const QPointer<WordEntry>& entry : std::as_const(_entries))
    if (entry) going.append(entry);
  for (const QPointer<SectionHeader>& header : std::as_const(_headers))
    if (header) going.append(header);
  if (going.size() > ListDisposal::SLICE) {
    _disposal->discard(_take_list(), going);
  } else {
    _set_list_widgets({}, {});
    // Deferred deletion: the rebuild may run inside a signal of one of the rows.
    for (QWidget* widget : std::as_const(going)) widget->deleteLater();
  }
  _entries.clear();
  _headers.clear();
}

QWidget* WordPanel::_take_list() {
  QWidget* old = _disposal->take_out(_scroll);
  _new_list();
  return old;
}

void WordPanel::_set_list_widgets(const std::vector<QWidget*>& wanted, const QList<QWidget*>& new_widgets) {
  // The list's widgets, in order, before its trailing stretch.
  const int listed = _list_layout->count() - 1;
  bool same = listed == static_cast<int>(wanted.size());
  for (int i = 0; same && i < listed; ++i) same = _list_layout->itemAt(i)->widget() == wanted[static_cast<size_t>(i)];
  if (same && new_widgets.isEmpty()) return;

  // The layout stays off while it is refilled and while new widgets are
  // shown: each widget shown would otherwise lay out the whole list again,
  // and taking one widget out searches the whole list for it. Its items are
  // taken out and put back in one pass.
  _list_layout->setEnabled(false);
  if (!same) {
    // A widget that stays keeps its item, which keeps its sizes until the
    // widget's change (updateGeometry): laying out thousands of rows asks
    // each of them for its sizes several times.
    QLayoutItem* stretch = nullptr;
    QHash<QWidget*, QLayoutItem*> items;
    items.reserve(_list_layout->count());
    while (_list_layout->count() > 0) {
      QLayoutItem* item = _list_layout->takeAt(_list_layout->count() - 1);
      if (item->widget())
        items.insert(item->widget(), item);
      else
        stretch = item;
    }
    for (QWidget* widget : wanted) {
      QLayoutItem* item = items.take(widget);
      _list_layout->addItem(item ? item : new QWidgetItemV2(widget));
    }
    qDeleteAll(items);
    _list_layout->addItem(stretch ? stretch : new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  }

  // The new widgets go on show with the layout off, and then the list is laid
  // out. In a long update they go on show in batches with the progress
  // handler between them, so that the window keeps answering, and the list
  // is laid out again only when the widgets on show have doubled since it
  // last was, and at the end: all its layouts together cost about twice the
  // last one. Until a layout places it, a new widget waits above the list's
  // top, where nothing of it is seen: meanwhile the list shows only what has
  // been laid out, each row where it belongs.
  const bool in_batches = _progress_total > 0;
  const qsizetype batch = in_batches ? SHOW_BATCH : std::max<qsizetype>(new_widgets.size(), 1);
  const qsizetype kept = static_cast<qsizetype>(wanted.size()) - new_widgets.size();
  qsizetype laid_out = -1;  // the widgets on show at the last layout, none yet
  qsizetype next = 0;
  const auto lay_out = [&] {
    _list_layout->setEnabled(true);
    _list_layout->activate();
    // The scroll area fits the list to its new height at once, so that the
    // rows stand where they belong when the update returns.
    QCoreApplication::sendPostedEvents(_scroll->viewport(), QEvent::LayoutRequest);
    laid_out = kept + next;
  };
  do {
    if (in_batches && _stopped) {
      // The listing was stopped: the widgets not yet on show stay out of
      // sight in their places (the next update shows them), and the list
      // is laid out with those on show.
      for (qsizetype i = next; i < new_widgets.size(); ++i) new_widgets[i]->hide();
      if (laid_out != kept + next)
        lay_out();
      else
        _list_layout->setEnabled(true);
      return;
    }
    const qsizetype start = next;
    const qsizetype end = std::min(next + batch, new_widgets.size());
    for (; next < end; ++next) {
      QWidget* widget = new_widgets[next];
      if (in_batches) widget->move(0, -widget->height());
      widget->show();
    }
    // Each widget shown asks to be painted on the next turn of the event
    // loop, and that painting looks at every widget listed after the one
    // asking. A row's parts are painted with their row, which asks too:
    // only the rows ask. A widget waiting above the list's top has nothing
    // to paint; the layout that places it asks for its new place.
    for (qsizetype i = start; i < end; ++i) {
      if (in_batches) QCoreApplication::removePostedEvents(new_widgets[i], QEvent::UpdateLater);
      for (QWidget* part : new_widgets[i]->findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(part, QEvent::UpdateLater);
    }
    if (next == new_widgets.size() || kept + next >= 2 * laid_out) lay_out();
    if (next < new_widgets.size()) {
      if (in_batches) _report_progress(end - start);
      _list_layout->setEnabled(false);
    }
  } while (next < new_widgets.size());
}

bool WordPanel::_report_progress(qsizetype steps) {
  _progress_done = std::min(_progress_done + steps, _progress_total - 1);
  // Two steps to a row: made, then shown.
  if (!_progress(static_cast<int>(_progress_done / 2), static_cast<int>(_progress_total / 2))) _stopped = true;
  return !_stopped;
}

void WordPanel::_rebuild_list(const std::vector<const PlacedWord*>& across, const std::vector<const PlacedWord*>& down,
                              const QStringList& unplaced_phrases) {
  // The rows' clues were saved as the update began (_update_from_grid).
  // The focused row, and where it stands in the list's viewport: the rows
  // around it may come and go, but it stays where the user sees it.
  std::optional<int> focus_y;
  WordEntry* focused_row = nullptr;
  if (const std::optional<FocusPlace> place = _focus_place()) {
    _lost_focus = place;
    focused_row = _entries.at(place->index);
    if (focused_row) focus_y = focused_row->mapTo(_scroll->viewport(), QPoint()).y();
  }

  // The rows and headers on show, by phrase and by title. A row is kept when
  // its phrase stays on the same side of placed and not placed: its badge
  // and its clue are brought up to date. The focused row is kept whichever
  // side its phrase goes to, and changes sides: a clue being typed keeps
  // its text, caret, selection and undo steps in its own field, which a row
  // made anew would not have. Everything else is made anew.
  QHash<QString, WordEntry*> old_rows;
  old_rows.reserve(_entries.size());
  for (const QPointer<WordEntry>& entry : std::as_const(_entries))
    if (entry) old_rows.insert(entry->word_key(), entry);
  QHash<QString, SectionHeader*> old_headers;
  for (const QPointer<SectionHeader>& header : std::as_const(_headers))
    if (header) old_headers.insert(header->title(), header);

  std::vector<QWidget*> wanted;
  QList<QPointer<WordEntry>> entries;
  QList<QPointer<SectionHeader>> headers;
  QList<WordEntry*> new_rows;
  QList<QWidget*> new_widgets;

  // Rows of a long list are made in batches too, with the progress handler
  // between them: counted first, made, then shown.
  qsizetype to_make = 0;
  qsizetype out_of_sight = 0;  // rows kept that a stopped update left unshown
  bool focused_row_stays = false;
  const auto kept = [&](const WordEntry* entry, bool placed) {
    return entry && (entry->is_placed() == placed || entry == focused_row);
  };
  const auto count_new = [&](const QString& key, bool placed) {
    const WordEntry* entry = old_rows.value(key);
    if (!kept(entry, placed)) {
      ++to_make;
      return;
    }
    if (entry == focused_row) focused_row_stays = true;
    if (entry->isHidden()) ++out_of_sight;
  };
  for (const PlacedWord* w : across) count_new(w->clue_key(), true);
  for (const PlacedWord* w : down) count_new(w->clue_key(), true);
  for (const QString& phrase : unplaced_phrases) count_new(phrase, false);
  // When most of a long list goes (an Undo of a long import), the rows that
  // stay move to a fresh list, and the old one goes whole with the rest;
  // not once the listing has been stopped, which moves no row.
  const qsizetype staying = static_cast<qsizetype>(across.size() + down.size()) + unplaced_phrases.size() - to_make;
  const qsizetype leaving = _entries.size() - staying;
  const bool to_fresh_list = !_stopped && leaving > ListDisposal::SLICE && leaving > staying;
  // The rows made, and those moved, go on show in batches in a long update.
  const qsizetype to_show = to_make + (to_fresh_list ? staying : out_of_sight);
  const bool in_batches = !_stopped && _progress && to_show > SHOW_BATCH;
  _progress_total = in_batches ? 2 * to_show : 0;
  QWidget* old_list = nullptr;
  qsizetype prepared = 0;  // rows made or moved
  const auto prepared_one = [&] {
    if (in_batches && !_stopped && ++prepared % SHOW_BATCH == 0) _report_progress(SHOW_BATCH);
  };
  // A widget that stays goes on show again in the fresh list (once), and
  // one that a stopped update left out of sight goes on show.
  const auto move_to_fresh_list = [&](QWidget* widget) {
    if (!old_list || widget->parentWidget() == _list_widget) {
      if (widget->isHidden() && !_stopped) new_widgets.append(widget);
      return;
    }
    widget->setParent(_list_widget);
    new_widgets.append(widget);
    prepared_one();
  };
  // Once the listing has been stopped, no row is made or moved any more:
  // only those in the list already are listed.
  const auto listed_when_stopped = [&](const WordEntry* entry, bool placed) {
    return kept(entry, placed) && entry->parentWidget() == _list_widget;
  };
  if (to_fresh_list) {
    // A row would hand the focus on as it moves: the focus waits in the word
    // input meanwhile, as in a clearing. A focused row that stays moves
    // first and has the focus back at once, with its caret and selection,
    // so that what is typed goes on into it; its field is not finished by
    // the move (nothing is stored).
    std::optional<FieldPlace> field_place;
    if (focused_row_stays && _lost_focus->in_clue) field_place = FieldPlace::of(*focused_row->clue_input());
    if (focused_row) {
      const QSignalBlocker quiet(focused_row);
      _input->setFocus(Qt::OtherFocusReason);
    }
    // Hiding thousands of rows and taking their list out each hold the
    // window a while: in a long update the window answers between the two.
    if (in_batches) {
      _scroll->widget()->hide();
      _report_progress(0);
    }
    old_list = _take_list();
    if (focused_row_stays) {
      move_to_fresh_list(focused_row);
      focused_row->show();
      if (field_place)
        field_place->restore(*focused_row->clue_input());
      else
        focused_row->setFocus(Qt::OtherFocusReason);
    }
  }
  _progress_done = 0;
  // Meanwhile the counter says what is under way; it counts the rows when
  // they are all there.
  if (in_batches) _announce_listing(to_make);

  const auto clue_of = [this](const QString& key) {
    const QString* clue = _clue_store.find(key);
    return clue ? *clue : QString();
  };
  const auto add_header = [&](const QString& title) {
    SectionHeader* header = old_headers.take(title);
    if (header) {
      move_to_fresh_list(header);
    } else {
      header = new SectionHeader(title, *_theme, _list_widget);
      new_widgets.append(header);
    }
    wanted.push_back(header);
    headers.append(header);
  };
  const auto add_row = [&](const QString& key, int number, const QString& dir_label, bool placed) {
    WordEntry* entry = old_rows.value(key);
    const QString clue = clue_of(key);
    if (kept(entry, placed)) {
      old_rows.remove(key);
      move_to_fresh_list(entry);
      entry->set_placed(placed);
      entry->set_badge(number, dir_label);
      entry->show_stored_clue(clue);
    } else {
      entry = new WordEntry(key, number, dir_label, placed, clue, _theme, _list_widget);
      // The map holds the clue of every listed phrase as its field reads it;
      // later only the fields that change are read again (_save_clues).
      _clue_store.insert_or_assign(key, entry->clue_text());
      connect(entry, &WordEntry::remove_clicked, this, &WordPanel::_on_remove);
      connect(entry, &WordEntry::clue_changed, this, &WordPanel::clues_changed);
      new_rows.append(entry);
      new_widgets.append(entry);
      prepared_one();
    }
    wanted.push_back(entry);
    entries.append(entry);
  };
  // A section's header goes above its first row listed.
  const auto add_section = [&](const QString& title, const std::vector<const PlacedWord*>& words, bool placed,
                               const QString& dir_label) {
    bool headed = false;
    for (const PlacedWord* w : words) {
      if (_stopped && !listed_when_stopped(old_rows.value(w->clue_key()), placed)) continue;
      if (!std::exchange(headed, true)) add_header(title);
      add_row(w->clue_key(), placed ? w->number : 0, dir_label, placed);
    }
  };

  add_section(QStringLiteral("ACROSS"), across, true, QStringLiteral("Across"));
  add_section(QStringLiteral("DOWN"), down, true, QStringLiteral("Down"));
  bool unplaced_headed = false;
  for (const QString& phrase : unplaced_phrases) {
    if (_stopped && !listed_when_stopped(old_rows.value(phrase), false)) continue;
    if (!std::exchange(unplaced_headed, true)) add_header(QStringLiteral("Not placed"));
    add_row(phrase, 0, QString(), false);
  }

  _entries = entries;
  _headers = headers;
  _set_list_widgets(wanted, new_widgets);
  // Deletion is deferred: the update may run inside a signal of one of the rows.
  QList<QWidget*> going;
  for (WordEntry* entry : std::as_const(old_rows)) going.append(entry);
  for (SectionHeader* header : std::as_const(old_headers)) going.append(header);
  if (old_list) {
    _disposal->discard(old_list, going);
  } else {
    for (QWidget* widget : std::as_const(going)) widget->deleteLater();
  }
  _install_nav_filters(new_rows);
  _restore_focus();
  if (const std::optional<FocusPlace> place = _focus_place(); place && focus_y)
    _keep_in_sight(_entries.at(place->index), *focus_y);
  // The renumbered rows' accessible names follow: at once in a short list,
  // in slices in a long one.
  _names_next = 0;
  if (_entries.size() <= NAMES_SLICE)
    _name_rows_slice();
  else
    _names_timer->start();
  // The last call says that the list is whole; what it answers changes
  // nothing then.
  if (in_batches && !_stopped) _progress(static_cast<int>(to_show), static_cast<int>(to_show));
  _progress_total = 0;
}

void WordPanel::_keep_in_sight(QWidget* row, int viewport_y) {
  QScrollBar* bar = _scroll->verticalScrollBar();
  bar->setValue(row->mapTo(_list_widget, QPoint()).y() - viewport_y);
  _scroll->ensureWidgetVisible(row, 0, 0);
}

void WordPanel::_name_rows_slice() {
  const qsizetype end = std::min(_names_next + NAMES_SLICE, _entries.size());
  for (; _names_next < end; ++_names_next)
    if (WordEntry* entry = _entries.at(_names_next)) entry->update_spoken_names();
  if (_names_next >= _entries.size()) _names_timer->stop();
}

std::optional<WordPanel::FocusPlace> WordPanel::_focus_place() const {
  // The window's focus widget, also while another window is active.
  const QWidget* focus = window()->focusWidget();
  if (!focus) return std::nullopt;
  const auto* row = qobject_cast<const WordEntry*>(focus);
  if (!row) row = qobject_cast<const WordEntry*>(focus->parentWidget());
  if (!row) return std::nullopt;
  const qsizetype index = _entries.indexOf(row);
  if (index < 0) return std::nullopt;
  return FocusPlace{row->word_key(), index, focus != row};
}

void WordPanel::_restore_focus() {
  if (!_lost_focus) return;
  const FocusPlace lost = *std::exchange(_lost_focus, std::nullopt);
  if (_focus_place()) return;  // the focused row stayed
  WordEntry* target = nullptr;
  for (const QPointer<WordEntry>& entry : std::as_const(_entries))
    if (entry && entry->word_key() == lost.key) target = entry;
  if (!target && !_entries.isEmpty()) target = _entries.at(std::min(lost.index, _entries.size() - 1));
  if (!target) {
    _input->setFocus(Qt::OtherFocusReason);
    return;
  }
  _scroll->ensureWidgetVisible(target, 0, 0);
  if (lost.in_clue)
    target->clue_input()->setFocus(Qt::OtherFocusReason);
  else
    target->setFocus(Qt::OtherFocusReason);
}

// ---- keyboard navigation --------------------------------------------------

void WordPanel::_install_nav_filters(const QList<WordEntry*>& new_rows) {
  // One filter for the word input and one for every clue field, made at the
  // first update and kept; each new row's field gets the clue filter.
  if (!_word_nav_filter || !_clue_nav_filter) {
    // They reach the rows, the word input and the scroll area through the
    // panel, whichever of them are still there.
    const QPointer<WordPanel> panel(this);
    NavFilter::Hooks hooks;
    hooks.clue_inputs = [panel] {
      QList<QLineEdit*> inputs;
      if (!panel) return inputs;
      for (const QPointer<WordEntry>& entry : panel->_entries) {
        if (!entry) continue;
        if (QLineEdit* field = entry->clue_input()) inputs.append(field);
      }
      return inputs;
    };
    hooks.word_input = [panel]() -> QLineEdit* { return panel ? panel->_input.data() : nullptr; };
    hooks.scroll_to = [panel](QWidget* row) {
      if (panel && panel->_scroll) panel->_scroll->ensureWidgetVisible(row, 0, 0);
    };
    if (!_word_nav_filter) {
      _word_nav_filter = new NavFilter(true, hooks, this);
      _input->installEventFilter(_word_nav_filter);
    }
    if (!_clue_nav_filter) _clue_nav_filter = new NavFilter(false, hooks, this);
  }
  for (WordEntry* entry : new_rows)
    if (entry->clue_input()) entry->clue_input()->installEventFilter(_clue_nav_filter);
}

// ---- theme -----------------------------------------------------------------

void WordPanel::_on_theme_changed(const Theme& theme) { _apply_theme(theme); }

void WordPanel::_apply_theme(const Theme& theme) {
  _theme = &theme;
  // No style sheet lies above the list (see RowLook): the panel's colour is
  // its palette's, and the list's scroll bar carries its own rules.
  QPalette panel_palette;
  panel_palette.setColor(QPalette::Window, QColor(theme.panel_bg));
  setPalette(panel_palette);

  const QString pill_style = QStringLiteral(
                                 "QPushButton { color: %1; background: transparent; border: none;"
                                 " padding: 0 4px; text-align: left; }"
                                 " QPushButton:hover { color: %2; text-decoration: underline; }")
                                 .arg(theme.text_secondary, theme.accent);
  for (QPushButton* pill : {_pill_total, _pill_across, _pill_down, _pill_unplaced}) pill->setStyleSheet(pill_style);
  _pill_total->setCursor(Qt::ArrowCursor);

  _input->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 2px solid %3;"
                                       " border-radius: 19px; padding: 0 14px; }"
                                       " QLineEdit:focus { border-color: %4; }")
                            .arg(theme.grid_bg, theme.text_primary, theme.cell_border, theme.accent));
  _add_btn->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                         " border-radius: 19px; }"
                                         " QPushButton:hover { background-color: %3; }")
                              .arg(theme.accent, theme.accent_text, theme.accent_hover));
  _scroll->verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 4px 2px 4px 0;"
                     " border-radius: 3px; }"
                     " QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                     " QScrollBar::handle:vertical:hover { background: %2; }"
                     " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                     " { height: 0; background: transparent; }"
                     " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
          .arg(theme.text_secondary, theme.text_primary));
  _colour_list(theme);

  for (const QPointer<WordEntry>& entry : std::as_const(_entries))
    if (entry) entry->update_theme(theme);
  for (const QPointer<SectionHeader>& header : std::as_const(_headers))
    if (header) header->update_theme(theme);
}

void WordPanel::focus_input() { _input->setFocus(Qt::OtherFocusReason); }
