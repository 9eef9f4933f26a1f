// Lists spread over pages: every row on exactly one page, in order, never cut
// in two, each page within its room, headings again where a direction runs on.

#include "export/export_documents.h"
#include "export/list_pages.h"
#include "export_fixtures.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <map>
#include <set>
#include <tuple>

namespace {

const QStringList HEADINGS = {"ACROSS", "DOWN", "ANSWERS"};

struct Placed {
  int page;
  double column;  // the slice's x on the page
  double y;       // where the text lands on the page
  int position;   // the block's place in its document
  int line;       // the line's place in its block
};

// The lines of a block in document coordinates.
std::vector<QRectF> lines_of(const QTextDocument& doc, const QTextBlock& b) {
  const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
  std::vector<QRectF> lines;
  for (int i = 0; i < b.layout()->lineCount(); ++i) lines.push_back(b.layout()->lineAt(i).rect().translated(origin));
  return lines;
}

// Whether a line of `doc` that starts above `line` (`from_above`), or ends
// below it, also reaches across `edge`: the edge then lies where two lines
// overlap.
bool shared(const QTextDocument& doc, const QRectF& line, double edge, bool from_above) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (const QRectF& other : lines_of(doc, b)) {
      if (from_above ? other.top() < line.top() - 0.01 && other.bottom() >= edge - 0.01
                     : other.bottom() > line.bottom() + 0.01 && other.top() <= edge + 0.01)
        return true;
    }
  }
  return false;
}

// Checks a spread of `docs` against the rules above: how many pages it has,
// or what is wrong with it. `first_room` and `page_room` are the heights the
// first page and the others may fill; a page may overflow its room only when
// none of its columns holds more than one row. A line belongs to the region
// that holds its middle, as the pages draw it; a row is cut only between
// rows, or between its own lines where it is taller than a page.
struct Check {
  int pages = 0;
  QString fault;
};
Check check_pages(const ListPages& pages, const std::vector<const QTextDocument*>& docs, double first_room,
                  double page_room) {
  std::vector<const PageSlices*> all = {&pages.first};
  for (const PageSlices& p : pages.more) all.push_back(&p);

  std::map<std::pair<const QTextDocument*, double>, std::vector<Placed>> rows;  // by document and column
  std::map<const QTextDocument*, std::multiset<std::pair<int, int>>> seen;
  int answers_headers = 0;
  for (size_t page = 0; page < all.size(); ++page) {
    const double room = page == 0 ? first_room : page_room;
    std::map<double, int> rows_here;  // number cells by column
    double lowest = 0;
    for (const DocSlice& s : *all[page]) {
      for (QTextBlock b = s.doc->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text().trimmed();
        if (text.isEmpty()) continue;
        const std::vector<QRectF> lines = lines_of(*s.doc, b);
        for (size_t i = 0; i < lines.size(); ++i) {
          const QRectF& line = lines[i];
          const QPointF middle = line.center();
          if (middle.x() < s.source.left() || middle.x() >= s.source.right() || middle.y() < s.source.top() ||
              middle.y() >= s.source.bottom())
            continue;
          // No line is cut by the edge of a region, but where it shares the
          // edge with the line before or after it, or reaches past the end
          // of its document (a line spacing below 1).
          const bool top_cut = s.source.top() > line.top() + 0.01 && !shared(*s.doc, line, s.source.top(), true);
          const bool bottom_cut = s.source.bottom() < line.bottom() - 0.01 &&
                                  s.source.bottom() < s.doc->size().height() - 0.01 &&
                                  !shared(*s.doc, line, s.source.bottom(), false);
          if (top_cut || bottom_cut) return {0, QString("\"%1\" cut on page %2").arg(text.left(40)).arg(page)};
          if (text == "ANSWERS") ++answers_headers;
          if (HEADINGS.contains(text)) continue;
          if (i == 0 && QRegularExpression("^\\d+\\.$").match(text).hasMatch()) ++rows_here[s.at.x()];
          const double y = s.at.y() + line.top() - s.source.top();
          rows[{s.doc, s.source.left()}].push_back(Placed{int(page), s.at.x(), y, b.position(), int(i)});
          seen[s.doc].insert({b.position(), int(i)});
        }
      }
      lowest = std::max(lowest, s.at.y() + s.source.height());
    }
    // Within the room, unless no column on the page holds more than one row.
    const bool single_rows =
        std::all_of(rows_here.begin(), rows_here.end(), [](const auto& column) { return column.second <= 1; });
    if (lowest > room + 0.01 && !single_rows) return {0, QString("page %1 beyond its room").arg(page)};
  }
  // Every line once, and lines read in document order, page after page.
  for (const QTextDocument* doc : docs) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      const QString text = b.text().trimmed();
      if (text.isEmpty() || HEADINGS.contains(text)) continue;
      for (int i = 0; i < b.layout()->lineCount(); ++i) {
        const size_t count = seen[doc].count({b.position(), i});
        if (count != 1) return {0, QString("\"%1\", line %2, shown %3 times").arg(text.left(40)).arg(i).arg(count)};
      }
    }
  }
  for (auto& [key, placed] : rows) {
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return std::tie(a.page, a.column, a.y, a.position, a.line) < std::tie(b.page, b.column, b.y, b.position, b.line);
    });
    for (size_t i = 1; i < placed.size(); ++i)
      if (std::tie(placed[i].position, placed[i].line) < std::tie(placed[i - 1].position, placed[i - 1].line))
        return {0, QString("rows out of order")};
  }
  if (answers_headers > 1) return {0, QString("the answer key's title shown %1 times").arg(answers_headers)};
  return {int(all.size()), QString()};
}

// The text of the first block a slice shows.
QString first_text(const DocSlice& s) {
  for (QTextBlock b = s.doc->begin(); b.isValid(); b = b.next()) {
    const QRectF rect = s.doc->documentLayout()->blockBoundingRect(b);
    if (!b.text().trimmed().isEmpty() && rect.top() >= s.source.top() - 0.01 && rect.intersects(s.source))
      return b.text().trimmed();
  }
  return QString();
}

}  // namespace

class TestListPages : public QObject {
  Q_OBJECT

  ExportSource _source;
  ExportOptions _options;

 private slots:
  void initTestCase() {
    ClueMap clues;
    const auto grid = fixtures::long_grid(30, 26, &clues);
    _source = fixtures::source_of(grid, clues, "Long");
    _options.clue_line_spacing = 0.9;
  }

  void a_list_that_fits_stays_whole() {
    const DocPtr clues = build_clues_document(_source, _options, 2180, 25);
    const double h = clues->size().height();
    QVERIFY(!paginate_columns(*clues, h, 3208));
    const DocPtr across = build_single_direction_document(_source, _options, 1200, 25, Direction::ACROSS);
    const DocPtr down = build_single_direction_document(_source, _options, 1200, 25, Direction::DOWN);
    const double gap = 60;
    const double both = across->size().height() + gap + down->size().height();
    QVERIFY(!paginate_flow({{across.get(), 0}, {down.get(), across->size().height() + gap}}, both, 2180, 1350, 2));
    // A pixel less and the last row moves on.
    QVERIFY(paginate_flow({{across.get(), 0}, {down.get(), across->size().height() + gap}}, both - 30, 2180, 1350, 2));
  }

  void columns_run_on_data() {
    QTest::addColumn<bool>("answers");
    QTest::addColumn<double>("first_room");
    QTest::addColumn<double>("page_room");
    QTest::addColumn<int>("min_pages");
    QTest::newRow("clues, a few rows first") << false << 600.0 << 700.0 << 3;
    QTest::newRow("clues, none fit first") << false << 100.0 << 700.0 << 3;
    QTest::newRow("clues, whole pages") << false << 700.0 << 700.0 << 3;
    QTest::newRow("answers") << true << 900.0 << 1200.0 << 2;
    QTest::newRow("answers, none fit first") << true << -50.0 << 1200.0 << 2;
    QTest::newRow("rooms smaller than a row") << false << 40.0 << 40.0 << 20;
  }

  void columns_run_on() {
    QFETCH(bool, answers);
    QFETCH(double, first_room);
    QFETCH(double, page_room);
    QFETCH(int, min_pages);
    const DocPtr doc = answers ? build_answer_document_at_size(_source, _options, 2180, 25)
                               : build_clues_document(_source, _options, 2180, 25);
    const std::optional<ListPages> pages = paginate_columns(*doc, first_room, page_room);
    QVERIFY(pages);
    const Check check = check_pages(*pages, {doc.get()}, first_room, page_room);
    QVERIFY2(check.fault.isEmpty(), qPrintable(check.fault));
    QVERIFY2(check.pages >= min_pages, qPrintable(QString::number(check.pages)));
    // A page that carries on a direction starts with its heading, at the top.
    for (const PageSlices& page : pages->more) {
      QVERIFY(!page.empty());
      QCOMPARE(page.front().at.y(), 0.0);
    }
    if (pages->first.empty() || answers) return;
    const QString heading = first_text(pages->more.front().front());
    QVERIFY2(heading == "ACROSS" || heading == "DOWN", qPrintable(heading));
  }

  void flow_fills_columns_data() {
    QTest::addColumn<bool>("answers");
    QTest::addColumn<double>("first_room");
    QTest::newRow("clue column") << false << 800.0;
    QTest::newRow("clue column, nothing first") << false << 20.0;
    QTest::newRow("stacked answers") << true << 1500.0;
  }

  void flow_fills_columns() {
    QFETCH(bool, answers);
    QFETCH(double, first_room);
    const double column_room = 1000;
    const double step = 1350;
    std::vector<DocPtr> docs;
    std::vector<FlowDoc> flow;
    if (answers) {
      docs.push_back(build_answer_document_stacked_at_size(_source, _options, 1200, 25));
      flow.push_back({docs[0].get(), 0});
    } else {
      docs.push_back(build_single_direction_document(_source, _options, 1200, 25, Direction::ACROSS));
      docs.push_back(build_single_direction_document(_source, _options, 1200, 25, Direction::DOWN));
      flow.push_back({docs[0].get(), 0});
      flow.push_back({docs[1].get(), docs[0]->size().height() + 60});
    }
    const std::optional<ListPages> pages = paginate_flow(flow, first_room, column_room, step, 2);
    QVERIFY(pages);
    std::vector<const QTextDocument*> raw;
    for (const DocPtr& d : docs) raw.push_back(d.get());
    const Check check = check_pages(*pages, raw, first_room, column_room);
    QVERIFY2(check.fault.isEmpty(), qPrintable(check.fault));
    QVERIFY2(check.pages >= 2, qPrintable(QString::number(check.pages)));
    // Two columns a page, the second one step to the right; the first page
    // keeps the list's own column.
    for (const DocSlice& s : pages->first) QCOMPARE(s.at.x(), 0.0);
    for (const PageSlices& page : pages->more) {
      std::set<double> xs;
      for (const DocSlice& s : page) xs.insert(s.at.x());
      QVERIFY(xs.size() <= 2 && *xs.begin() == 0.0 && (xs.size() == 1 || *xs.rbegin() == step));
    }
    // A column that carries on a direction opens with that direction's heading.
    for (const PageSlices& page : pages->more) {
      const QString heading = first_text(page.front());
      QVERIFY2(heading == "ACROSS" || heading == "DOWN" || heading == "ANSWERS", qPrintable(heading));
    }
  }

  // A clue longer than a page goes on between its lines over as many pages
  // as it needs: every line once, whole, in order, each page within its room.
  void a_clue_longer_than_a_page_goes_on_data() {
    QTest::addColumn<bool>("flow");
    QTest::addColumn<double>("line_spacing");
    QTest::addColumn<double>("first_room");
    QTest::newRow("columns") << false << 1.2 << 600.0;
    QTest::newRow("columns, lines overlapping") << false << 0.8 << 600.0;
    QTest::newRow("columns, nothing first") << false << 1.2 << 20.0;
    QTest::newRow("flow") << true << 1.2 << 600.0;
    QTest::newRow("flow, lines overlapping") << true << 0.8 << 20.0;
  }

  void a_clue_longer_than_a_page_goes_on() {
    QFETCH(bool, flow);
    QFETCH(double, line_spacing);
    QFETCH(double, first_room);
    ClueMap clues;
    const auto grid = fixtures::long_grid(12, 10, &clues);
    QStringList pieces;
    for (int i = 1; i <= 600; ++i) pieces << QString("piece%1").arg(i, 4, 10, QChar(u'0'));
    clues.insert_or_assign(QStringLiteral("WORDE"), pieces.join(u' '));  // the fifth across
    const ExportSource source = fixtures::source_of(grid, clues, "Long");
    ExportOptions options;
    options.clue_line_spacing = line_spacing;
    const double room = 700;
    std::vector<DocPtr> docs;
    std::optional<ListPages> pages;
    if (flow) {
      docs.push_back(build_single_direction_document(source, options, 1200, 25, Direction::ACROSS));
      docs.push_back(build_single_direction_document(source, options, 1200, 25, Direction::DOWN));
      pages = paginate_flow({{docs[0].get(), 0}, {docs[1].get(), docs[0]->size().height() + 60}}, first_room, room,
                            1350, 2);
    } else {
      docs.push_back(build_clues_document(source, options, 2180, 25));
      pages = paginate_columns(*docs[0], first_room, room);
    }
    QVERIFY(pages);
    std::vector<const QTextDocument*> raw;
    for (const DocPtr& d : docs) raw.push_back(d.get());
    const Check check = check_pages(*pages, raw, first_room, room);
    QVERIFY2(check.fault.isEmpty(), qPrintable(check.fault));
    for (const PageSlices& page : pages->more) QVERIFY(slices_extent(page).second <= room + 0.01);

    // The clue's lines spread over several columns.
    std::vector<const PageSlices*> all = {&pages->first};
    for (const PageSlices& p : pages->more) all.push_back(&p);
    const QTextBlock clue = docs[0]->find(QStringLiteral("piece0001")).block();
    QVERIFY(clue.isValid() && clue.text().endsWith(QStringLiteral("piece0600 (5)")));
    const std::vector<QRectF> lines = lines_of(*docs[0], clue);
    std::set<std::pair<size_t, double>> holding;  // by page and column
    for (size_t page = 0; page < all.size(); ++page) {
      for (const DocSlice& s : *all[page]) {
        if (s.doc == docs[0].get() &&
            std::any_of(lines.begin(), lines.end(), [&](const QRectF& l) { return s.source.contains(l.center()); }))
          holding.insert({page, s.at.x()});
      }
    }
    QVERIFY2(holding.size() >= 3, qPrintable(QString::number(holding.size())));
  }
};

QTEST_MAIN(TestListPages)
#include "test_list_pages.moc"
