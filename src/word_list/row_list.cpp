#include "word_list/row_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLayout>

#include <functional>

// A plain widget's interface, whose children are the widgets of the list's
// layout, in its order. Each question walks the layout once, as a plain
// widget's interface walks its children.
class RowList::Accessible : public QAccessibleWidget {
 public:
  explicit Accessible(RowList* list) : QAccessibleWidget(list) {}

  // Made for the list when an interface is asked for.
  static QAccessibleInterface* of(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(RowList::staticMetaObject.className())) return nullptr;
    auto* list = qobject_cast<RowList*>(object);
    return list ? new Accessible(list) : nullptr;
  }

  int childCount() const override {
    int count = 0;
    _find([&count](QWidget*, int) {
      ++count;
      return false;
    });
    return count;
  }

  QAccessibleInterface* child(int index) const override {
    QWidget* found = _find([index](QWidget*, int i) { return i == index; });
    return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const QObject* wanted = child ? child->object() : nullptr;
    int index = -1;
    _find([&](QWidget* widget, int i) {
      if (widget != wanted) return false;
      index = i;
      return true;
    });
    return index;
  }

  // The child on show at a point of the screen.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
    QWidget* found =
        _find([at](QWidget* widget, int) { return !widget->isHidden() && widget->geometry().contains(at); });
    return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
  }

 private:
  // The first widget of the layout, in its order, for which `stop` (given
  // the widget and its index among the layout's widgets) is true; null when
  // there is none.
  QWidget* _find(const std::function<bool(QWidget*, int)>& stop) const {
    const QLayout* layout = widget()->layout();
    if (!layout) return nullptr;
    int index = 0;
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* item = layout->itemAt(i)->widget();
      if (!item) continue;
      if (stop(item, index)) return item;
      ++index;
    }
    return nullptr;
  }
};

RowList::RowList(QWidget* parent) : QWidget(parent) {
  static const bool accessible_lists = [] {
    QAccessible::installFactory(&Accessible::of);
    return true;
  }();
  Q_UNUSED(accessible_lists);
}
