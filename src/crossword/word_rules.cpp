/*
 * Both checks normalise the phrase, leave the verdict EMPTY if nothing remains, then test its
 * length before its presence in the list; the first rule broken decides. Blanks are dropped only
 * for the tests on letters, while the list is searched for the phrase with its blanks.
 */
#include "crossword/word_rules.h"

#include "common/text.h"

namespace word_rules {

namespace {

QString without_blanks(const QString& s) {
  QString out = s;
  out.remove(QLatin1Char(' '));
  return out;
}

bool is_ascii_upper_or_blank(QChar c) {
  return c == QLatin1Char(' ') || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

WordCheck check_typed_word(const QString& raw, const QStringList& listed) {
  WordCheck result;
  const QString normal = text::upper(text::strip(raw));
  if (normal.isEmpty()) return result;

  QString kept;
  kept.reserve(normal.size());
  for (QChar c : normal)
    if (is_ascii_upper_or_blank(c)) kept += c;
  // Dropping characters can bare a blank at an end: "1 CAT" leaves " CAT", which would miss a
  // listed "CAT".
  const QString cleaned = text::strip(kept);

  result.phrase = cleaned;
  // Compared with the normalised text, so trimming and upper-casing alone don't count.
  result.cleaned = cleaned != normal;
  if (text::length(without_blanks(cleaned)) < 2)
    result.verdict = Verdict::TOO_SHORT;
  else if (listed.contains(cleaned))
    result.verdict = Verdict::ALREADY_LISTED;
  else
    result.verdict = Verdict::ACCEPTED;
  return result;
}

WordCheck check_batch_word(const QString& raw, const QSet<QString>& listed) {
  WordCheck result;
  const QString normal = text::upper(text::strip(raw));
  if (normal.isEmpty()) return result;

  result.phrase = normal;
  const QString letters = without_blanks(normal);
  // Length goes first: "7" is TOO_SHORT, "R2" NOT_LETTERS.
  if (text::length(letters) < 2)
    result.verdict = Verdict::TOO_SHORT;
  else if (!text::all_letters(letters))
    result.verdict = Verdict::NOT_LETTERS;
  else if (listed.contains(normal))
    result.verdict = Verdict::ALREADY_LISTED;
  else
    result.verdict = Verdict::ACCEPTED;
  return result;
}

}  // namespace word_rules
