// Feeds arbitrary bytes to the CSV import and checks what must hold for any
// input: no crash, an error leaves nothing to import, and the accepted words
// are normalised, unique, new and taken from the rows in order.

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "crossword/word_rules.h"
#include "project/csv_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList listed{"ROSE"};
  const auto result = csv_import::import_bytes(bytes, "/tmp/fuzz.csv", listed);
  if (!result.ok) {
    if (result.error.isEmpty() || !result.rows.isEmpty() || !result.accepted.isEmpty()) std::abort();
    return 0;
  }
  QSet<QString> seen;
  qsizetype next_row = 0;
  for (const auto& [word, clue] : result.accepted) {
    if (seen.contains(word) || listed.contains(word)) std::abort();
    seen.insert(word);
    if (!word_rules::check_batch_word(word, {}).accepted()) std::abort();
    while (next_row < result.rows.size() && result.rows.at(next_row).first != word) ++next_row;
    if (next_row == result.rows.size() || result.rows.at(next_row).second != clue) std::abort();
  }
  return 0;
}
