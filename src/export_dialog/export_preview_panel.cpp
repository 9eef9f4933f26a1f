#include "export_dialog/export_preview_panel.h"

#include "common/worker_pool.h"
#include "export_dialog/preview_page_column.h"
#include "ui/app_font.h"
#include "ui/long_task.h"
#include "widgets/eliding_label.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRunnable>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace {

// A page of the preview to scale, or scaled: its tab (0 the puzzle, 1 the
// answer key) and its place there.
struct PageToScale {
  int tab;
  size_t index;
  QImage image;
  qint64 source;  // the image it is scaled from
};
// Shows a batch of scaled pages, then calls `shown`; `first` and `last`
// tell the first and the last batch of a scaling.
using ShowScaled =
    std::function<void(std::vector<PageToScale> pages, bool first, bool last, std::function<void()> shown)>;

const QString PREVIEW_FAILED = QStringLiteral("Preview not available");
const QString PREVIEW_PENDING = QStringLiteral("Preparing the preview\u2026");

// The most scaled pages shown at a time: each batch is one turn of the
// window's loop.
constexpr size_t MAX_BATCH = 8;
// Pages scaled beyond those in view, on either side, so that a scroll
// finds them ready; and the pages beyond those in view whose scaled images
// are kept when the view moves on.
constexpr size_t NEAR_VIEW = 1;
constexpr size_t KEPT_NEAR_VIEW = 3;

// The helpers of the scalings and the tasks that let go of images (a
// helper scales page after page).
QThreadPool& preview_workers() {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& made = lasting_worker_pool(QStringLiteral("Preview pages"));
    // The images it still holds are let go before the application object
    // has gone.
    qAddPostRoutine([] { preview_workers().waitForDone(); });
    return made;
  }();
  return pool;
}

// Lets go of `images` on a thread of the preview's pool: a page takes
// megabytes, many more zoomed in, which the window's thread does not give
// back itself.
void release(std::vector<QImage> images) {
  images.erase(std::remove_if(images.begin(), images.end(), [](const QImage& image) { return image.isNull(); }),
               images.end());
  if (images.empty()) return;
  preview_workers().start([images = std::move(images)]() mutable { images.clear(); });
}

// What the threads of a scaling share.
struct Scaling {
  std::mutex mutex;
  std::condition_variable_any changed;
  size_t next = 0;  // the place in the pages of the next page to take
  // Scaled and not yet handed on, by their place in the pages.
  std::map<size_t, PageToScale> ready;
  int helpers = 0;          // helpers on the pool that have not returned
  bool on_its_way = false;  // the last batch handed on is not on show yet
};

// Scales `todo` to `size` on the calling thread and on helpers on the
// preview's pool, taking the pages in order, and hands them to `show` in batches of
// at most MAX_BATCH pages, each once the window has shown the one before
// (`shown` tells it), so that the window runs its loop between batches.
// When every page is scaled in one round of the threads, they go in one
// batch at the end; otherwise the first batch goes as soon as a page is
// scaled. The last batch, told as such, comes unless the scaling was
// stopped. Returns once no helper is left.
void scale_pages(const std::vector<PageToScale>& todo, QSize size, const std::stop_token& stop,
                 const ShowScaled& show) {
  // `shown` may come after this has returned, or never once the window
  // has gone.
  const auto state = std::make_shared<Scaling>();
  bool shown_any = false;
  // A core is left to the window, which shows the pages as they come.
  const int threads = std::min(static_cast<int>(todo.size()), std::max(1, QThread::idealThreadCount() - 1));
  const bool one_round = todo.size() <= static_cast<size_t>(threads);
  // Hands on the first pages that are ready; called with `lock` held.
  const auto hand_on = [&](std::unique_lock<std::mutex>& lock, bool last) {
    std::vector<PageToScale> batch;
    while (!state->ready.empty() && batch.size() < MAX_BATCH) {
      batch.push_back(std::move(state->ready.begin()->second));
      state->ready.erase(state->ready.begin());
    }
    last = last && state->ready.empty();
    if (batch.empty() && !last) return;
    state->on_its_way = true;
    lock.unlock();
    show(std::move(batch), !shown_any, last, [state] {
      {
        const std::lock_guard<std::mutex> shown_lock(state->mutex);
        state->on_its_way = false;
      }
      state->changed.notify_all();
    });
    shown_any = true;
    lock.lock();
  };
  const auto scale_next = [&](bool hands_on) {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (state->next < todo.size() && !stop.stop_requested()) {
      const size_t i = state->next++;
      lock.unlock();
      QImage scaled = todo[i].image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      lock.lock();
      state->ready.emplace(i, PageToScale{todo[i].tab, todo[i].index, std::move(scaled), todo[i].source});
      if (hands_on && !one_round && !state->on_its_way) hand_on(lock, false);
    }
  };
  // Told under the lock: once the last helper has let go of it, this
  // returns, and nothing of it may be touched.
  const auto helper_returned = [&] {
    const std::lock_guard<std::mutex> lock(state->mutex);
    --state->helpers;
    state->changed.notify_all();
  };
  std::vector<std::unique_ptr<QRunnable>> helpers;
  QThreadPool* pool = &preview_workers();
  // Counted before any starts: a helper that is done at once counts itself
  // off while the others are still being started.
  const int wanted = std::max(0, threads - 1);
  state->helpers = wanted;
  for (int i = 0; i < wanted; ++i) {
    helpers.emplace_back(QRunnable::create([&] {
      scale_next(false);
      helper_returned();
    }));
    helpers.back()->setAutoDelete(false);
    pool->start(helpers.back().get());
  }
  scale_next(true);
  // A helper still waiting for a thread (the pool busy with another scaling) is not
  // waited for: the pages are all taken.
  for (const auto& helper : helpers)
    if (pool->tryTake(helper.get())) helper_returned();
  std::unique_lock<std::mutex> lock(state->mutex);
  // The helpers use what this holds: they end at their page, stopped or not.
  state->changed.wait(lock, [&] { return state->helpers == 0; });
  // The rest, batch by batch. A window that has gone shows nothing more,
  // and its job asks this to stop.
  while (state->changed.wait(lock, stop, [&] { return !state->on_its_way; }) && !stop.stop_requested()) {
    const bool last = state->ready.size() <= MAX_BATCH;
    hand_on(lock, true);
    if (last) return;
  }
}

}  // namespace

ExportPreviewPanel::ExportPreviewPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("exportPreview"));
  auto* prev_layout = new QVBoxLayout(this);
  prev_layout->setContentsMargins(16, 16, 16, 16);
  prev_layout->setSpacing(8);
  auto* prev_hdr = new QHBoxLayout;
  prev_hdr->setSpacing(6);
  auto* prev_heading = new QLabel(QStringLiteral("Preview"));
  prev_heading->setFont(ui_pixel_font(13, QFont::Bold));
  prev_hdr->addWidget(prev_heading);
  prev_hdr->addStretch();
  // The zoom buttons keep a light look of their own in every theme.
  const QString zoom_css = QStringLiteral(
      "QPushButton { background: white; border: 1px solid rgba(0, 0, 0, 0.14); border-radius: 6px; "
      "color: #333333; padding: 0px 4px; }\n"
      "QPushButton:hover { background: #F0F0F0; border-color: rgba(0, 0, 0, 0.25); }\n"
      "QPushButton:pressed { background: #E2E2E2; }\n");
  auto make_zoom = [&](const char* name, const QString& text, const QFont& font, const QString& tip) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    button->setStyleSheet(zoom_css);
    prev_hdr->addWidget(button);
    return button;
  };
  _zoom_fit_btn = make_zoom("zoomFitButton", QStringLiteral("Fit"), ui_pixel_font(9, QFont::DemiBold),
                            QStringLiteral("Fit page to window"));
  _zoom_fit_btn->setFixedHeight(26);
  connect(_zoom_fit_btn, &QPushButton::clicked, this, [this] { _on_zoom_fit(); });
  _zoom_out_btn = make_zoom("zoomOutButton", QStringLiteral("\u2212"), ui_pixel_font(14), QStringLiteral("Zoom out"));
  _zoom_out_btn->setFixedSize(26, 26);
  connect(_zoom_out_btn, &QPushButton::clicked, this, [this] { _on_zoom_out(); });
  _zoom_in_btn = make_zoom("zoomInButton", QStringLiteral("+"), ui_pixel_font(14), QStringLiteral("Zoom in"));
  _zoom_in_btn->setFixedSize(26, 26);
  connect(_zoom_in_btn, &QPushButton::clicked, this, [this] { _on_zoom_in(); });
  prev_layout->addLayout(prev_hdr);

  _tabs = new QTabWidget;
  _tabs->setObjectName(QStringLiteral("previewTabs"));
  _tabs->setFont(ui_pixel_font(10));
  // Each tab shows its pages one under the other.
  const char* const names[] = {"puzzlePages", "answerPages"};
  const QString titles[] = {QStringLiteral("Puzzle"), QStringLiteral("Answer Key")};
  // The pages brought into view (by a scroll, a resize or the other tab)
  // are scaled once the view has stopped.
  _view_moved = new QTimer(this);
  _view_moved->setSingleShot(true);
  _view_moved->setInterval(50);
  connect(_view_moved, &QTimer::timeout, this, [this] {
    if (_pages.empty()) return;
    for (int tab : {0, 1})
      if (_columns[tab]->pages_in(_in_view(tab)) != _in_view_shown[tab]) {
        update_display();
        return;
      }
  });
  for (int tab = 0; tab < 2; ++tab) {
    _columns[tab] = new PreviewPageColumn;
    _columns[tab]->setObjectName(QLatin1String(names[tab]));
    _columns[tab]->setAccessibleName(titles[tab] + QStringLiteral(" pages"));
    QScrollArea* area = _make_scroll(_columns[tab]);
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      connect(bar, &QScrollBar::valueChanged, _view_moved, qOverload<>(&QTimer::start));
      connect(bar, &QScrollBar::rangeChanged, _view_moved, qOverload<>(&QTimer::start));
    }
    _tabs->addTab(area, titles[tab]);
  }
  connect(_tabs, &QTabWidget::currentChanged, _view_moved, qOverload<>(&QTimer::start));
  prev_layout->addWidget(_tabs, 1);

  _notice_label = new ElidingLabel;
  _notice_label->setObjectName(QStringLiteral("previewNotice"));
  _notice_label->setFont(ui_pixel_font(11, QFont::DemiBold));
  _notice_label->hide();
  prev_layout->addWidget(_notice_label);
}

ExportPreviewPanel::~ExportPreviewPanel() {
  std::vector<QImage> images;
  for (PreviewPageColumn* column : _columns) {
    for (size_t i = 0; i < column->page_count(); ++i) images.push_back(column->set_scaled(i, QImage()));
    column->set_pages({});
  }
  for (std::vector<QImage>* pages : {&_pages.puzzle, &_pages.answers})
    images.insert(images.end(), pages->begin(), pages->end());
  _pages = PreviewPages();
  release(std::move(images));
}

QScrollArea* ExportPreviewPanel::_make_scroll(QWidget* widget) {
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("previewScroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(widget);
  return area;
}

QSize ExportPreviewPanel::display_size(const QSize& room, const QSize& image, double zoom) {
  const int avail_w = std::max(room.width(), 100);
  const int avail_h = std::max(room.height(), 100);
  const double fit_scale =
      std::min(static_cast<double>(avail_w) / image.width(), static_cast<double>(avail_h) / image.height());
  const double display_scale = fit_scale * zoom;
  return {std::max(1, static_cast<int>(image.width() * display_scale)),
          std::max(1, static_cast<int>(image.height() * display_scale))};
}

void ExportPreviewPanel::set_pages(PreviewPages pages, const QStringList& notes) {
  // The pages being scaled are no longer those kept.
  _scaling.reset();
  _scaling_pages = false;
  // The pages on show keep their scaled images until the new ones come;
  // those beyond the new count go.
  std::vector<QImage> gone;
  const std::vector<QImage>* images[] = {&pages.puzzle, &pages.answers};
  for (int tab : {0, 1}) {
    PreviewPageColumn* column = _columns[tab];
    const size_t count = images[tab]->size();
    for (size_t i = count; i < column->page_count(); ++i) gone.push_back(column->set_scaled(i, QImage()));
    column->set_pages(*images[tab]);
    column->setAccessibleDescription(count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count));
    _shown[tab].resize(count);
  }
  for (std::vector<QImage>* kept : {&_pages.puzzle, &_pages.answers})
    gone.insert(gone.end(), kept->begin(), kept->end());
  _pages = std::move(pages);
  release(std::move(gone));
  _notice_label->setText(notes.join(QStringLiteral(". ")));
  _notice_label->setVisible(!notes.isEmpty());
}

void ExportPreviewPanel::show_pending() {
  if (!_pages.empty()) return;
  for (PreviewPageColumn* column : _columns) column->set_message(PREVIEW_PENDING);
}

void ExportPreviewPanel::show_failure() {
  if (!_pages.empty()) return;
  for (PreviewPageColumn* column : _columns) column->set_message(PREVIEW_FAILED);
}

QSize ExportPreviewPanel::page_room() const {
  // What the tab's scroll area shows without scroll bars, less the page's
  // padding. With more than one page to a tab the pages scroll, and the
  // vertical bar takes its width beside them.
  const auto* area = static_cast<const QScrollArea*>(_tabs->currentWidget());
  QSize room = area->maximumViewportSize();
  room -= QSize(2 * PreviewPageColumn::PADDING, 2 * PreviewPageColumn::PADDING);
  if (_pages.puzzle.size() > 1 || _pages.answers.size() > 1)
    room.rwidth() -= area->verticalScrollBar()->sizeHint().width();
  return room;
}

QRect ExportPreviewPanel::_in_view(int tab) const {
  const auto* area = static_cast<const QScrollArea*>(_tabs->widget(tab));
  const QWidget* viewport = area->viewport();
  return QRect(_columns[tab]->mapFrom(viewport, QPoint(0, 0)), viewport->size());
}

bool ExportPreviewPanel::scaling() const { return _scaling_pages; }

void ExportPreviewPanel::update_display() {
  if (_pages.empty()) return;
  const QSize size = display_size(page_room(), _pages.puzzle.front().size(), _zoom);
  _zoom_fit_btn->setText(_zoom <= 1.01 ? QStringLiteral("Fit")
                                       : QString::number(static_cast<int>(_zoom * 100)) + QStringLiteral("%"));

  // The pages to scale: those in view in the tab on show first, then those
  // in view in the other, then those next to the view in the tab on show,
  // the nearest first. A page that shows its image at this size already is
  // left as it is; one still being drawn is left blank. The scaled images
  // of pages far from the view go: a long list comes with a hundred and
  // more pages, and zoomed in each takes tens of megabytes.
  std::vector<PageToScale> todo;
  std::vector<std::pair<int, size_t>> blanks;
  std::vector<QImage> gone;
  const std::vector<QImage>* images[] = {&_pages.puzzle, &_pages.answers};
  auto add = [&](int tab, size_t i) {
    const QImage& image = (*images[tab])[i];
    const Shown wanted{image.isNull() ? 0 : image.cacheKey(), image.isNull() ? QSize() : size};
    if (_shown[tab][i] == wanted || std::find_if(todo.begin(), todo.end(), [&](const PageToScale& p) {
                                      return p.tab == tab && p.index == i;
                                    }) != todo.end())
      return;
    if (image.isNull())
      blanks.emplace_back(tab, i);
    else
      todo.push_back({tab, i, image, image.cacheKey()});
  };
  const int on_show = _tabs->currentIndex() == 1 ? 1 : 0;
  for (const int tab : {on_show, 1 - on_show}) {
    // Laid out at the new size at once, so that the pages in view are those
    // that will be.
    _columns[tab]->set_page_size(size);
    const size_t count = images[tab]->size();
    auto view = _columns[tab]->pages_in(_in_view(tab));
    if (view.first >= view.second) view = {0, std::min<size_t>(1, count)};
    _in_view_shown[tab] = _columns[tab]->pages_in(_in_view(tab));
    for (size_t i = view.first; i < view.second; ++i) add(tab, i);
    if (tab == on_show)
      for (size_t d = 0; d < NEAR_VIEW; ++d) {
        if (view.second + d < count) add(tab, view.second + d);
        if (view.first > d) add(tab, view.first - d - 1);
      }
    const size_t keep_from = view.first > KEPT_NEAR_VIEW ? view.first - KEPT_NEAR_VIEW : 0;
    const size_t keep_to = view.second + KEPT_NEAR_VIEW;
    for (size_t i = 0; i < count; ++i) {
      if ((i >= keep_from && i < keep_to) || _shown[tab][i] == Shown()) continue;
      gone.push_back(_columns[tab]->set_scaled(i, QImage()));
      _shown[tab][i] = Shown();
    }
  }
  release(std::move(gone));

  // The scaling before goes: it stops at its next page, and the pages it
  // had scaled and not yet shown are dropped.
  _scaling.reset();
  if (todo.empty() && blanks.empty()) {
    _scaling_pages = false;
    for (PreviewPageColumn* column : _columns) column->set_message(QString());
    emit display_updated();
    return;
  }
  _scaling = std::make_unique<BackgroundJob>();
  _scaling_pages = true;
  const BackgroundJob::Post post = _scaling->poster();
  // Runs on the panel's thread while the job, and so the panel, is there.
  // Until its own comes, a page shows what it showed, stretched to its new
  // size.
  const ShowScaled show = [this, post, blanks, size](std::vector<PageToScale> pages, bool first, bool last,
                                                     std::function<void()> shown) {
    post([this, pages = std::move(pages), first, last, blanks, size, shown = std::move(shown)]() mutable {
      std::vector<QImage> replaced;
      if (first) {
        for (const auto& [tab, index] : blanks) {
          replaced.push_back(_columns[tab]->set_scaled(index, QImage()));
          _shown[tab][index] = Shown();
        }
        for (PreviewPageColumn* column : _columns) column->set_message(QString());
      }
      for (PageToScale& page : pages) {
        replaced.push_back(_columns[page.tab]->set_scaled(page.index, std::move(page.image)));
        _shown[page.tab][page.index] = Shown{page.source, size};
      }
      release(std::move(replaced));
      shown();
      if (!last) return;
      _scaling_pages = false;
      emit display_updated();
    });
  };
  _scaling->start(
      [todo = std::move(todo), size, show](const std::stop_token& stop) { scale_pages(todo, size, stop, show); }, {});
}

void ExportPreviewPanel::_on_zoom_in() {
  _zoom = std::min(4.0, std::round((_zoom + 0.25) * 100) / 100);
  update_display();
}

void ExportPreviewPanel::_on_zoom_out() {
  _zoom = std::max(1.0, std::round((_zoom - 0.25) * 100) / 100);
  update_display();
}

void ExportPreviewPanel::_on_zoom_fit() {
  _zoom = 1.0;
  update_display();
}
