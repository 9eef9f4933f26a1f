#pragma once
// The export dialog's preview: the "Puzzle" and "Answer Key" tabs, each
// showing its first page followed by the pages that carry on a list too long
// for it (preview_page_column), the zoom buttons over them and, under them, a
// note naming what lies beyond the page's edge. The pages are drawn elsewhere
// (preview_pages); the panel keeps the last good ones and shows them scaled
// to its room, scaling them on a job of its own, the pages in view first.

#include "export_dialog/preview_pages.h"

#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class BackgroundJob;
class ElidingLabel;
class PreviewPageColumn;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;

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
  // Shows the kept pages scaled to the room and zoom of now: those in view,
  // and the next ones in the tab on show. They are scaled on a job, those in
  // view first, and shown in batches as they come (until then a page shows
  // what it showed, stretched to its new size); display_updated() comes
  // with the last. The pages brought into view later are scaled as they
  // come, the scaled images of those far from the view let go.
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
  // The pages of the last update_display() are on show.
  void display_updated();

 private:
  void _on_zoom_in();
  void _on_zoom_out();
  void _on_zoom_fit();
  static QScrollArea* _make_scroll(QWidget* widget);
  // The part of tab `tab`'s column (0 the puzzle, 1 the answer key) that its
  // scroll area shows.
  QRect _in_view(int tab) const;

  double _zoom = 1.0;
  PreviewPages _pages;
  // Scales the pages of the last update_display(); replaced by the next.
  std::unique_ptr<BackgroundJob> _scaling;
  // Until the last page of the scaling is on show.
  bool _scaling_pages = false;
  // Started by every move of the view; the pages brought into view are
  // shown once it has stopped.
  QTimer* _view_moved = nullptr;
  // The pages in view in each tab at the last update_display().
  std::pair<size_t, size_t> _in_view_shown[2];

  QPushButton* _zoom_fit_btn = nullptr;
  QPushButton* _zoom_out_btn = nullptr;
  QPushButton* _zoom_in_btn = nullptr;
  QTabWidget* _tabs = nullptr;
  // The pages of each tab: the puzzle's, the answer key's.
  PreviewPageColumn* _columns[2] = {nullptr, nullptr};
  // What each page of each tab shows: the image it was scaled from (its
  // cache key) and the size it was scaled to; none for a blank page.
  struct Shown {
    qint64 source = 0;
    QSize size;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> _shown[2];
  ElidingLabel* _notice_label = nullptr;
};
