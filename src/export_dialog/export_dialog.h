#pragma once
// The modal "Export Crossword" dialog: the export options on the left
// (export_options_panel), a live, zoomable preview of the puzzle page and the
// answer page on the right (export_preview_panel). A new dialog is made for
// every export; it fits the clue and answer sizes and the grid share to the
// page once when it opens in portrait, fits the clue size to the landscape
// clue column when it opens in landscape or is switched to it, redraws the
// preview as the options change, and hands its values to the export when
// "Export…" is pressed.
//
// The fit, the preview's pages and the export are made on worker threads
// (long_task.h), one refresh at a time, from a copy of the grid view's scene
// taken when the dialog opens; the dialog answers meanwhile, and says under
// its options what it is doing and how far it has got. The fit and the pages
// of the opening start once the dialog's first frame is drawn. A change of the
// options during a job asks for one whole refresh after it (the fit it
// calls for, then the pages). While a fit runs, the sliders it sets take
// nothing, and "Export…" pressed then chooses where to write at once and
// writes once the fit is done. While the files are written, the option
// column and "Export…" take nothing. The dialog goes at once, whatever
// runs (Cancel, Escape and the close button too while the files are
// written): its jobs stop on their own, without it, and a file being
// written is left as it was.

#include "clue_text/clue_map.h"
#include "crossword/grid.h"
#include "export/export_fit.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "export_dialog/export_flow.h"
#include "export_dialog/preview_pages.h"
#include "grid/scene_snapshot.h"

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class BackgroundJob;
class CrosswordView;
class DialogProvider;
class ExportOptionsPanel;
class ExportPreviewPanel;
class QPaintEvent;
class QResizeEvent;
class QShowEvent;
class QTimer;
class QWidget;
class SessionManager;
struct Theme;

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  // `grid` and `session` belong to the opener and outlive the dialog; the
  // scene of `view` is copied as it stands now (the view is not kept);
  // `title` is the trimmed crossword title, empty for none. `painters` draw
  // the preview's pages: the export's own, unless a test puts in painters
  // that count the pages drawn or fail part way (set_page_painters likewise).
  ExportDialog(GridStatePtr grid, const ClueMap& clues, CrosswordView* view, QWidget* parent = nullptr,
               const QString& title = QString(), SessionManager* session = nullptr,
               PagePainters painters = export_page_painters());
  ~ExportDialog() override;

  // Where the export's file choosers and messages go; Qt's own by default.
  void set_dialog_provider(DialogProvider* dialogs);
  // The painters of the preview's next pages; nothing is redrawn now.
  void set_page_painters(PagePainters painters);

  // The dialog's first size for a screen's available area (null: none), the
  // option panel's width and the size of the first puzzle image.
  static QSize initial_size(const QRect& available, int panel_w, const QSize& image);

  // The option values as the controls show them now.
  ExportOptions options() const;
  // Whether a fit, the preview's pages or the files are being made or are
  // to be made, or the pages scaled for the preview.
  bool busy() const;
  // The crossword the pages are made of (for tests).
  const GridStatePtr& grid() const { return _grid; }

  // Also while the files are written: the writing stops, nothing is
  // reported, and the files not yet whole are not written.
  void reject() override;

 signals:
  // The preview shows the pages of the options of now (fitted when a fit
  // was called for).
  void preview_ready();
  // An export has ended, whether or not every file was written; the dialog
  // is closed by then when every one was.
  void export_finished(bool written);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What a refresh fits before it draws.
  enum class Fit { NONE, OPENING, LANDSCAPE };
  void _on_orientation_changed(Orientation orientation);
  // Starts the fit and the pages asked for when the dialog was made.
  void _start_opening();
  // Asks for the pages anew, after a fit when `fit` calls for one: at once,
  // or once the job that runs now has ended.
  void _refresh_preview(Fit fit = Fit::NONE);
  void _start_refresh();
  void _apply_fit(const export_fit::TextFit* portrait, std::optional<int> landscape_clue_pt);
  void _show_pages(PreviewPages pages, const QStringList& notes);
  // After a job: the fit owed, then the export that waits for it, or the
  // refresh asked for meanwhile unless the files are being written.
  void _next_job();
  // Says under the options what the dialog is doing, and how far it has got.
  void _update_status();
  // The sliders of the fit owed take nothing until it has run.
  void _show_fit_owed();
  void _apply_theme();
  void _on_export_clicked();
  void _start_export();
  void _on_export_written(const QStringList& errors, bool stopped);
  void _set_writing(bool writing);

  DialogProvider& _dialogs() const;
  // What the pages are made from: the crossword, the copy of the scene and
  // the theme.
  ExportSource _source() const;

  GridStatePtr _grid;
  ClueMap _clues;
  SceneSnapshotPtr _scene;
  QString _title;
  const Theme& _theme;
  SessionManager* _session;
  DialogProvider* _dialog_provider = nullptr;
  PagePainters _painters;
  // Restarted by every slider move: the preview is redrawn once the moves
  // stop.
  QTimer* _debounce_timer = nullptr;
  // The refresh that runs (a fit or the pages), one at a time, and the
  // export, which does not wait for pages that are out of date.
  BackgroundJob* _job = nullptr;
  BackgroundJob* _export_job = nullptr;
  bool _refresh_wanted = false;
  // The fit and the pages of the opening wait for the dialog's first frame.
  bool _opening_owed = false;
  Fit _fit_owed = Fit::NONE;
  // Whether the refresh that runs is a fit, and how far it has got.
  bool _fitting = false;
  int _fit_percent = 0;
  // The pages drawn of the refresh that runs, of how many (0 while they
  // are laid out).
  int _pages_drawn = 0;
  int _pages_total = 0;
  // The pages are drawn, and preview_ready() waits for the preview to show them.
  bool _ready_owed = false;
  // The last pages could not be drawn.
  bool _preview_failed = false;
  // The export that runs, or waits for a fit to end.
  std::optional<ExportPlan> _export_plan;
  bool _writing = false;
  bool _export_waiting = false;
  // The user left the dialog while the files were written.
  bool _export_abandoned = false;

  ExportOptionsPanel* _options = nullptr;
  ExportPreviewPanel* _preview = nullptr;
};
