#pragma once
// The modal "Export Crossword" dialog: the export options on the left
// (export_options_panel), a live, zoomable preview of the puzzle page and the
// answer page on the right (export_preview_panel). A new dialog is made for
// every export; it fits the clue and answer sizes and the grid share to the
// page once when it opens in portrait, fits the clue size to the landscape
// clue column when it opens in landscape or is switched to it, redraws the
// preview as the options change, and hands its values to the export when
// "Export…" is pressed.

#include "crossword/grid.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "export_dialog/preview_pages.h"
#include "ui/clue_map.h"

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class CrosswordView;
class DialogProvider;
class PacedWork;
class ExportOptionsPanel;
class ExportPreviewPanel;
class QResizeEvent;
class QTimer;
class QWidget;
class SessionManager;
struct Theme;

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  // `grid`, `view` and `session` belong to the opener and outlive the dialog;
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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _auto_fit_layout(PacedWork& work);
  // The clue size at which the landscape clue column holds both lists, from
  // the fit's smallest size up to its largest.
  void _fit_landscape_clues(PacedWork& work);
  void _on_orientation_changed(Orientation orientation);
  void _refresh_preview();
  void _draw_preview(PacedWork& work);
  // Runs `work` with _busy set, under one PacedWork over the window the
  // dialog stands on, then the redraw asked for meanwhile.
  void _while_busy(const std::function<void(PacedWork&)>& work);
  void _apply_theme();
  void _on_export_clicked();

  DialogProvider& _dialogs() const;
  // What the pages are made from: the crossword, the view and the theme.
  ExportSource _source() const;

  GridStatePtr _grid;
  ClueMap _clues;
  CrosswordView* _view;
  QString _title;
  const Theme& _theme;
  SessionManager* _session;
  DialogProvider* _dialog_provider = nullptr;
  PagePainters _painters;
  // Restarted by every slider move: the preview is redrawn once the moves
  // stop.
  QTimer* _debounce_timer = nullptr;
  bool _initial_sized = false;
  // Set while the text is fitted, the preview drawn or the files written:
  // the window then paints between the pieces of the work, and a redraw
  // asked for meanwhile waits until the work is done.
  bool _busy = false;
  bool _refresh_pending = false;

  ExportOptionsPanel* _options = nullptr;
  ExportPreviewPanel* _preview = nullptr;
};
