#include "export_dialog/export_dialog.h"

#include "export/export_documents.h"
#include "export/export_fit.h"
#include "export/height_floor.h"
#include "export/render_state.h"
#include "export_dialog/export_flow.h"
#include "export_dialog/export_options_panel.h"
#include "export_dialog/export_preview_panel.h"
#include "ui/arrow_combo_box.h"
#include "ui/dialog_provider.h"
#include "ui/long_task.h"
#include "ui/theme.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

ExportDialog::ExportDialog(GridStatePtr grid, const ClueMap& clues, CrosswordView* view, QWidget* parent,
                           const QString& title, SessionManager* session, PagePainters painters)
    : QDialog(parent),
      _grid(std::move(grid)),
      _clues(clues),
      _view(view),
      _title(title),
      _theme(ThemeManager::instance()->current()),
      _session(session),
      _painters(painters) {
  setWindowTitle(QStringLiteral("Export Crossword"));
  // The style sheet reaches the dialog's own widgets through this name and
  // those of its two panels (see _apply_theme).
  setObjectName(QStringLiteral("exportDialog"));
  _debounce_timer = new QTimer(this);
  _debounce_timer->setObjectName(QStringLiteral("previewDebounce"));
  _debounce_timer->setSingleShot(true);
  _debounce_timer->setInterval(150);
  connect(_debounce_timer, &QTimer::timeout, this, &ExportDialog::_refresh_preview);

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

  connect(_options, &ExportOptionsPanel::slider_moved, _debounce_timer, [this] { _debounce_timer->start(); });
  connect(_options, &ExportOptionsPanel::option_changed, this, &ExportDialog::_refresh_preview);
  connect(_options, &ExportOptionsPanel::orientation_changed, this, &ExportDialog::_on_orientation_changed);
  connect(_options, &ExportOptionsPanel::export_clicked, this, &ExportDialog::_on_export_clicked);
  connect(_options, &ExportOptionsPanel::cancel_clicked, this, &QDialog::reject);

  _apply_theme();
  _while_busy([this](PacedWork& work) {
    _auto_fit_layout(work);
    _draw_preview(work);
  });
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::set_dialog_provider(DialogProvider* dialogs) { _dialog_provider = dialogs; }

void ExportDialog::set_page_painters(PagePainters painters) { _painters = painters; }

DialogProvider& ExportDialog::_dialogs() const {
  return _dialog_provider ? *_dialog_provider : default_dialog_provider();
}

ExportOptions ExportDialog::options() const { return _options->options(); }

ExportSource ExportDialog::_source() const {
  ExportSource source;
  source.grid = _grid;
  source.clues = _clues;
  source.title = _title;
  source.view = _view;
  source.theme = _theme;
  return source;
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

void ExportDialog::_while_busy(const std::function<void(PacedWork&)>& work) {
  if (_busy) {
    _refresh_pending = true;
    return;
  }
  {
    const QScopedValueRollback<bool> busy(_busy, true);
    // Before the dialog is shown, the window it is opened over.
    QWidget* window = isVisible() || !parentWidget() ? this : parentWidget();
    PacedWork paced(window, QStringLiteral("Preparing the preview\u2026"));
    work(paced);
  }
  if (std::exchange(_refresh_pending, false)) _refresh_preview();
}

void ExportDialog::_refresh_preview() {
  _while_busy([this](PacedWork& work) { _draw_preview(work); });
}

void ExportDialog::_draw_preview(PacedWork& work) {
  PreviewPages pages;
  QStringList notes;
  if (!render_preview_pages(_source(), options(), _options->orientation(), _options->show_guides(), _painters, pages,
                            notes, pace_of(work))) {
    _preview->show_failure();
    return;
  }
  _preview->set_pages(std::move(pages), notes);
  if (!_initial_sized) {
    _initial_sized = true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(initial_size(screen ? screen->availableGeometry() : QRect(), _options->width(),
                        _preview->pages().puzzle.front().size()));
  }
  _preview->update_display();
}

void ExportDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  QTimer::singleShot(0, this, [this] { _preview->update_display(); });
}

// --- automatic fit -----------------------------------------------------------

void ExportDialog::_on_orientation_changed(Orientation orientation) {
  _while_busy([this, orientation](PacedWork& work) {
    if (orientation == Orientation::LANDSCAPE) _fit_landscape_clues(work);
    _draw_preview(work);
  });
}

void ExportDialog::_fit_landscape_clues(PacedWork& work) {
  const ExportSource source = _source();
  const ExportOptions base = options();
  int pt = 0;
  // Lays the lists out at several sizes: away from the window's thread.
  work.run([&] {
    pt = export_fit::fit_landscape_clue_pt(
        [&](int trial_pt) { return landscape_clue_lists_height(source, base, trial_pt); },
        landscape_clue_room(source, base),
        [&](int trial_pt) { return landscape_clue_lists_floor(source, base, trial_pt); });
  });
  _options->set_silently(&ExportOptions::clue_font_pt, pt);
}

void ExportDialog::_auto_fit_layout(PacedWork& work) {
  if (_options->orientation() == Orientation::LANDSCAPE) {
    _fit_landscape_clues(work);
    return;
  }
  const ExportSource source = _source();
  const ExportOptions base = options();
  const int content_w = A4_SHORT_PX - 2 * base.margin_h;
  const int content_h = A4_LONG_PX - 2 * base.margin_v;
  const bool has_title = !_title.isEmpty();
  // Lays the lists out at several sizes: away from the window's thread.
  export_fit::TextFit fit;
  work.run([&] {
    const double title_h = has_title ? build_title_document(source, base, content_w)->size().height() : 0.0;
    const export_fit::PortraitLists lists = export_fit::portrait_lists(source, base, content_w);
    fit = export_fit::fit_text_sizes(content_h, base.margin_v, has_title, title_h, lists.clue_height,
                                     lists.answer_height, lists.clue_floor, lists.answer_floor);
  });

  // Silently, so no redraw is scheduled.
  _options->set_silently(&ExportOptions::clue_font_pt, fit.clue_pt);
  _options->set_silently(&ExportOptions::clue_line_spacing, fit.clue_spacing_x100);
  _options->set_silently(&ExportOptions::grid_pct, fit.grid_pct);
  _options->set_silently(&ExportOptions::answer_font_pt, fit.answer_pt);
  _options->set_silently(&ExportOptions::answer_line_spacing, fit.answer_spacing_x100);
}

// --- export ------------------------------------------------------------------

void ExportDialog::_on_export_clicked() {
  ExportRequest request;
  request.formats = _options->formats();
  request.orientation = _options->orientation();
  request.open_folder = _options->open_folder();
  request.prepared = _preview->pages().state;
  // No redraw comes in between; the one asked for meanwhile follows.
  bool done = false;
  {
    const QScopedValueRollback<bool> busy(_busy, true);
    done = run_export_command(request, _source(), options(), _session, this, _dialogs());
  }
  if (done) {
    _refresh_pending = false;
    accept();
  } else if (std::exchange(_refresh_pending, false)) {
    _refresh_preview();
  }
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
      // The chosen title alignment stands out from the other two.
      {"QPushButton:checked", QStringLiteral("background-color: %6; color: %7; border-color: %6;")},
      {"QCheckBox", QStringLiteral("color: %2; background: transparent; spacing: 8px;")},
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
      {"QLabel#previewPage", QStringLiteral("background: transparent; border: none; padding: 12px;")},
      {"QLabel#previewNotice", QStringLiteral("color: %7; background-color: %6; border-radius: 6px; "
                                              "padding: 5px 10px;")},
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
