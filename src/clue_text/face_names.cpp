/*
 * Reads PostScript names straight from a font's raw name table and uses them to compare faces.
 * Reads are bounds-checked, so a missing or cut-off table yields an empty name.
 */
#include "clue_text/face_names.h"

#include <QByteArray>
#include <QRawFont>

namespace face_names {

QString postscript_name(const QRawFont& font) {
  if (!font.isValid()) return {};
  const QByteArray table = font.fontTable("name");
  auto u16 = [&](qsizetype at) {
    return at >= 0 && at + 2 <= table.size() ? (quint8(table[at]) << 8) | quint8(table[at + 1]) : -1;
  };
  const int count = u16(2);
  const int storage = u16(4);
  if (count < 0 || storage < 0) return {};
  QString mac_name;
  for (int i = 0; i < count; ++i) {
    const qsizetype record = 6 + 12LL * i;
    const int platform = u16(record);
    const int name_id = u16(record + 6);
    const int length = u16(record + 8);
    const int offset = u16(record + 10);
    // The offset is the last field of the 12-byte record, so once it can be read the fields before
    // it can be too. If it can't, later records lie beyond the end as well.
    if (offset < 0) break;
    if (name_id != 6) continue;
    const qsizetype start = qsizetype(storage) + offset;
    if (start + length > table.size()) continue;
    const QByteArray bytes = table.mid(start, length);
    if (platform == 0 || platform == 3) {
      QString name;
      for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
        name += QChar(char16_t((quint8(bytes[k]) << 8) | quint8(bytes[k + 1])));
      if (!name.isEmpty()) return name;
      continue;
    }
    // Kept only as a fallback: a non-empty UTF-16 name in a later record still wins.
    if (platform == 1 && mac_name.isEmpty()) mac_name = QString::fromLatin1(bytes);
  }
  return mac_name;
}

bool same_face(const QRawFont& a, const QRawFont& b) {
  if (a == b) return true;
  if (!a.isValid() || !b.isValid() || a.styleName() != b.styleName()) return false;
  const QString name = postscript_name(a);
  // Two faces without a name don't count as the same.
  return !name.isEmpty() && name == postscript_name(b);
}

}  // namespace face_names
