// Export timings for crosswords of 50, 200 and 1,000 words: the PDF (also of
// 600 words whose clues end in an emoji or in a word of a shaped script),
// the PNG set (also with clues as long as a dictionary's definitions), and the
// export dialog's opening until its preview is drawn; for big crosswords
// also the export as the user feels it, from the click on "Export
// Crossword" (the dialog made) until the PDF is written, and the longest
// time the window's thread did not answer meanwhile. Runs offscreen.
#include "bench_words.h"
#include "crossword/engine.h"
#include "export/export_fit.h"
#include "export/render_state.h"
#include "export_dialog/export_dialog.h"
#include "export_dialog/export_preview_panel.h"
#include "export_output/page_output.h"
#include "export_pdf_text/pdf_drawing.h"
#include "export_pdf_text/pdf_text_map.h"
#include "grid/grid_view.h"
#include "grid/scene_snapshot.h"
#include "main.h"
#include "ui/dialog_provider.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// The first `n` words of the list; past its end, pairs of its words joined
// into one (distinct, letters only). Big crosswords, from 2,000 words on,
// are made-up words, as a big import brings.
QStringList word_list(int n) {
  if (n >= 2000) return made_up_word_list(n, 11);
  static const QStringList all = bench_words();
  QStringList words = all.mid(0, n);
  for (int i = 0; words.size() < n; ++i) words << all[i % all.size()] + all[(i * 7 + 3) % all.size()];
  return words;
}

struct Crossword {
  GridStatePtr grid;
  ClueMap clues;
  std::unique_ptr<CrosswordView> view;
  SceneSnapshotPtr scene;  // the view's scene, copied once it has settled

  ExportSource source() const {
    ExportSource s;
    s.grid = grid;
    s.clues = clues;
    s.title = QStringLiteral("Benchmark Crossword");
    s.scene = scene;
    s.theme = FLOWER_GARDEN;
    return s;
  }
};

// A clue as long as a dictionary's definition, about 200 characters.
QString long_clue(const QString& word, int i) {
  static const QStringList all = bench_words();
  QString clue = QStringLiteral("Something known as ") + word.toLower() + QStringLiteral(", which is");
  for (int k = 0; clue.size() < 200; ++k) clue += QLatin1Char(' ') + all[(i * 31 + k * 17) % all.size()].toLower();
  return clue + QLatin1Char('.');
}

// The kinds of clue: "A clue for word", as long as a dictionary's
// definition, the short one ending in an emoji beyond U+FFFF or in a
// word of a script shaped in clusters (Thai, Devanagari, Tamil, ...); a
// Hebrew word, a number and the word, right-to-left first ("אבג 1000
// word ...", whose lines are drawn in another order than typed) and Latin
// first ("word 1000 אבג ..."), each going on over three lines; and short
// clues of several scripts (an Arabic or Hebrew word or two, digits of
// Devanagari or Arabic, a Latin word, now and then an emoji) beside Latin
// clues of the same lengths.
enum class Clues { SHORT, LONG, EMOJI, SCRIPTS, RIGHT_TO_LEFT_FIRST, LATIN_FIRST, MIXED, MIXED_IN_LATIN };

// What a right-to-left-first or Latin-first clue goes on with, over three
// lines of the list at the size a big list is fitted to.
const QString& three_lines() {
  static const QString more =
      QStringLiteral(" and then some more plain words that a long clue goes on with").repeated(4);
  return more;
}

// A short clue of several scripts, 30 to 60 characters.
QString mixed_clue(const QString& word, int i) {
  static const QStringList right_to_left = QStringLiteral("كتاب שלום مدينة עולם نهر ספר قمر").split(u' ');
  static const QStringList digits = {QStringLiteral("١٢"), QStringLiteral("३४"), QStringLiteral("٥٦٧"),
                                     QStringLiteral("९८")};
  static const QStringList emoji = QStringLiteral("🍕 🌍 🚀 🎸").split(u' ');
  QString clue = right_to_left[i % right_to_left.size()] + QLatin1Char(' ') + digits[i % digits.size()] +
                 QStringLiteral(" for ") + word.toLower();
  if (i % 2 == 0) clue += QLatin1Char(' ') + right_to_left[(i * 3 + 1) % right_to_left.size()];
  if (i % 5 == 0) clue += QLatin1Char(' ') + emoji[i % emoji.size()];
  while (clue.size() < 30 + i % 31) clue += QStringLiteral(" and");
  return clue;
}

// A Latin clue as long as the mixed one.
QString latin_clue_as_long(const QString& word, int i) {
  const QString mixed = mixed_clue(word, i);
  QString clue = QStringLiteral("A clue for ") + word.toLower();
  while (clue.size() < mixed.size()) clue += QStringLiteral(" word");
  return clue.left(mixed.size());
}

QString clue_for(const QString& word, int i, Clues kind) {
  static const QStringList emoji =
      QStringLiteral("🍕 🍔 🍟 🐅 🐆 🌍 🚀 🎉 🎸 🐙 🦊 🍩").split(QLatin1Char(' '));
  static const QStringList shaped = QStringLiteral("น้ำ हिन्दी क्षत्रिय தமிழ் ខ្មែរ မြန်မာ שָׁלוֹם แม่น้ำ").split(QLatin1Char(' '));
  const QString clue = QStringLiteral("A clue for ") + word.toLower();
  switch (kind) {
    case Clues::LONG:
      return long_clue(word, i);
    case Clues::EMOJI:
      return clue + QLatin1Char(' ') + emoji[i % emoji.size()];
    case Clues::SCRIPTS:
      return clue + QLatin1Char(' ') + shaped[i % shaped.size()];
    case Clues::RIGHT_TO_LEFT_FIRST:
      return QStringLiteral("אבג %1 %2").arg(1000 + i).arg(word.toLower()) + three_lines();
    case Clues::LATIN_FIRST:
      return QStringLiteral("%2 %1 אבג").arg(1000 + i).arg(word.toLower()) + three_lines();
    case Clues::MIXED:
      return mixed_clue(word, i);
    case Clues::MIXED_IN_LATIN:
      return latin_clue_as_long(word, i);
    case Clues::SHORT:
      break;
  }
  return clue;
}

// One laid-out crossword per size (and kind of clue), shown in a settled
// grid view.
const Crossword& crossword(int n, Clues kind = Clues::SHORT) {
  static std::map<std::pair<int, Clues>, Crossword> made;
  auto it = made.find({n, kind});
  if (it != made.end()) return it->second;
  Crossword c;
  const QStringList words = word_list(n);
  CrosswordEngine engine;
  c.grid = std::make_shared<GridState>(engine.build_with_seed(words, 1234).grid);
  for (int i = 0; i < words.size(); ++i) c.clues.insert_or_assign(words[i], clue_for(words[i], i, kind));
  CrosswordView::set_animation_time_scale(0.001);
  c.view = std::make_unique<CrosswordView>();
  c.view->resize(1200, 800);
  c.view->update_grid(c.grid);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 100) QCoreApplication::processEvents();
  c.view->finish_transition();
  c.scene = SceneSnapshot::take(*c.view);
  return made.emplace(std::pair(n, kind), std::move(c)).first->second;
}

// The process's peak resident memory is set back to what it holds now
// (Linux: "5" to /proc/self/clear_refs), so that the peak read afterwards is
// the peak of what ran in between. False where the system does not allow it.
bool reset_peak_memory() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The peak resident memory since the last reset, in MB (VmHWM).
double peak_memory_mb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Writes the PDF (`pdf`) or the PNG set; reports the process's peak memory
// while writing, the crossword and its view included ("peak_MB").
void export_with_peak(benchmark::State& state, bool pdf, Clues clues = Clues::SHORT,
                      const ExportOptions& options = ExportOptions()) {
  const Crossword& c = crossword(static_cast<int>(state.range(0)), clues);
  QTemporaryDir dir;
  double peak = 0;
  bool measured = true;
  for (auto _ : state) {
    state.PauseTiming();
    measured = reset_peak_memory() && measured;
    state.ResumeTiming();
    if (pdf)
      write_pdf(c.source(), options, Orientation::PORTRAIT, dir.filePath(QStringLiteral("c.pdf")));
    else
      write_png_set(c.source(), options, Orientation::PORTRAIT, dir.path(), QStringLiteral("c"));
    peak = std::max(peak, peak_memory_mb());
  }
  if (measured) state.counters["peak_MB"] = peak;
  state.SetComplexityN(state.range(0));
}

void BM_export_pdf(benchmark::State& state) { export_with_peak(state, true); }

void BM_export_png_set(benchmark::State& state) { export_with_peak(state, false); }

// The PDF of the same crossword with clues that end in an emoji, or in a
// word of a script shaped in clusters, whose text the file is given after
// the writer.
void BM_export_pdf_emoji(benchmark::State& state) { export_with_peak(state, true, Clues::EMOJI); }

void BM_export_pdf_scripts(benchmark::State& state) { export_with_peak(state, true, Clues::SCRIPTS); }

// The PDF of clues that begin with a Hebrew word, beside the same clues
// Latin first: the lines drawn in another order than typed are marked in
// proportion to them.
void BM_export_pdf_right_to_left_first(benchmark::State& state) {
  export_with_peak(state, true, Clues::RIGHT_TO_LEFT_FIRST);
}

void BM_export_pdf_latin_first(benchmark::State& state) { export_with_peak(state, true, Clues::LATIN_FIRST); }

// The PDF of short clues of several scripts, beside Latin clues of the same
// lengths.
void BM_export_pdf_mixed(benchmark::State& state) { export_with_peak(state, true, Clues::MIXED); }

void BM_export_pdf_mixed_in_latin(benchmark::State& state) { export_with_peak(state, true, Clues::MIXED_IN_LATIN); }

// The text of a PDF of `lines` lines, each a distinct four-letter Hebrew
// word, a number and "word", put right after the writer (the time): the
// marking of the lines drawn in another order than typed, its steps
// ("steps") in proportion to the lines.
void BM_pdf_marking(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  QStringList text;
  for (int i = 0; i < lines; ++i) {
    QString word;
    for (int k = 0, n = i; k < 4; ++k, n /= 22) word += QChar(char16_t(0x05D0 + n % 22));
    text << word + QStringLiteral(" %1 word").arg(i);
  }
  QTextDocument doc;
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(24);
  font.setHintingPreference(QFont::PreferNoHinting);
  doc.setDefaultFont(font);
  doc.setPlainText(text.join(u'\n'));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  DrawnPages pages;
  {
    PdfDrawing writer(&buffer);
    writer.set_resolution(300);
    writer.add_documents({&doc});
    QPainter painter(&writer);
    doc.drawContents(&painter);
    painter.end();
    pages = writer.take_drawn();
  }
  const DrawnText drawn = drawn_text(text, {font}, pages);
  std::size_t steps = 0;
  for (auto _ : state) {
    steps = 0;
    benchmark::DoNotOptimize(add_missing_text(buffer.data(), drawn, {}, &steps));
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.SetComplexityN(lines);
}

// The PNG set of a list with long clues at the smallest size the dialog
// fits a long list to: the clue strip is its tallest image ("strip_px" rows).
void BM_export_png_set_long_clues(benchmark::State& state) {
  ExportOptions options;
  options.clue_font_pt = export_fit::MIN_FONT_PT;
  options.answer_font_pt = export_fit::MIN_FONT_PT;
  export_with_peak(state, false, Clues::LONG, options);
  const Crossword& c = crossword(static_cast<int>(state.range(0)), Clues::LONG);
  const RenderState rs = build_render_state(c.source(), options, Orientation::PORTRAIT);
  state.counters["strip_px"] = rs.title_h + rs.title_gap + rs.clues_doc->size().height() + 2 * options.margin_v;
}

// The bare grid alone, the biggest image of the set.
void BM_export_empty_grid(benchmark::State& state) {
  const Crossword& c = crossword(static_cast<int>(state.range(0)));
  QTemporaryDir dir;
  const QRectF rect = c.view->scene()->itemsBoundingRect();
  for (auto _ : state) write_empty_grid_png(c.source(), rect, dir.filePath(QStringLiteral("e.png")));
  state.SetComplexityN(state.range(0));
}

// The longest time the window's thread went without running its event loop
// while it watched: a timer of its own ticks every few milliseconds, and
// the gaps between the ticks are noted.
class StallWatch {
 public:
  StallWatch() {
    _timer.setInterval(5);
    QObject::connect(&_timer, &QTimer::timeout, [this] { _note(); });
    _clock.start();
    _timer.start();
  }
  // The longest gap, up to now, in milliseconds.
  double longest_ms() {
    _note();
    return static_cast<double>(_longest) / 1e6;
  }

 private:
  void _note() {
    const qint64 now = _clock.nsecsElapsed();
    _longest = std::max(_longest, now - _last);
    _last = now;
  }
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = 0;
  qint64 _longest = 0;
};

// Runs the event loop, idle as the user's is, until `done` holds (looked
// at every 2 ms), for at most a minute.
template <typename Done>
void run_until(Done done) {
  if (done()) return;
  QEventLoop loop;
  QTimer look;
  look.setInterval(2);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
  look.start();
  loop.exec();
}

// Opening the export dialog: from its making until its first pages are on
// show ("first_ms") and until every page is drawn (the time), the fit of the
// text sizes included ("stall_ms": the window's longest silence meanwhile).
void BM_export_dialog_open(benchmark::State& state) {
  const Crossword& c = crossword(static_cast<int>(state.range(0)));
  double stall = 0;
  double first = 0;
  for (auto _ : state) {
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    ExportDialog dialog(c.grid, c.clues, c.view.get(), nullptr, QStringLiteral("Benchmark Crossword"), nullptr);
    bool ready = false;
    QObject::connect(&dialog, &ExportDialog::preview_ready, [&] { ready = true; });
    dialog.show();
    const auto* preview = dialog.findChild<ExportPreviewPanel*>(QStringLiteral("exportPreview"));
    run_until([&] { return preview && !preview->pages().empty(); });
    first = std::max(first, static_cast<double>(t.nsecsElapsed()) / 1e6);
    run_until([&] { return ready; });
    stall = std::max(stall, watch.longest_ms());
  }
  state.counters["first_ms"] = first;
  state.counters["stall_ms"] = stall;
  state.SetComplexityN(state.range(0));
}

// The answers of a user who exports into one folder, overwriting.
class ExportAnswers : public DialogProvider {
 public:
  explicit ExportAnswers(QString folder) : _folder(std::move(folder)) {}
  QString get_existing_directory(QWidget*, const QString&, const QString&) override { return _folder; }
  QMessageBox::StandardButton question(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                       QMessageBox::StandardButton) override {
    return QMessageBox::Yes;
  }
  void critical(QWidget*, const QString&, const QString& text) override { failure = text; }
  void information(QWidget*, const QString&, const QString&) override {}
  QString failure;

 private:
  QString _folder;
};

// The export as the user feels it, the PDF alone ticked (or the PNG set
// alone): from the click on "Export Crossword" (the dialog made and shown,
// its fit and preview under way) through the click on "Export…", as soon as
// it takes one, until the files are written ("stall_ms": the window's
// longest silence throughout).
void BM_export_click_to_file(benchmark::State& state) {
  const bool pdf = state.range(1) == 0;
  const Crossword& c = crossword(static_cast<int>(state.range(0)));
  QTemporaryDir dir;
  ExportAnswers answers(dir.path());
  double stall = 0;
  bool written = false;
  for (auto _ : state) {
    StallWatch watch;
    ExportDialog dialog(c.grid, c.clues, c.view.get(), nullptr, QStringLiteral("Benchmark Crossword"), nullptr);
    dialog.set_dialog_provider(&answers);
    for (const char* name : {"formatPdf", "formatPng", "formatCsv", "formatTxt"})
      if (auto* box = dialog.findChild<QCheckBox*>(QLatin1String(name)))
        box->setChecked(name == std::string(pdf ? "formatPdf" : "formatPng"));
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("exportButton"));
    if (!button) {
      state.SkipWithError("no export button");
      return;
    }
    bool finished = false;
    QObject::connect(&dialog, &ExportDialog::export_finished, [&](bool ok) {
      finished = true;
      written = ok;
    });
    dialog.show();
    run_until([&] { return button->isEnabled(); });
    button->click();
    run_until([&] { return finished; });
    stall = std::max(stall, watch.longest_ms());
  }
  const QString name =
      pdf ? QStringLiteral("Benchmark_Crossword.pdf") : QStringLiteral("Benchmark_Crossword_empty.png");
  if (!written || !answers.failure.isEmpty() || !QFile::exists(dir.filePath(name)))
    state.SkipWithError("nothing was written");
  state.counters["stall_ms"] = stall;
}

// A slider moved in the open dialog: the time from the end of the 150 ms
// pause to the new preview, in portrait (0) or landscape (1).
void BM_export_preview_after_slider(benchmark::State& state) {
  const Crossword& c = crossword(static_cast<int>(state.range(0)));
  ExportDialog dialog(c.grid, c.clues, c.view.get(), nullptr, QStringLiteral("Benchmark Crossword"), nullptr);
  dialog.show();
  run_until([&] { return !dialog.busy(); });
  QComboBox* orientation = dialog.findChildren<QComboBox*>().value(0);
  if (orientation && orientation->count() == 2) orientation->setCurrentIndex(static_cast<int>(state.range(1)));
  QTimer* pause = nullptr;
  for (QTimer* timer : dialog.findChildren<QTimer*>())
    if (timer->isSingleShot() && timer->interval() == 150) pause = timer;
  QSlider* slider = dialog.findChildren<QSlider*>().value(0);
  if (!pause || !slider) {
    state.SkipWithError("no slider or pause timer");
    return;
  }
  bool ready = false;
  QObject::connect(&dialog, &ExportDialog::preview_ready, [&] { ready = true; });
  run_until([&] { return !dialog.busy(); });
  int step = 0;
  for (auto _ : state) {
    ready = false;
    slider->setValue(slider->value() + ((step++ % 2) != 0 ? 1 : -1));
    QElapsedTimer t;
    t.start();
    run_until([&] { return ready; });
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9 - 0.150);
  }
}

}  // namespace

BENCHMARK(BM_export_preview_after_slider)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseManualTime();
// Crosswords of 50, 200 and 1,000 words, twice each, with the growth; and
// big ones, of 3,000 and 10,000 made-up words.
void by_size(benchmark::internal::Benchmark* b) {
  b->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity();
}
void big(benchmark::internal::Benchmark* b) { b->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1); }

BENCHMARK(BM_export_dialog_open)->Apply(by_size);
BENCHMARK(BM_export_empty_grid)->Apply(by_size);
BENCHMARK(BM_export_pdf)->Apply(by_size);
BENCHMARK(BM_export_png_set)->Apply(by_size);
BENCHMARK(BM_export_dialog_open)->Apply(big);
BENCHMARK(BM_export_pdf)->Apply(big);
BENCHMARK(BM_export_png_set)->Apply(big);
BENCHMARK(BM_export_click_to_file)
    ->Args({200, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({200, 1})
    ->Args({3000, 1})
    ->ArgNames({"words", "png"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// 600 words, with short clues, and with an emoji or a shaped word at the end
// of each.
BENCHMARK(BM_export_pdf)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_export_pdf_emoji)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_export_pdf_scripts)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_export_pdf_right_to_left_first)->Apply(big);
BENCHMARK(BM_export_pdf_latin_first)->Apply(big);
BENCHMARK(BM_export_pdf_mixed)->Apply(big);
BENCHMARK(BM_export_pdf_mixed_in_latin)->Apply(big);
BENCHMARK(BM_pdf_marking)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(BM_export_png_set_long_clues)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The typefaces and fonts of the program itself, so that the text is laid
  // out as the user's is.
  set_up_application();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
