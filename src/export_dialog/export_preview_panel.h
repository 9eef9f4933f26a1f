#pragma once
// The export dialog's preview: the "Puzzle" and "Answer Key" tabs, each
// showing its first page followed by the pages that carry on a list too long
// for it, the zoom buttons over them and, under them, a note naming what lies
// beyond the page's edge. The pages are drawn elsewhere (preview_pages); the
// panel keeps the last good ones and shows them scaled to its room, scaling
// them on a job of its own, first pages first.

#include "export_dialog/preview_pages.h"

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class BackgroundJob;
class ElidingLabel;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

class ExportPreviewPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ExportPreviewPanel(QWidget* parent = nullptr);
  ~ExportPreviewPanel() override;
  ExportPreviewPanel(const ExportPreviewPanel&) = delete;
  ExportPreviewPanel& operator=(const ExportPreviewPanel&) = delete;

  // The size at which the page images are shown when `room` is the space for
  // one page at "Fit".
  static QSize display_size(const QSize& room, const QSize& image, double zoom);

  // Keeps the pages of a good render and shows `notes` under the tabs, or
  // hides the note when there are none; the pages are shown by the next
  // update_display().
  void set_pages(PreviewPages pages, const QStringList& notes);
  // A render failed: the last good pages stay on show; with none, both tabs
  // say that there is no preview.
  void show_failure();
  // The first pages are being drawn: until they come, both tabs say so.
  void show_pending();
  // Shows the kept pages scaled to the room and zoom of now. They are
  // scaled on a job and shown in batches as they come (until then a page
  // keeps what it showed); display_updated() comes with the last.
  void update_display();
  // Whether pages of the last update_display() are still to be shown.
  bool scaling() const;

  // The last good pages, unscaled; empty until a render succeeds.
  const PreviewPages& pages() const { return _pages; }
  // 1.0 at "Fit", up to 4.0.
  double zoom() const { return _zoom; }
  // The space for one page at "Fit" in the current tab.
  QSize page_room() const;

 signals:
  // Every page of the last update_display() is on show.
  void display_updated();

 private:
  void _on_zoom_in();
  void _on_zoom_out();
  void _on_zoom_fit();
  static QScrollArea* _make_scroll(QWidget* widget);
  // Gives a tab's column of pages `count` page labels: its first and `more`.
  void _set_page_count(QVBoxLayout* column, std::vector<QLabel*>& more, size_t count);
  // Page `index` of tab `tab` (0 the puzzle, 1 the answer key).
  QLabel* _page_label(int tab, size_t index) const;

  double _zoom = 1.0;
  PreviewPages _pages;
  // Scales the pages of the last update_display(); replaced by the next.
  std::unique_ptr<BackgroundJob> _scaling;
  // Until the last page of the scaling is on show.
  bool _scaling_pages = false;

  QPushButton* _zoom_fit_btn = nullptr;
  QPushButton* _zoom_out_btn = nullptr;
  QPushButton* _zoom_in_btn = nullptr;
  QTabWidget* _tabs = nullptr;
  QLabel* _pg1_label = nullptr;
  QLabel* _pg2_label = nullptr;
  // The continuation pages' labels under the first page of each tab.
  QVBoxLayout* _pg1_column = nullptr;
  QVBoxLayout* _pg2_column = nullptr;
  std::vector<QLabel*> _pg1_more;
  std::vector<QLabel*> _pg2_more;
  ElidingLabel* _notice_label = nullptr;
};
