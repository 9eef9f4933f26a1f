#pragma once
// The text rules shared by the layout engine, the word panel, the CSV import
// and the export: white space, trimming, full upper-casing, the letter test,
// and lengths counted in code points rather than UTF-16 units.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>

namespace text {

// True for the white-space characters: general category Zs and the
// bidirectional classes WS, B and S (tab to carriage return, U+001C-U+001F,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000). U+200B (zero-width space) and U+FEFF are not white space.
bool is_space(char32_t c);

// True for a letter: general category Lu, Ll, Lt, Lm or Lo.
bool is_letter(char32_t c);

// The text with leading and trailing white space removed.
QString strip(const QString& s);

// The words of the text, split at runs of white space; no word is empty.
QStringList split_ws(const QString& s);

// Full, locale-independent upper-casing (one character may become several,
// e.g. U+00DF becomes "SS").
QString upper(const QString& s);

// The number of code points of the text.
qsizetype length(const QString& s);

// Calls `take` with each code point of `s` in turn: a surrogate pair as
// one, a surrogate that pairs with none as itself.
template <typename Take>
void for_each_code_point(QStringView s, Take&& take) {
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
      take(QChar::surrogateToUcs4(c, s[i + 1]));
      ++i;
    } else {
      take(char32_t(c.unicode()));
    }
  }
}

// The text as code points, and back.
std::u32string to_u32(const QString& s);
QString from_u32(const std::u32string& s);
QString from_u32(char32_t c);

// True when every code point is a letter (and the text is not empty).
bool all_letters(const QString& s);

// The text with &, <, >, " and ' replaced by &amp; &lt; &gt; &quot; &#x27;.
QString html_escape(const QString& s);

// The number in fixed-point notation with `decimals` digits after the point,
// rounded from its exact binary value, ties to even (1.125 gives "1.12").
// Independent of the locale.
QString format_fixed(double value, int decimals);

}  // namespace text
