#include "export_pdf_text/drawn_lines.h"

#include <QHash>

#include <algorithm>
#include <numeric>

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString typed_text(const DrawnLine& line, int from, int to) {
  QString text;
  text.reserve(to - from);
  auto untyped = std::lower_bound(line.untyped.cbegin(), line.untyped.cend(), qsizetype(from));
  for (int i = from; i < to && i < line.block_text.size(); ++i) {
    while (untyped != line.untyped.cend() && *untyped < i) ++untyped;
    if (untyped != line.untyped.cend() && *untyped == i) continue;
    const QChar c = line.block_text[i];
    if (is_bidi_control(c.unicode()) || c == QChar::ObjectReplacementCharacter) continue;
    text += c;
  }
  return text;
}

namespace {

// Whether `object` draws blanks alone, which leave no ink.
bool blank(const DrawnObject& object) {
  return !object.text.isEmpty() && std::all_of(object.text.cbegin(), object.text.cend(),
                                               [](QChar c) { return c.isSpace() || is_bidi_control(c.unicode()); });
}

// Whether objects `a` and `b` draw so near each other that a pixel may take
// ink of both (a sixteenth of their size apart or less): the one drawn
// later is drawn over the other there, which the order they are drawn in
// decides.
bool near(const DrawnObject& a, const DrawnObject& b) {
  if (blank(a) || blank(b)) return false;
  const qreal apart = std::max(a.place.size, b.place.size) / 16;
  return a.place.left < b.place.right + apart && b.place.left < a.place.right + apart;
}

// The `count` objects of `page` from `first` on (drawn one after another)
// in the order typed, but for objects drawn near each other (see near),
// which keep the order they were drawn in, so that the page draws the very
// same pixels.
std::vector<std::size_t> typed_where_apart(const std::vector<DrawnObject>& page, std::size_t first, std::size_t count) {
  std::vector<std::size_t> typed(count);
  std::iota(typed.begin(), typed.end(), first);
  std::stable_sort(typed.begin(), typed.end(),
                   [&](std::size_t a, std::size_t b) { return page[a].from < page[b].from; });
  std::vector<std::size_t> order;
  std::vector<bool> placed(count, false);
  while (order.size() < count) {
    // The first in typed order whose near objects drawn before it are all
    // placed; there is always one, the first drawn of those left.
    for (const std::size_t o : typed) {
      if (placed[o - first]) continue;
      bool free = true;
      for (std::size_t earlier = first; earlier < o && free; ++earlier)
        free = placed[earlier - first] || !near(page[earlier], page[o]);
      if (!free) continue;
      placed[o - first] = true;
      order.push_back(o);
      break;
    }
  }
  return order;
}

// The stretches of one line, drawn as the page's objects `objects` (in
// the order of the content).
void take_stretches(const DrawnPages& drawn, const std::vector<DrawnObject>& page,
                    const std::vector<std::size_t>& objects, std::vector<Stretch>& stretches) {
  const std::size_t count = objects.size();
  // The objects in the order typed, and each one's place in it.
  std::vector<std::size_t> typed(count);
  std::iota(typed.begin(), typed.end(), std::size_t(0));
  std::stable_sort(typed.begin(), typed.end(),
                   [&](std::size_t a, std::size_t b) { return page[objects[a]].from < page[objects[b]].from; });
  std::vector<std::size_t> rank(count);
  for (std::size_t r = 0; r < count; ++r) rank[typed[r]] = r;
  // From left to right as drawn.
  std::vector<std::size_t> across(count);
  std::iota(across.begin(), across.end(), std::size_t(0));
  std::stable_sort(across.begin(), across.end(), [&](std::size_t a, std::size_t b) {
    return page[objects[a]].place.left < page[objects[b]].place.left;
  });
  // The least pieces whose objects stand across where they come typed: a
  // piece ends where the objects so far across are those so far typed.
  std::size_t start = 0;
  std::size_t furthest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    furthest = std::max(furthest, rank[across[i]]);
    if (furthest != i) continue;
    if (i > start) {
      std::vector<std::size_t> in_content;
      for (std::size_t k = start; k <= i; ++k) in_content.push_back(objects[across[k]]);
      const auto [lowest, highest] = std::minmax_element(in_content.begin(), in_content.end());
      const std::size_t first = *lowest;
      if (*highest - first + 1 == in_content.size()) {
        const DrawnLine& line = drawn.lines[std::size_t(page[first].line)];
        int from = page[first].from;
        int to = page[first].to;
        for (const std::size_t o : in_content) {
          from = std::min(from, page[o].from);
          to = std::max(to, page[o].to);
        }
        Stretch stretch{first, {}, typed_text(line, from, to)};
        for (const std::size_t o : typed_where_apart(page, first, in_content.size()))
          stretch.order.push_back(o - first);
        if (!stretch.text.isEmpty()) stretches.push_back(std::move(stretch));
      }
    }
    start = i + 1;
  }
}

}  // namespace

std::vector<Stretch> stretches_of(const DrawnPages& drawn, std::size_t page) {
  std::vector<Stretch> stretches;
  if (page >= drawn.pages.size()) return stretches;
  const std::vector<DrawnObject>& objects = drawn.pages[page];
  // Each line's objects, in the order of the content; lines in the order
  // they begin.
  QHash<int, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> lines;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    if (objects[o].line < 0) continue;
    const auto known = group_of.constFind(objects[o].line);
    if (known == group_of.constEnd()) {
      group_of.insert(objects[o].line, lines.size());
      lines.push_back({o});
    } else {
      lines[*known].push_back(o);
    }
  }
  for (const std::vector<std::size_t>& line : lines) {
    if (line.size() > 1) take_stretches(drawn, objects, line, stretches);
  }
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.first < b.first; });
  return stretches;
}
