#include "export_dialog/export_dialog.h"

#include "export/export_error.h"
#include "export/export_text.h"
#include "export/render_state.h"
#include "export_dialog/export_flow.h"
#include "export_dialog/export_options_panel.h"
#include "export_dialog/export_preview_panel.h"
#include "ui/dialog_provider.h"
#include "ui/long_task.h"
#include "ui/theme.h"
#include "widgets/arrow_combo_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

ExportDialog::ExportDialog(GridStatePtr grid, const ClueMap& clues, CrosswordView* view, QWidget* parent,
                           const QString& title, SessionManager* session, PagePainters painters)
    : QDialog(parent),
      _grid(std::move(grid)),
      _clues(clues),
      _scene(view ? SceneSnapshot::take(*view) : nullptr),
      _title(title),
      _theme(ThemeManager::instance()->current()),
      _session(session),
      _painters(painters) {
  // Before any worker lays text out: the stand-ins of the export typefaces
  // go into a table every thread reads.
  install_export_font_substitutes();
  setWindowTitle(QStringLiteral("Export Crossword"));
  // The style sheet reaches the dialog's own widgets through this name and
  // those of its two panels (see _apply_theme).
  setObjectName(QStringLiteral("exportDialog"));
  _debounce_timer = new QTimer(this);
  _debounce_timer->setObjectName(QStringLiteral("previewDebounce"));
  _debounce_timer->setSingleShot(true);
  _debounce_timer->setInterval(150);
  connect(_debounce_timer, &QTimer::timeout, this, [this] { _refresh_preview(); });
  _job = new BackgroundJob(this);
  _export_job = new BackgroundJob(this);

  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  _options = new ExportOptionsPanel(_session, _theme);
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("exportDivider"));
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);
  _preview = new ExportPreviewPanel;
  root->addWidget(_options);
  root->addWidget(divider);
  root->addWidget(_preview, 1);
  connect(_preview, &ExportPreviewPanel::display_updated, this, [this] {
    _update_status();
    if (!_ready_owed || _job->running()) return;
    _ready_owed = false;
    emit preview_ready();
  });

  connect(_options, &ExportOptionsPanel::slider_moved, _debounce_timer, [this] { _debounce_timer->start(); });
  connect(_options, &ExportOptionsPanel::option_changed, this, [this] { _refresh_preview(); });
  connect(_options, &ExportOptionsPanel::orientation_changed, this, &ExportDialog::_on_orientation_changed);
  connect(_options, &ExportOptionsPanel::export_clicked, this, &ExportDialog::_on_export_clicked);
  connect(_options, &ExportOptionsPanel::cancel_clicked, this, &QDialog::reject);

  _apply_theme();
  // Sized at once for the pages it will show (their size is known before
  // they are drawn), so that nothing moves under the pointer when they come.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const Orientation orientation = _options->orientation();
  const QSize page_image(static_cast<int>(page_width(orientation) * RENDER_SCALE),
                         static_cast<int>(page_height(orientation) * RENDER_SCALE));
  resize(initial_size(screen ? screen->availableGeometry() : QRect(), _options->width(), page_image));
  _preview->show_pending();
  // The fit and the pages are asked for now, and start once the dialog is
  // on screen (its first frame drawn), or at once when it is not shown:
  // painting the first frame beside the threads of a fit would hold it back.
  _fit_owed = Fit::OPENING;
  _refresh_wanted = true;
  _opening_owed = true;
  _show_fit_owed();
  _update_status();
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) _start_opening();
  });
}

void ExportDialog::_start_opening() {
  if (!std::exchange(_opening_owed, false)) return;
  _next_job();
}

void ExportDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Should no frame come (the window hidden behind others), not long after.
  if (_opening_owed) QTimer::singleShot(500, this, [this] { _start_opening(); });
}

void ExportDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Once this frame is drawn whole.
  if (_opening_owed) QTimer::singleShot(0, this, [this] { _start_opening(); });
}

ExportDialog::~ExportDialog() {
  // The jobs that run are asked to stop and let go: they own what they
  // use, end on their own threads at their next chance (a file being
  // written is left whole or not written) and report to nobody.
  delete _export_job;
  delete _job;
}

void ExportDialog::set_dialog_provider(DialogProvider* dialogs) { _dialog_provider = dialogs; }

void ExportDialog::set_page_painters(PagePainters painters) { _painters = painters; }

DialogProvider& ExportDialog::_dialogs() const {
  return _dialog_provider ? *_dialog_provider : default_dialog_provider();
}

ExportOptions ExportDialog::options() const { return _options->options(); }

bool ExportDialog::busy() const {
  return _opening_owed || _job->running() || _export_job->running() || _preview->scaling();
}

ExportSource ExportDialog::_source() const {
  ExportSource source;
  source.grid = _grid;
  source.clues = _clues;
  source.title = _title;
  source.scene = _scene;
  source.theme = _theme;
  return source;
}

void ExportDialog::reject() {
  // Escape and the close button come here too. The writing stops at its
  // next page or band; the dialog does not wait for it.
  if (_writing) {
    _export_abandoned = true;
    _export_job->request_stop();
  }
  QDialog::reject();
}

// --- preview -----------------------------------------------------------------

QSize ExportDialog::initial_size(const QRect& available, int panel_w, const QSize& image) {
  const bool known = !available.isNull();
  const int avail_h = known ? available.height() : 900;
  const int avail_w = known ? available.width() : 1400;
  const int target_h = std::min(static_cast<int>(avail_h * 0.9), avail_h - 60);
  const double aspect = image.height() != 0 ? static_cast<double>(image.width()) / image.height() : 0.71;
  const int preview_w = static_cast<int>((target_h - 80) * aspect) + 60;
  const int target_w = std::min(panel_w + preview_w + 20, avail_w - 40);
  return {std::max(target_w, 700), std::max(target_h, 550)};
}

void ExportDialog::_refresh_preview(Fit fit) {
  if (fit == Fit::OPENING || (fit == Fit::LANDSCAPE && _fit_owed == Fit::NONE)) _fit_owed = fit;
  _show_fit_owed();
  _refresh_wanted = true;
  _opening_owed = false;
  if (_writing) return;  // after the export, if the dialog stays
  if (_job->running()) {
    // The pages being drawn are out of date: they stop at the next one,
    // and the whole refresh follows. A fit runs to its end: what it finds
    // is still wanted, and its refresh follows.
    if (!_fitting) _job->request_stop();
    return;
  }
  _start_refresh();
}

void ExportDialog::_start_refresh() {
  const ExportSource source = _source();
  const ExportOptions base = options();
  const Orientation orientation = _options->orientation();
  const Fit fit = _fit_owed;
  if (fit != Fit::NONE) {
    // The fit first, alone: the pages are drawn from the values it leaves
    // in the controls. Its refresh stays wanted.
    const bool landscape = orientation == Orientation::LANDSCAPE;
    if (fit == Fit::LANDSCAPE && !landscape) {
      _fit_owed = Fit::NONE;  // switched back before it ran: portrait keeps its sizes
      _show_fit_owed();
      _next_job();
      return;
    }
    auto portrait = std::make_shared<export_fit::TextFit>();
    auto clue_pt = std::make_shared<std::optional<int>>();
    _fitting = true;
    _fit_percent = 0;
    _update_status();
    const BackgroundJob::Post post = _job->poster();
    // Nothing stops a fit but the dialog going, and then `done` does not run.
    _job->start(
        [this, post, source, base, landscape, portrait, clue_pt](const std::stop_token& stop) {
          // How far the fit has got, in whole percent, told as it changes.
          // (`this` is only used on the dialog's thread, where the job and
          // so the dialog are still there.)
          int told = -1;
          const export_fit::Progress progress = [this, post, &told](double done) {
            const int percent = static_cast<int>(done * 100);
            if (percent == told) return;
            told = percent;
            post([this, percent] {
              _fit_percent = percent;
              _update_status();
            });
          };
          try {
            if (landscape)
              *clue_pt = fit_landscape_clues(source, base, stop, progress);
            else
              *portrait = fit_portrait_pages(source, base, stop, progress);
          } catch (const ExportStopped&) {
            // The dialog has gone.
          }
        },
        [this, fit, landscape, portrait, clue_pt] {
          _fitting = false;
          if (_fit_owed == fit) {
            _fit_owed = Fit::NONE;
            const bool now_landscape = _options->orientation() == Orientation::LANDSCAPE;
            // A fit made for the other orientation than the box shows now:
            // the portrait fit holds, and the landscape clue column is
            // fitted next; a landscape fit is dropped, and portrait keeps
            // its sizes.
            if (landscape == now_landscape || !landscape) _apply_fit(landscape ? nullptr : portrait.get(), *clue_pt);
            if (now_landscape && !landscape) _fit_owed = Fit::LANDSCAPE;
          }
          _show_fit_owed();
          _next_job();
          _update_status();
        });
    return;
  }
  _refresh_wanted = false;
  _pages_drawn = 0;
  _pages_total = 0;
  _update_status();
  const bool guides = _options->show_guides();
  const PagePainters painters = _painters;
  const BackgroundJob::Post post = _job->poster();
  // What the pages' job made, read once it has ended.
  struct Outcome {
    PreviewPages pages;
    QStringList notes;
    bool drawn = false;
    bool stopped = false;
  };
  auto outcome = std::make_shared<Outcome>();
  _job->start(
      [this, post, source, base, orientation, guides, painters, outcome](const std::stop_token& stop) {
        // The pages on show are handed over first, unless they are out of
        // date by the time they arrive. (`this` is only used there, on the
        // dialog's thread, where the job and so the dialog are still there.)
        const FirstPages first_ready = [this, post, stop](const PreviewPages& first, const QStringList& notes) {
          post([this, first, notes, stop] {
            if (!stop.stop_requested()) _show_pages(first, notes);
          });
        };
        const PagesDrawn pages_drawn = [this, post, stop](int drawn, int total) {
          post([this, drawn, total, stop] {
            if (stop.stop_requested()) return;
            _pages_drawn = drawn;
            _pages_total = total;
            _update_status();
          });
        };
        try {
          outcome->drawn = render_preview_pages(source, base, orientation, guides, painters, outcome->pages,
                                                outcome->notes, stop, first_ready, pages_drawn);
        } catch (const ExportStopped&) {
          outcome->stopped = true;
        }
      },
      [this, outcome] {
        if (!outcome->stopped) _preview_failed = !outcome->drawn;
        if (outcome->drawn)
          _show_pages(std::move(outcome->pages), outcome->notes);
        else if (!outcome->stopped)
          _preview->show_failure();
        _next_job();
        _update_status();
        if (_job->running()) return;
        // Ready once the pages are on show, scaled.
        _ready_owed = _preview->scaling();
        if (!_ready_owed) emit preview_ready();
      });
}

void ExportDialog::_apply_fit(const export_fit::TextFit* portrait, std::optional<int> landscape_clue_pt) {
  // Silently, so no redraw is asked for: the refresh that called for the
  // fit draws next.
  if (portrait) {
    _options->set_silently(&ExportOptions::clue_font_pt, portrait->clue_pt);
    _options->set_silently(&ExportOptions::clue_line_spacing, portrait->clue_spacing_x100);
    _options->set_silently(&ExportOptions::grid_pct, portrait->grid_pct);
    _options->set_silently(&ExportOptions::answer_font_pt, portrait->answer_pt);
    _options->set_silently(&ExportOptions::answer_line_spacing, portrait->answer_spacing_x100);
  }
  if (landscape_clue_pt) _options->set_silently(&ExportOptions::clue_font_pt, *landscape_clue_pt);
}

void ExportDialog::_show_pages(PreviewPages pages, const QStringList& notes) {
  _preview->set_pages(std::move(pages), notes);
  _preview->update_display();
}

void ExportDialog::_next_job() {
  if (_job->running()) return;
  // A fit comes first: an export asked for meanwhile waits for it.
  if (_fit_owed != Fit::NONE && (!_writing || _export_waiting)) {
    _start_refresh();
    return;
  }
  if (_export_waiting) {
    _export_waiting = false;
    _start_export();
    return;
  }
  if (_writing) return;
  if (_refresh_wanted) _start_refresh();
}

void ExportDialog::_show_fit_owed() { _options->set_fitting(_fit_owed != Fit::NONE, _fit_owed == Fit::OPENING); }

void ExportDialog::_update_status() {
  if (_writing && !_export_waiting) {
    _options->set_status(QStringLiteral("Writing the files\u2026"));
    return;
  }
  if (_fitting || _fit_owed != Fit::NONE) {
    QString text = QStringLiteral("Fitting the text to the page\u2026 %1%").arg(_fit_percent);
    if (_export_waiting) text += QStringLiteral(" The export starts as soon as it is done.");
    _options->set_status(text, _fit_percent, 100);
    return;
  }
  if (_job->running() || _preview->scaling()) {
    if (_pages_total == 0)
      _options->set_status(QStringLiteral("Laying out the pages\u2026"));
    else
      _options->set_status(QStringLiteral("Drawing the pages: %1 of %2").arg(_pages_drawn).arg(_pages_total),
                           _pages_drawn, _pages_total);
    return;
  }
  const PreviewPages& pages = _preview->pages();
  // The preview shows the last pages drawn, if any.
  if (pages.empty() || _preview_failed) {
    _options->set_status(QStringLiteral("Preview not available"));
    return;
  }
  const size_t count = pages.puzzle.size() + pages.answers.size();
  _options->set_status(QStringLiteral("Preview ready: %1 pages").arg(count));
}

void ExportDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  QTimer::singleShot(0, this, [this] { _preview->update_display(); });
}

void ExportDialog::_on_orientation_changed(Orientation orientation) {
  _refresh_preview(orientation == Orientation::LANDSCAPE ? Fit::LANDSCAPE : Fit::NONE);
}

// --- export ------------------------------------------------------------------

void ExportDialog::_on_export_clicked() {
  // "Export…" takes no press while the files are written; a press that
  // comes by another way is refused here too.
  if (_writing) return;
  ExportRequest request;
  request.formats = _options->formats();
  request.orientation = _options->orientation();
  request.open_folder = _options->open_folder();
  std::optional<ExportPlan> plan = plan_export(request, _source(), _session, this, _dialogs());
  if (!plan) return;
  _export_plan = std::move(plan);
  _set_writing(true);
  // The files are written with the sizes the fit under way finds: once it
  // has ended (the file chooser may have taken that long).
  if (_fit_owed != Fit::NONE) {
    _export_waiting = true;
    _update_status();
    _next_job();
    return;
  }
  // Pages still being drawn are not waited for: they stop at the next one,
  // while the files are written on a thread of their own, and are drawn
  // whole after the export if the dialog stays.
  if (_job->running()) {
    _refresh_wanted = true;
    _job->request_stop();
  }
  _start_export();
}

void ExportDialog::_set_writing(bool writing) {
  _writing = writing;
  // Nothing the files are made from changes meanwhile, and no second export
  // starts: the option column and "Export…" take nothing; Cancel does.
  _options->set_writing(writing);
  _options->set_export_enabled(!writing);
  _update_status();
}

void ExportDialog::_start_export() {
  const ExportPlan plan = *_export_plan;
  const ExportSource source = _source();
  const ExportOptions chosen = options();
  auto errors = std::make_shared<QStringList>();
  auto stopped = std::make_shared<bool>(false);
  _export_job->start(
      [plan, source, chosen, errors, stopped](const std::stop_token& stop) {
        try {
          *errors = write_export(plan, source, chosen, stop);
        } catch (const ExportStopped&) {
          *stopped = true;
        }
      },
      [this, errors, stopped] { _on_export_written(*errors, *stopped); });
}

void ExportDialog::_on_export_written(const QStringList& errors, bool stopped) {
  const ExportPlan plan = *std::exchange(_export_plan, std::nullopt);
  _set_writing(false);
  // Left by the user: what was written stays, and nothing is told.
  if (stopped || std::exchange(_export_abandoned, false)) return;
  const bool written = report_export(plan, errors, _session, this, _dialogs());
  emit export_finished(written);
  if (written) {
    accept();
    return;
  }
  _next_job();
}

// --- styling -----------------------------------------------------------------

void ExportDialog::_apply_theme() {
  const Theme& t = _theme;
  // Placeholders: %1 window_bg, %2 text_primary, %3 cell_border, %4 chip_bg,
  // %5 panel_bg, %6 accent, %7 accent_text, %8 grid_bg, %9 text_secondary.
  // Every rule but the dialog's own background is scoped to the two panels.
  // A file dialog or message box opened over this dialog is its child as
  // well, but lies under neither panel, so it keeps the application's look.
  const QString drop_down_width = QString::number(ArrowComboBox::DROP_DOWN_WIDTH);
  // A disabled row's text: its usual colour, faded into the panel.
  const QColor text = ThemeManager::color(t.text_primary);
  const QString disabled_text =
      QStringLiteral("rgba(%1, %2, %3, 0.4)").arg(text.red()).arg(text.green()).arg(text.blue());
  const std::pair<const char*, QString> panel_rules[] = {
      {"QWidget", QStringLiteral("background-color: %1;")},
      {"QLabel", QStringLiteral("color: %2; background: transparent;")},
      {"QLabel:disabled", QStringLiteral("color: ") + disabled_text + QStringLiteral(";")},
      {"QComboBox",
       QStringLiteral("background-color: %4; color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px 8px;")},
      {"QComboBox::drop-down", QStringLiteral("border: none; width: ") + drop_down_width + QStringLiteral("px;")},
      {"QComboBox QAbstractItemView",
       QStringLiteral("background-color: %5; color: %2; border: 1px solid %3; selection-background-color: %6; "
                      "selection-color: %7;")},
      {"QPushButton", QStringLiteral("background-color: %4; color: %2; border: 1px solid %3; border-radius: 8px; "
                                     "padding: 7px 18px;")},
      {"QPushButton:hover", QStringLiteral("background-color: %6; color: %7; border-color: %6;")},
      // A button that takes no press (while the files are written) says so.
      {"QPushButton:disabled", QStringLiteral("color: ") + disabled_text + QStringLiteral(";")},
      // The chosen title alignment stands out from the other two.
      {"QPushButton:checked", QStringLiteral("background-color: %6; color: %7; border-color: %6;")},
      {"QCheckBox", QStringLiteral("color: %2; background: transparent; spacing: 8px;")},
      {"QCheckBox:disabled", QStringLiteral("color: ") + disabled_text + QStringLiteral(";")},
      {"QCheckBox::indicator",
       QStringLiteral("width: 16px; height: 16px; border: 1.5px solid %3; border-radius: 4px; background: %8;")},
      {"QCheckBox::indicator:checked", QStringLiteral("background-color: %6; border-color: %6;")},
      {"QTabWidget::pane", QStringLiteral("border: 1px solid %3; border-radius: 6px; background: %5;")},
      {"QTabBar::tab", QStringLiteral("background: %4; color: %9; border: 1px solid %3; border-bottom: none; "
                                      "border-radius: 6px 6px 0 0; padding: 6px 18px; margin-right: 2px;")},
      {"QTabBar::tab:selected", QStringLiteral("background: %5; color: %2; font-weight: bold;")},
      {"QScrollArea", QStringLiteral("border: none; background: %5;")},
      {"QScrollArea#previewScroll", QStringLiteral("background: #EBEBEB;")},
      {"QScrollArea#previewScroll > QWidget > QWidget", QStringLiteral("background: #EBEBEB;")},
      {"QLabel#previewNotice", QStringLiteral("color: %7; background-color: %6; border-radius: 6px; "
                                              "padding: 5px 10px;")},
      // What the dialog is doing, and a thin bar of how far it has got.
      {"QLabel#exportStatus", QStringLiteral("color: %9;")},
      {"QProgressBar", QStringLiteral("border: none; border-radius: 2px; background-color: %4;")},
      {"QProgressBar::chunk", QStringLiteral("border-radius: 2px; background-color: %6;")},
      {"QScrollBar:vertical", QStringLiteral("background: transparent; width: 7px; margin: 4px 2px 4px 0; "
                                             "border: none;")},
      {"QScrollBar::handle:vertical",
       QStringLiteral("background: rgba(120, 120, 120, 0.35); border-radius: 3px; min-height: 24px;")},
      {"QScrollBar::handle:vertical:hover", QStringLiteral("background: rgba(80, 80, 80, 0.55);")},
      {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
       QStringLiteral("height: 0; width: 0; border: none; background: none;")},
      {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", QStringLiteral("background: none;")},
      {"QScrollBar:horizontal", QStringLiteral("background: transparent; height: 7px; margin: 0 4px 2px 4px; "
                                               "border: none;")},
      {"QScrollBar::handle:horizontal",
       QStringLiteral("background: rgba(120, 120, 120, 0.35); border-radius: 3px; min-width: 24px;")},
      {"QScrollBar::handle:horizontal:hover", QStringLiteral("background: rgba(80, 80, 80, 0.55);")},
      {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal",
       QStringLiteral("height: 0; width: 0; border: none; background: none;")},
      {"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal", QStringLiteral("background: none;")},
  };
  QString sheet = QStringLiteral(
      "#exportDialog { background-color: %1; }\n"
      "QFrame#exportDivider { background-color: %3; }\n");
  for (const auto& [selectors, body] : panel_rules) {
    QStringList scoped;
    for (const QString& selector : QString::fromLatin1(selectors).split(QLatin1Char(',')))
      for (const char* panel : {"#exportOptions", "#exportPreview"})
        scoped << QLatin1String(panel) + QLatin1Char(' ') + selector.trimmed();
    sheet += scoped.join(QStringLiteral(", ")) + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
  }
  setStyleSheet(sheet.arg(t.window_bg, t.text_primary, t.cell_border, t.chip_bg, t.panel_bg, t.accent, t.accent_text,
                          t.grid_bg, t.text_secondary));
}
