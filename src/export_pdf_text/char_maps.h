#pragma once
// The ToUnicode maps of the PDF's fonts, which give each glyph code its
// text: read as Qt's PDF writer makes them and written anew, and the UTF-16
// code units their texts are kept in. Text and bytes alone.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>

// A glyph's text as UTF-16 code units.
using Utf16 = QList<char16_t>;
using CharMap = std::map<quint32, Utf16>;

// The glyph-to-text entries of a ToUnicode map as the writer makes them:
// two-byte codes, "bfchar" and "bfrange" entries (a range with a first
// text, or with an array of texts). None for anything else.
std::optional<CharMap> read_char_map(const QByteArray& data);
// `map` as a ToUnicode map of two-byte codes, in "bfchar" entries.
QByteArray write_char_map(const CharMap& map);

// `units` as four hexadecimal digits each, upper case.
QByteArray hex_of(QStringView units);
// Appends `value` to `out` as four hexadecimal digits, upper case.
void append_hex4(QByteArray& out, quint16 value);
// Writes `value` over the four digits at `at` as append_hex4 writes them.
void write_hex4(char* at, quint16 value);
QStringView view_of(const Utf16& units);
Utf16 utf16_of(char32_t code_point);
// The one character `units` hold; none for fewer or more.
std::optional<char32_t> code_point_of(const Utf16& units);
