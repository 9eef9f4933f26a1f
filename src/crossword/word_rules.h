#pragma once
// Which phrases the word list accepts. The word input and a batch of words
// (an import) share one notion of a listed phrase: trimmed of white space,
// upper-cased with the full case mapping, at least two letters once blanks are
// left out, and not listed yet. They differ in what happens to characters
// that are not letters: the word input keeps only A to Z and blanks, a batch
// refuses a phrase holding anything but letters (of any script) and blanks.

#include <QSet>
#include <QString>
#include <QStringList>

namespace word_rules {

enum class Verdict {
  ACCEPTED,
  EMPTY,           // nothing but white space
  TOO_SHORT,       // fewer than 2 characters once blanks are left out
  NOT_LETTERS,     // (batch only) a character that is neither a letter nor a blank
  ALREADY_LISTED,  // the normalised phrase is in the list already
};

struct WordCheck {
  Verdict verdict = Verdict::EMPTY;
  // The phrase as it would be listed (also filled in for AlreadyListed and,
  // for the word input, for TooShort).
  QString phrase;
  // Word input only: characters other than A to Z and blanks were removed.
  bool cleaned = false;

  bool accepted() const { return verdict == Verdict::ACCEPTED; }
};

// A phrase typed into the word input, checked against the listed phrases.
WordCheck check_typed_word(const QString& raw, const QStringList& listed);

// A phrase of a batch (an import), checked against the listed phrases. A
// batch checks many phrases against a list that grows as it goes: the set
// keeps each check independent of the list's length.
WordCheck check_batch_word(const QString& raw, const QSet<QString>& listed);

}  // namespace word_rules
