#pragma once
// A one-line label that ends its text in "…" when it is given less width
// than the text needs, with the whole text as its tool tip. Keycap
// sequences (1️⃣) are drawn whole, clear of what is beside them.

#include <QLabel>
#include <QString>

class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // The text as drawn at the label's present width.
  QString shown_text() const;
  bool is_elided() const { return shown_text() != text(); }

  QSize sizeHint() const override;
  // Never asks for more than room for one letter and the ellipsis.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _update_tooltip();
  // How much wider `text` is drawn than the font measures it: the room its
  // keycaps' boxes take.
  int _keycap_room(const QString& text) const;
};
