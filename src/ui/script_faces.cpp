#include "ui/script_faces.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QtEndian>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// ---- Reading and writing a font file ----

quint32 read32(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + at));
}

quint16 read16(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData() + at));
}

void append32(QByteArray& data, quint32 value) {
  uchar bytes[4];
  qToBigEndian(value, bytes);
  data.append(reinterpret_cast<const char*>(bytes), 4);
}

void append16(QByteArray& data, quint16 value) {
  uchar bytes[2];
  qToBigEndian(value, bytes);
  data.append(reinterpret_cast<const char*>(bytes), 2);
}

// The sum of `data` as big-endian 32-bit words, the last one padded with
// zeros: a table's checksum.
quint32 checksum(const QByteArray& data) {
  QByteArray padded = data;
  padded.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
  quint32 sum = 0;
  for (qsizetype i = 0; i < padded.size(); i += 4) sum += read32(padded, i);
  return sum;
}

// The tables of a font file of one face, by tag; none when it is not one.
std::optional<std::map<QByteArray, QByteArray>> tables_of(const QByteArray& font) {
  if (font.size() < 12) return std::nullopt;
  const quint32 version = read32(font, 0);
  if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
    return std::nullopt;
  const quint16 count = read16(font, 4);
  if (count == 0 || 12 + qsizetype(count) * 16 > font.size()) return std::nullopt;
  std::map<QByteArray, QByteArray> tables;
  for (quint16 i = 0; i < count; ++i) {
    const qsizetype record = 12 + qsizetype(i) * 16;
    const QByteArray tag = font.mid(record, 4);
    const qint64 offset = read32(font, record + 8);
    const qint64 length = read32(font, record + 12);
    if (offset + length > font.size() || tables.contains(tag)) return std::nullopt;
    tables[tag] = font.mid(qsizetype(offset), qsizetype(length));
  }
  return tables;
}

// A font file of `version` (the first four bytes of the file it was read
// from) holding `tables`, listed by tag, with its checksums.
QByteArray font_of(quint32 version, std::map<QByteArray, QByteArray> tables) {
  QByteArray& head = tables["head"];
  head.replace(8, 4, QByteArray(4, '\0'));  // the whole file's checksum, set last
  const auto count = quint16(tables.size());
  quint16 power = 1;
  quint16 selector = 0;
  while (power * 2 <= count) {
    power = quint16(power * 2);
    ++selector;
  }
  QByteArray out;
  append32(out, version);
  append16(out, count);
  append16(out, quint16(power * 16));
  append16(out, selector);
  append16(out, quint16(count * 16 - power * 16));
  const qsizetype first = 12 + qsizetype(count) * 16;
  QByteArray data;
  qsizetype head_at = 0;
  for (const auto& [tag, table] : tables) {
    out.append(tag);
    append32(out, checksum(table));
    append32(out, quint32(first + data.size()));
    append32(out, quint32(table.size()));
    if (tag == "head") head_at = first + data.size();
    data.append(table);
    data.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
  }
  out.append(data);
  QByteArray adjustment;
  append32(adjustment, 0xB1B0AFBA - checksum(out));
  out.replace(head_at + 8, 4, adjustment);
  return out;
}

// ---- The tables of the copy ----

// A table of substitution rules (GSUB 1.0) that names the script `script`
// with no rules for it: a script list of one script whose default language
// has no feature, and empty lists of features and lookups.
QByteArray empty_substitutions(const QByteArray& script) {
  QByteArray table;
  append16(table, 1);   // major version
  append16(table, 0);   // minor version
  append16(table, 10);  // the script list, after this header
  append16(table, 30);  // the feature list
  append16(table, 32);  // the lookup list
  // The script list (at 10): one record, its script table after it.
  append16(table, 1);
  table.append(script.left(4).leftJustified(4, ' '));
  append16(table, 8);
  // The script table (at 18): its default language after it, no other.
  append16(table, 4);
  append16(table, 0);
  // The default language (at 22): no required feature, no feature.
  append16(table, 0);
  append16(table, 0xFFFF);
  append16(table, 0);
  append16(table, 0);  // the feature list (at 30): none
  append16(table, 0);  // the lookup list (at 32): none
  return table;
}

// A string of a `name` table, as its platform writes it.
struct NameString {
  quint16 platform = 0;
  quint16 encoding = 0;
  quint16 language = 0;
  quint16 id = 0;
  QByteArray bytes;
};

bool is_utf16(const NameString& s) { return s.platform == 0 || s.platform == 3; }

QString text_of(const NameString& s) {
  if (!is_utf16(s)) return QString::fromLatin1(s.bytes);
  QString text;
  for (qsizetype i = 0; i + 1 < s.bytes.size(); i += 2) text += QChar(read16(s.bytes, i));
  return text;
}

QByteArray bytes_of(const NameString& s, const QString& text) {
  if (!is_utf16(s)) return text.toLatin1();
  QByteArray bytes;
  for (const QChar c : text) append16(bytes, c.unicode());
  return bytes;
}

// Name IDs: the family, the unique name, the full name, the PostScript name
// and the typographic family.
constexpr quint16 FAMILY = 1;
constexpr quint16 UNIQUE = 3;
constexpr quint16 FULL = 4;
constexpr quint16 POSTSCRIPT = 6;
constexpr quint16 TYPOGRAPHIC_FAMILY = 16;

// The `name` table `table` (format 0 or 1) with the face's family names and
// PostScript name made the copy's (COPY_SUFFIX); none when it has no
// PostScript name or cannot be read.
std::optional<QByteArray> renamed(const QByteArray& table) {
  if (table.size() < 6) return std::nullopt;
  const quint16 format = read16(table, 0);
  const quint16 count = read16(table, 2);
  const qsizetype storage = read16(table, 4);
  qsizetype records_end = 6 + qsizetype(count) * 12;
  if (format > 1 || records_end > table.size()) return std::nullopt;
  std::vector<NameString> strings;
  auto string_at = [&](qsizetype length, qsizetype offset) -> std::optional<QByteArray> {
    if (storage + offset + length > table.size()) return std::nullopt;
    return table.mid(storage + offset, length);
  };
  for (quint16 i = 0; i < count; ++i) {
    const qsizetype r = 6 + qsizetype(i) * 12;
    const auto bytes = string_at(read16(table, r + 8), read16(table, r + 10));
    if (!bytes) return std::nullopt;
    strings.push_back({read16(table, r), read16(table, r + 2), read16(table, r + 4), read16(table, r + 6), *bytes});
  }
  std::vector<QByteArray> tags;  // the language tags of format 1
  if (format == 1) {
    if (records_end + 2 > table.size()) return std::nullopt;
    const quint16 tag_count = read16(table, records_end);
    records_end += 2 + qsizetype(tag_count) * 4;
    if (records_end > table.size()) return std::nullopt;
    for (quint16 i = 0; i < tag_count; ++i) {
      const qsizetype r = records_end - qsizetype(tag_count - i) * 4;
      const auto bytes = string_at(read16(table, r), read16(table, r + 2));
      if (!bytes) return std::nullopt;
      tags.push_back(*bytes);
    }
  }

  QString postscript;
  for (const NameString& s : strings) {
    if (s.id == POSTSCRIPT && postscript.isEmpty()) postscript = text_of(s);
  }
  if (postscript.isEmpty()) return std::nullopt;
  const QString suffix = QLatin1String(script_faces::COPY_SUFFIX);
  const qsizetype dash = postscript.indexOf(QLatin1Char('-'));
  const QString copy_postscript =
      dash < 0 ? postscript + suffix : postscript.left(dash) + suffix + postscript.mid(dash);
  // Each platform's family, as its family strings give it.
  QStringList families;
  for (const NameString& s : strings) {
    if (s.id == FAMILY || s.id == TYPOGRAPHIC_FAMILY) families << text_of(s);
  }
  // The longest first: a full name begins with the family it is of.
  std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (NameString& s : strings) {
    QString text = text_of(s);
    if (s.id == POSTSCRIPT || s.id == UNIQUE) text.replace(postscript, copy_postscript);
    if (s.id == FAMILY || s.id == TYPOGRAPHIC_FAMILY || s.id == FULL) {
      for (const QString& family : families) {
        if (!family.isEmpty() && text.startsWith(family)) {
          text.insert(family.size(), QLatin1Char(' ') + suffix);
          break;
        }
      }
    }
    s.bytes = bytes_of(s, text);
  }

  QByteArray out;
  QByteArray data;
  append16(out, format);
  append16(out, count);
  append16(out, quint16(records_end));
  for (const NameString& s : strings) {
    append16(out, s.platform);
    append16(out, s.encoding);
    append16(out, s.language);
    append16(out, s.id);
    append16(out, quint16(s.bytes.size()));
    append16(out, quint16(data.size()));
    data.append(s.bytes);
  }
  if (format == 1) {
    append16(out, quint16(tags.size()));
    for (const QByteArray& tag : tags) {
      append16(out, quint16(tag.size()));
      append16(out, quint16(data.size()));
      data.append(tag);
    }
  }
  if (data.size() > 0xFFFF) return std::nullopt;
  return out + data;
}

// ---- The faces of the machine ----

// Deletes a fontconfig object at the end of a scope.
template <typename T, void (*Destroy)(T*)>
struct FcDeleter {
  void operator()(T* p) const {
    if (p) Destroy(p);
  }
};
using PatternPtr = std::unique_ptr<FcPattern, FcDeleter<FcPattern, FcPatternDestroy>>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, FcDeleter<FcObjectSet, FcObjectSetDestroy>>;
using FontSetPtr = std::unique_ptr<FcFontSet, FcDeleter<FcFontSet, FcFontSetDestroy>>;
using LangSetPtr = std::unique_ptr<FcLangSet, FcDeleter<FcLangSet, FcLangSetDestroy>>;

// The font files of the faces that fontconfig lists for `language`, each
// once; the faces of font collections are left out.
QStringList font_files_for(const char* language) {
  QStringList files;
  const PatternPtr pattern(FcPatternCreate());
  const ObjectSetPtr objects(FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr));
  const LangSetPtr languages(FcLangSetCreate());
  if (!pattern || !objects || !languages) return files;
  FcLangSetAdd(languages.get(), reinterpret_cast<const FcChar8*>(language));
  FcPatternAddLangSet(pattern.get(), FC_LANG, languages.get());
  const FontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return files;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    if (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
    const QString path = QFile::decodeName(reinterpret_cast<const char*>(file));
    if (!files.contains(path)) files << path;
  }
  files.sort();
  return files;
}

}  // namespace

namespace script_faces {

QByteArray copy_with_empty_substitutions(const QByteArray& font, const QByteArray& script) {
  auto tables = tables_of(font);
  if (!tables || tables->contains("GSUB") || !tables->contains("head") || (*tables)["head"].size() < 12 ||
      !tables->contains("name"))
    return {};
  const std::optional<QByteArray> names = renamed((*tables)["name"]);
  if (!names) return {};
  (*tables)["name"] = *names;
  (*tables)["GSUB"] = empty_substitutions(script);
  return font_of(read32(font, 0), std::move(*tables));
}

}  // namespace script_faces

void register_script_faces() {
  static const bool registered = [] {
    // Dhivehi, the language written in Thaana.
    for (const QString& path : font_files_for("dv")) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray copy = script_faces::copy_with_empty_substitutions(file.readAll(), "thaa");
      if (!copy.isEmpty()) QFontDatabase::addApplicationFontFromData(copy);
    }
    return true;
  }();
  (void)registered;
}
