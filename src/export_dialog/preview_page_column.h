#pragma once
// One tab of the export dialog's preview: its pages one under the other,
// each centred across the column on a soft shadow, or a line in their place
// while there are none. It paints only the pages, and the parts of their
// shadows, that lie in what it is asked to paint, so that scrolling, zooming
// and repainting cost what is on screen, however many pages there are and
// however large. Each page is drawn from its image scaled to the page size
// when it has one; until then from what it was scaled to before, or from
// its unscaled image, stretched to its place. A page still being drawn is
// left empty.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QPaintEvent;
class QPainter;
class QResizeEvent;

class PreviewPageColumn : public QWidget {
  Q_OBJECT

 public:
  // The room around each page, on every side.
  static constexpr int PADDING = 12;

  explicit PreviewPageColumn(QWidget* parent = nullptr);

  // The size every page is shown at.
  void set_page_size(QSize size);
  QSize page_size() const { return _page_size; }
  // The pages, unscaled (a null image for a page still being drawn); the
  // scaled images of pages beyond their number go.
  void set_pages(const std::vector<QImage>& pages);
  size_t page_count() const { return _pages.size(); }
  // Page `index` scaled (none: not scaled); returns the image it replaces.
  QImage set_scaled(size_t index, QImage image);
  const QImage& scaled(size_t index) const { return _pages.at(index).scaled; }
  // Where page `index` is drawn, in the column's coordinates.
  QRect page_rect(size_t index) const;
  // The first page and the one past the last that lie in `area`.
  std::pair<size_t, size_t> pages_in(const QRect& area) const;
  // A line shown in place of the pages; none shows the pages again.
  void set_message(const QString& text);
  QString message() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The shadow of a page: an image of the shadow of a page no larger than
  // a few hundred pixels (of the page's size when it is as small), whose
  // corners and edges are drawn around the page, each edge stretched from
  // one line of the image. Its pixels depend on whether the page stands an
  // even or an odd number of pixels from the left and the top of its cell.
  struct Shadow {
    QImage image;  // the small page's shadow
    QSize small;   // the small page's size
    bool odd_x = false;
    bool odd_y = false;
    double dpr = 1.0;
    int margin = 0;  // the room in the image around the small page
  };
  // The height of a page's cell, the page and its padding.
  int _cell_height() const { return _page_size.height() + 2 * PADDING; }
  // The top of cell `index`: the cells share out what the column has beyond
  // their height as Qt's box layouts share it out.
  int _cell_top(size_t index) const;
  // The shadow of a page `odd_x` and `odd_y` from the left and top of its cell.
  const Shadow& _shadow(bool odd_x, bool odd_y);
  void _place_message();
  void _paint_shadow(QPainter& painter, const QRect& page, const Shadow& shadow);

  struct Page {
    QImage unscaled;
    QImage scaled;
  };
  std::vector<Page> _pages;
  QSize _page_size;
  QLabel* _message = nullptr;
  std::vector<Shadow> _shadows;
};
