// Lower bounds on the heights of the clue and answer lists: never above the
// laid-out height, close to it when rows are one line, and the searches that
// use them find what laying out every trial size finds.

#include "export/export_documents.h"
#include "export/export_fit.h"
#include "export/export_text.h"
#include "export/height_floor.h"
#include "export/render_state.h"
#include "export_fixtures.h"

#include <QTest>

#include <functional>
#include <map>

using fixtures::Entry;

namespace {

enum class Kind { CLUES, ANSWERS, STACKED, ACROSS, DOWN };

double floor_of(Kind kind, const ExportSource& s, const ExportOptions& o, double width, int pt) {
  switch (kind) {
    case Kind::CLUES:
      return height_floor::clues(s, o, width, pt);
    case Kind::ANSWERS:
      return height_floor::answers(s, o, width, pt, false);
    case Kind::STACKED:
      return height_floor::answers(s, o, width, pt, true);
    case Kind::ACROSS:
      return height_floor::single_direction(s, o, width, pt, Direction::ACROSS);
    case Kind::DOWN:
      break;
  }
  return height_floor::single_direction(s, o, width, pt, Direction::DOWN);
}

double height_of(Kind kind, const ExportSource& s, const ExportOptions& o, double width, int pt) {
  switch (kind) {
    case Kind::CLUES:
      return build_clues_document(s, o, width, pt)->size().height();
    case Kind::ANSWERS:
      return build_answer_document_at_size(s, o, width, pt)->size().height();
    case Kind::STACKED:
      return build_answer_document_stacked_at_size(s, o, width, pt)->size().height();
    case Kind::ACROSS:
      return build_single_direction_document(s, o, width, pt, Direction::ACROSS)->size().height();
    case Kind::DOWN:
      break;
  }
  return build_single_direction_document(s, o, width, pt, Direction::DOWN)->size().height();
}

// The i-th word of a fixture: across words on every other row from the
// left edge, down words in every other column from column 40, so that no
// two of them meet.
void add_ladder_word(GridState& grid, const QString& display, int i, bool across) {
  PlacedWord w;
  w.display_text = display;
  w.text = QString(display).remove(u' ');
  w.word_id = grid.next_id();
  w.direction = across ? Direction::ACROSS : Direction::DOWN;
  w.start_row = across ? 2 * i : 0;
  w.start_col = across ? 0 : 40 + 2 * i;
  grid.add_word(w);
}

// Clues in other scripts, empty and blank clues, a word too long for any
// column, phrases of several words and three-digit numbers.
ExportSource mixed_source() {
  auto grid = std::make_shared<GridState>();
  ClueMap clues;
  const QStringList clue_texts = {
      QString(),
      QStringLiteral("   "),
      QStringLiteral("日本の首都で、とても大きな都市"),
      QStringLiteral("عاصمة مصر"),
      QStringLiteral("Emoji 🧩🧩🧩 and more"),
      QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosispneumonoultramicroscopicsilicovolcanoconiosis"),
      QStringLiteral("A & B <c> \"d\""),
      QStringLiteral("Short"),
  };
  for (int i = 0; i < 120; ++i) {
    const QString display = i % 5 == 0 ? QStringLiteral("ICE CREAM %1").arg(QChar(u'A' + i % 26))
                                       : QStringLiteral("WORD%1").arg(QChar(u'A' + i % 26)) + QString(i / 26 + 1, u'X');
    add_ladder_word(*grid, display, i, i % 3 != 0);
    clues.insert_or_assign(display, clue_texts[i % clue_texts.size()]);
  }
  grid->assign_numbers();
  return fixtures::source_of(grid, clues, QStringLiteral("Mixed"));
}

// Answers in scripts other than Latin, some of them clued in their own
// script, some in Latin, and a few Latin rows among them: rows set wholly
// in faces other than the typeface, and rows that mix them. (Devanagari,
// slow to lay out where no face has it, has fixtures of its own.)
ExportSource other_scripts_source() {
  const QStringList answers = {
      QStringLiteral("ΚΑΦΕΣ"), QStringLiteral("사랑"),   QStringLiteral("مرحبا"), QStringLiteral("日本"),
      QStringLiteral("ΑΘΗΝΑ"), QStringLiteral("МОСКВА"), QStringLiteral("שלום"),  QStringLiteral("PIZZA"),
      QStringLiteral("ИГРА"),  QStringLiteral("서울"),   QStringLiteral("ÉTÉ"),
  };
  const QStringList clue_texts = {
      QString(),
      QStringLiteral("Столица России"),
      QStringLiteral("사랑 in Korean"),
      QStringLiteral("한국의 수도"),
      QStringLiteral("عاصمة مصر"),
      QStringLiteral("Italian pie 🍕"),
      QStringLiteral("日本の首都で、とても大きな都市"),
  };
  auto grid = std::make_shared<GridState>();
  ClueMap clues;
  for (int i = 0; i < 24; ++i) {
    const QString display = answers[i % answers.size()] + QString(i / answers.size(), answers[i % answers.size()][0]);
    add_ladder_word(*grid, display, i, i % 2 == 0);
    clues.insert_or_assign(display, clue_texts[i % clue_texts.size()]);
  }
  grid->assign_numbers();
  return fixtures::source_of(grid, clues, QStringLiteral("Scripts"));
}

ExportSource source_named(const QString& name) {
  if (name == QLatin1String("one-line rows")) return fixtures::source_of(fixtures::long_grid(45, 38), {}, "One line");
  if (name == QLatin1String("wrapping clues")) {
    ClueMap clues;
    const auto grid = fixtures::long_grid(50, 41, &clues);
    return fixtures::source_of(grid, clues, "Wrapping");
  }
  if (name == QLatin1String("mixed scripts")) return mixed_source();
  if (name == QLatin1String("other scripts")) return other_scripts_source();
  if (name == QLatin1String("40 Devanagari answers")) return fixtures::devanagari_source(20, 20);
  if (name == QLatin1String("20 Devanagari answers")) return fixtures::devanagari_source(10, 10);
  if (name == QLatin1String("across only"))
    return fixtures::source_of(fixtures::grid_of({{"CAT", 0, 0, Direction::ACROSS}, {"OWL", 2, 0, Direction::ACROSS}}),
                               fixtures::clues_of({{"CAT", "Pet"}}), "Across");
  return fixtures::source_of(fixtures::grid_of({{"SEA LION", 0, 0, Direction::DOWN}}), {}, "One");
}

}  // namespace

Q_DECLARE_METATYPE(Kind)

class TestHeightFloor : public QObject {
  Q_OBJECT

 private slots:
  void never_above_the_laid_out_height_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("font");
    for (const char* name : {"one-line rows", "across only", "one word"})
      QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("Quicksand");
    // Every typeface: two of them have bold lines lower than regular ones,
    // and the numbers are bold.
    for (const QString& font : export_font_families()) {
      for (const char* name : {"wrapping clues", "mixed scripts", "other scripts", "40 Devanagari answers"})
        QTest::addRow("%s, %s", name, qPrintable(font)) << QString::fromLatin1(name) << font;
    }
  }

  void never_above_the_laid_out_height() {
    QFETCH(QString, fixture);
    QFETCH(QString, font);
    const ExportSource s = source_named(fixture);
    for (double spacing : {0.8, 2.0}) {
      ExportOptions o;
      o.export_font = font;
      o.clue_line_spacing = spacing;
      o.answer_line_spacing = spacing;
      for (double width : {2180.0, 420.0}) {
        for (int pt : {7, 25, 60}) {
          for (Kind kind : {Kind::CLUES, Kind::ANSWERS, Kind::STACKED, Kind::ACROSS, Kind::DOWN}) {
            const double floor = floor_of(kind, s, o, width, pt);
            const double height = height_of(kind, s, o, width, pt);
            QVERIFY2(floor >= 0 && floor <= height,
                     qPrintable(QStringLiteral("kind %1, spacing %2, width %3, %4 pt: floor %5, height %6")
                                    .arg(static_cast<int>(kind))
                                    .arg(spacing)
                                    .arg(width)
                                    .arg(pt)
                                    .arg(floor)
                                    .arg(height)));
          }
        }
      }
    }
  }

  void close_when_every_row_is_one_line_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("clues") << Kind::CLUES;
    QTest::newRow("answers") << Kind::ANSWERS;
    QTest::newRow("stacked answers") << Kind::STACKED;
    QTest::newRow("across") << Kind::ACROSS;
    QTest::newRow("down") << Kind::DOWN;
  }

  void close_when_every_row_is_one_line() {
    QFETCH(Kind, kind);
    // 45 rows across and 38 down, none of them wrapping: the floor is the
    // height within the pixel it gives away for rounding, so that it rules
    // out sizes that are too tall by a single row.
    const ExportSource s = source_named(QStringLiteral("one-line rows"));
    const ExportOptions o;
    for (int pt : {25, 42, 60}) {
      const double floor = floor_of(kind, s, o, 2180, pt);
      const double height = height_of(kind, s, o, 2180, pt);
      QVERIFY2(height - floor <= 2,
               qPrintable(QStringLiteral("%1 pt: floor %2, height %3").arg(pt).arg(floor).arg(height)));
    }
  }

  // The searches pass over sizes by their floors; what they return is what
  // laying out every size they try would return.
  void searches_find_what_laying_out_every_size_finds_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("font");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<int>>("sizes");  // rooms as tall as the list at these sizes, and near them
    const QString quicksand = QStringLiteral("Quicksand");
    QTest::newRow("wrapping clues") << QStringLiteral("wrapping clues") << quicksand << 1200.0 << QList<int>{9, 31};
    QTest::newRow("mixed scripts") << QStringLiteral("mixed scripts") << quicksand << 1200.0 << QList<int>{9, 31};
    for (const QString& font : export_font_families()) {
      QTest::addRow("other scripts, %s", qPrintable(font))
          << QStringLiteral("other scripts") << font << 1200.0 << QList<int>{9, 31};
    }
    // The portrait answer page at its usual size and the landscape one (the
    // clue column) at the size of its column: Devanagari rows are lower than
    // Latin ones in Palatino.
    const QString palatino = QStringLiteral("Palatino");
    QTest::newRow("40 Devanagari answers, Palatino")
        << QStringLiteral("40 Devanagari answers") << palatino << 2180.0 << QList<int>{40};
    QTest::newRow("20 Devanagari answers, Palatino")
        << QStringLiteral("20 Devanagari answers") << palatino << (A4_LONG_PX - 300) * (1 - GRID_COL_FRAC) - 150
        << QList<int>{53};
  }

  void searches_find_what_laying_out_every_size_finds() {
    QFETCH(QString, fixture);
    QFETCH(QString, font);
    QFETCH(double, width);
    QFETCH(QList<int>, sizes);
    const ExportSource s = source_named(fixture);
    ExportOptions o;
    o.export_font = font;
    o.clue_line_spacing = 0.9;
    auto point_size = [](const DocPtr& doc) { return doc->defaultFont().pointSize(); };
    // The plain searches: every size tried is laid out.
    auto bisect = [](int low, int high, int fallback, double max_height, const std::function<double(int)>& height) {
      int best = fallback;
      while (low <= high) {
        const int mid = (low + high) / 2;
        if (height(mid) <= max_height) {
          best = mid;
          low = mid + 1;
        } else {
          high = mid - 1;
        }
      }
      return best;
    };
    // Each size of each list laid out once.
    std::map<std::pair<Kind, int>, double> heights;
    auto height_at = [&](Kind kind) {
      return [&, kind](int pt) {
        const auto key = std::pair(kind, pt);
        if (!heights.contains(key)) heights[key] = height_of(kind, s, o, width, pt);
        return heights[key];
      };
    };
    const auto clues_h = height_at(Kind::CLUES);
    const auto answers_h = height_at(Kind::ANSWERS);
    const auto stacked_h = height_at(Kind::STACKED);
    const auto down_h = height_at(Kind::DOWN);
    // Rooms at, just under and between the heights of a few sizes.
    for (int at_pt : sizes) {
      for (double slack : {-1.0, 0.0, 40.0}) {
        const double room_clues = clues_h(at_pt) + slack;
        QCOMPARE(build_dynamic_clues_document(s, o, width, room_clues).second, bisect(10, 80, 10, room_clues, clues_h));
        const double room_answers = answers_h(at_pt) + slack;
        QCOMPARE(point_size(build_answer_list_document(s, o, width, room_answers)),
                 bisect(10, 80, 10, room_answers, answers_h));
        const double room_stacked = stacked_h(at_pt) + slack;
        QCOMPARE(point_size(build_answer_list_stacked_document(s, o, width, room_stacked, 8)),
                 bisect(8, 60, 8, room_stacked, stacked_h));
        const double room_down = down_h(at_pt) + slack;
        QCOMPARE(build_dynamic_single_direction_document(s, o, width, room_down, Direction::DOWN).second,
                 bisect(8, 80, 8, room_down, down_h));
        // One point smaller at a time from 40, not below 7.
        int step_pt = 40;
        while (step_pt > 7 && answers_h(step_pt) > room_answers) --step_pt;
        QCOMPARE(point_size(build_answer_list_document_at_pt(s, o, width, room_answers, 40, 7)), step_pt);
      }
    }
  }

  void landscape_lists_shrink_as_when_every_size_is_laid_out_data() {
    QTest::addColumn<int>("clue_pt");
    QTest::addColumn<int>("margin_v");
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("devanagari");  // clues in Devanagari
    const QString quicksand = QStringLiteral("Quicksand");
    QTest::newRow("user's size fits") << 12 << 150 << quicksand << false;
    QTest::newRow("shrinks") << 40 << 150 << quicksand << false;
    QTest::newRow("shrinks, tall margins") << 60 << 400 << quicksand << false;
    QTest::newRow("nothing fits") << 30 << 1000 << quicksand << false;
    // The typefaces whose bold numbers are lower than their regular lines.
    for (const char* font : {"Palatino", "Didot"}) {
      QTest::addRow("Devanagari clues shrink, %s", font) << 60 << 150 << QString::fromLatin1(font) << true;
      QTest::addRow("Devanagari clues shrink, tall margins, %s", font)
          << 60 << 400 << QString::fromLatin1(font) << true;
    }
  }

  void landscape_lists_shrink_as_when_every_size_is_laid_out() {
    QFETCH(int, clue_pt);
    QFETCH(int, margin_v);
    QFETCH(QString, font);
    QFETCH(bool, devanagari);
    ClueMap clues;
    const auto grid = fixtures::long_grid(22, 18, &clues);
    if (devanagari) {
      for (const auto& [id, w] : grid->words())
        clues.insert_or_assign(w.display_text,
                               QStringLiteral("भारत की राजधानी ") + QChar(char16_t(0x0915 + w.number % 33)));
    }
    const ExportSource s = fixtures::source_of(grid, clues, "Landscape");
    ExportOptions o;
    o.export_font = font;
    o.clue_font_pt = clue_pt;
    o.margin_v = margin_v;
    const double room = landscape_clue_room(s, o);
    // The user's size, else the largest fitting size from 25 below it, else 25.
    int expected = clue_pt;
    if (landscape_clue_lists_height(s, o, clue_pt) > room) {
      int low = std::min(clue_pt, 25);
      int high = clue_pt - 1;
      expected = low;
      while (low <= high) {
        const int mid = (low + high) / 2;
        if (landscape_clue_lists_height(s, o, mid) <= room) {
          expected = mid;
          low = mid + 1;
        } else {
          high = mid - 1;
        }
      }
    }
    const RenderState state = build_render_state(s, o, Orientation::LANDSCAPE, RenderPurpose::PAGES_ONLY);
    QCOMPARE(state.ls_data->across_doc->defaultFont().pointSize(), expected);
    QCOMPARE(state.ls_data->down_doc->defaultFont().pointSize(), expected);
    QVERIFY(landscape_clue_lists_floor(s, o, expected) <= landscape_clue_lists_height(s, o, expected));
  }
};

QTEST_MAIN(TestHeightFloor)
#include "test_height_floor.moc"
