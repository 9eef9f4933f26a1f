#include "export_pdf_text/glyph_clusters.h"

#include "common/text.h"

#include <algorithm>
#include <map>
#include <numeric>

quint32 cmap_glyph(const QRawFont& font, char32_t code_point) {
  const QList<quint32> glyphs = font.glyphIndexesForString(text::from_u32(code_point));
  return glyphs.size() == 1 ? glyphs.front() : 0;
}

namespace {

// A character, or a part of one, not yet given to a glyph, and the index of
// the typed character it comes from.
struct Piece {
  char32_t code_point = 0;
  qsizetype typed = 0;
  quint32 glyph = 0;  // the glyph the character map gives it
};

// The characters and the glyphs of one cluster, in order.
struct Cluster {
  std::vector<qsizetype> chars;
  std::vector<qsizetype> glyphs;
};

// A word joiner: the text of a glyph of a cluster left without a character
// of its own. It joins what comes before and after it, so readers keep the
// cluster one word.
constexpr char32_t WORD_JOINER = 0x2060;

// `typed` cut into one part for each of `lengths`, in order, each as long
// as its length asks as far as the characters go: where there are as many
// characters as parts or more, no part is empty (one that asks for none
// takes one of the next), and the last takes what is left; else a part
// that asks for none, or finds none left, is a word joiner.
std::vector<QString> cut_into(const std::u32string& typed, const std::vector<qsizetype>& lengths) {
  const qsizetype count = qsizetype(lengths.size());
  const qsizetype total = qsizetype(typed.size());
  std::vector<QString> parts;
  qsizetype at = 0;
  for (qsizetype j = 0; j < count; ++j) {
    const qsizetype left = total - at;
    qsizetype take = left;
    if (j + 1 < count) {
      // Enough characters for the parts after this one, one each.
      const qsizetype spare = total >= count ? left - (count - j - 1) : left;
      take =
          std::min(total >= count ? std::max<qsizetype>(lengths[std::size_t(j)], 1) : lengths[std::size_t(j)], spare);
    }
    parts.push_back(take > 0 ? text::from_u32(typed.substr(std::size_t(at), std::size_t(take)))
                             : text::from_u32(WORD_JOINER));
    at += std::max<qsizetype>(take, 0);
  }
  return parts;
}

// Disjoint sets over the run's characters, then its glyphs.
class Sets {
 public:
  explicit Sets(std::size_t size) : _parent(size) { std::iota(_parent.begin(), _parent.end(), std::size_t(0)); }
  std::size_t find(std::size_t i) {
    while (_parent[i] != i) i = _parent[i] = _parent[_parent[i]];
    return i;
  }
  void unite(std::size_t a, std::size_t b) { _parent[find(a)] = find(b); }

 private:
  std::vector<std::size_t> _parent;
};

// Whether `c` is a vowel sign (or a medial) that the shaper draws before
// the consonant it follows.
bool is_pre_base(char32_t c) {
  static const std::u32string signs = {0x093F, 0x094E, 0x09BF, 0x09C7, 0x09C8, 0x0A3F, 0x0ABF, 0x0B47, 0x0BC6, 0x0BC7,
                                       0x0BC8, 0x0D46, 0x0D47, 0x0D48, 0x0DD9, 0x0DDA, 0x0DDB, 0x1031, 0x103C, 0x1084,
                                       0x17C1, 0x17C2, 0x17C3, 0x1A19, 0x1B3E, 0x1B3F, 0xA9BA, 0xA9BB, 0x11132};
  return signs.find(c) != std::u32string::npos;
}

// The parts a character decomposes to (itself when it does not).
std::u32string parts_of(char32_t c) {
  return text::to_u32(text::from_u32(c).normalized(QString::NormalizationForm_KD));
}

class ClusterText {
 public:
  ClusterText(const QRawFont& font, const QList<quint32>& glyphs, const QHash<quint32, char32_t>& named,
              RunClusters& out, std::vector<qsizetype>& typed)
      : _font(font), _glyphs(glyphs), _named(named), _out(out), _typed(typed) {}

  void assign(const Cluster& cluster, const std::vector<CharGlyphs>& chars, const std::vector<quint32>& own) {
    std::vector<Piece> rest;
    for (const qsizetype c : cluster.chars) rest.push_back({chars[std::size_t(c)].code_point, c, own[std::size_t(c)]});
    std::vector<qsizetype> open = cluster.glyphs;
    _take_own(rest, open);
    _take_named(rest, open);
    _take_own(rest, open);
    // Glyphs named by other characters keep their names.
    open.erase(std::remove_if(open.begin(), open.end(), [&](qsizetype g) { return _named.contains(_glyphs[g]); }),
               open.end());
    if (open.empty() || rest.empty()) return;
    // The glyphs left stand for the characters left, in the order drawn (a
    // vowel sign drawn before its consonant first); the last of them for all
    // that remain.
    std::stable_partition(rest.begin(), rest.end(), [](const Piece& p) { return is_pre_base(p.code_point); });
    const std::size_t pairs = std::min(open.size(), rest.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::size_t to = i + 1 == pairs ? rest.size() : i + 1;
      std::u32string text;
      for (std::size_t k = i; k < to; ++k) text += rest[k].code_point;
      _give(open[i], text::from_u32(text), rest[i].typed);
    }
  }

 private:
  void _give(qsizetype glyph, const QString& text, qsizetype typed) {
    _out.texts[std::size_t(glyph)] = text;
    _typed[std::size_t(glyph)] = typed;
  }

  // Gives each of `open` that the character map gives one of `rest` that
  // character, and takes both away.
  void _take_own(std::vector<Piece>& rest, std::vector<qsizetype>& open) {
    for (auto g = open.begin(); g != open.end();) {
      const quint32 glyph = _glyphs[*g];
      const auto own = std::find_if(rest.begin(), rest.end(), [&](const Piece& p) { return p.glyph == glyph; });
      if (own == rest.end()) {
        ++g;
        continue;
      }
      _give(*g, text::from_u32(own->code_point), own->typed);
      rest.erase(own);
      g = open.erase(g);
    }
  }

  // Gives each of `open` named by a character whose parts the parts of
  // `rest` hold, one after another (ज़ for ज and the nukta, า of ำ), that
  // character, and takes both away; the parts of a character left stay.
  void _take_named(std::vector<Piece>& rest, std::vector<qsizetype>& open) {
    for (auto g = open.begin(); g != open.end();) {
      const auto name = _named.constFind(_glyphs[*g]);
      if (name == _named.constEnd()) {
        ++g;
        continue;
      }
      std::vector<Piece> parts;  // the parts of `rest`, each with the index of its piece
      std::vector<std::size_t> piece_of;
      for (std::size_t p = 0; p < rest.size(); ++p) {
        const std::u32string of_piece = parts_of(rest[p].code_point);
        for (const char32_t part : of_piece) {
          parts.push_back({part, rest[p].typed, of_piece.size() == 1 ? rest[p].glyph : cmap_glyph(_font, part)});
          piece_of.push_back(p);
        }
      }
      const std::u32string wanted = parts_of(*name);
      auto found = parts.end();
      for (std::size_t at = 0; wanted.size() <= parts.size() && at <= parts.size() - wanted.size(); ++at) {
        const auto from = parts.begin() + qsizetype(at);
        if (std::equal(wanted.begin(), wanted.end(), from,
                       [](char32_t c, const Piece& p) { return c == p.code_point; })) {
          found = from;
          break;
        }
      }
      if (found == parts.end()) {
        ++g;
        continue;
      }
      _give(*g, text::from_u32(*name), found->typed);
      const std::size_t from = std::size_t(found - parts.begin());
      const std::size_t to = from + wanted.size();
      std::vector<Piece> left;
      for (std::size_t p = 0; p < rest.size(); ++p) {
        const bool touched = std::any_of(piece_of.begin() + qsizetype(from), piece_of.begin() + qsizetype(to),
                                         [p](std::size_t q) { return q == p; });
        if (!touched) {
          left.push_back(rest[p]);
          continue;
        }
        for (std::size_t k = 0; k < parts.size(); ++k) {
          if (piece_of[k] == p && (k < from || k >= to)) left.push_back(parts[k]);
        }
      }
      rest = std::move(left);
      g = open.erase(g);
    }
  }

  const QRawFont& _font;
  const QList<quint32>& _glyphs;
  const QHash<quint32, char32_t>& _named;
  RunClusters& _out;
  std::vector<qsizetype>& _typed;
};

}  // namespace

RunClusters clusters_of(const QRawFont& font, const QList<quint32>& glyphs, const std::vector<CharGlyphs>& chars,
                        bool right_to_left, const QHash<quint32, char32_t>& named) {
  const std::size_t m = chars.size();
  const std::size_t n = std::size_t(glyphs.size());
  Sets sets(m + n);
  for (std::size_t c = 0; c < m; ++c) {
    for (const qsizetype g : chars[c].glyphs) {
      if (g >= 0 && std::size_t(g) < n) sets.unite(c, m + std::size_t(g));
    }
  }
  std::map<std::size_t, Cluster> clusters;
  for (std::size_t c = 0; c < m; ++c) clusters[sets.find(c)].chars.push_back(qsizetype(c));
  for (std::size_t g = 0; g < n; ++g) clusters[sets.find(m + g)].glyphs.push_back(qsizetype(g));

  RunClusters out;
  out.texts.resize(n);
  std::vector<qsizetype> typed(n, -1);  // the typed character each glyph stands for first
  ClusterText assigner(font, glyphs, named, out, typed);
  // The glyph the character map gives each character, looked up at once.
  QString all;
  std::vector<qsizetype> at;  // where each character begins in `all`
  for (const CharGlyphs& c : chars) {
    at.push_back(all.size());
    all += text::from_u32(c.code_point);
  }
  const QList<quint32> reached = font.glyphIndexesForString(all);
  std::vector<quint32> own(m);
  for (std::size_t c = 0; c < m; ++c) {
    if (reached.size() == all.size())
      own[c] = reached[at[c]];
    else if (std::size_t(reached.size()) == m)
      own[c] = reached[qsizetype(c)];
    else
      own[c] = cmap_glyph(font, chars[c].code_point);
  }
  for (const auto& [root, cluster] : clusters) assigner.assign(cluster, chars, own);
  if (right_to_left) return out;

  for (const auto& [root, cluster] : clusters) {
    if (cluster.glyphs.size() < 2) continue;
    // A glyph that stands for nothing goes with the glyph before it (the
    // first with one after it, when it leads).
    std::vector<qsizetype> keys;
    qsizetype last = -1;
    for (const qsizetype g : cluster.glyphs) {
      if (typed[std::size_t(g)] >= 0) last = typed[std::size_t(g)];
      keys.push_back(last);
    }
    const auto first_known = std::find_if(keys.begin(), keys.end(), [](qsizetype k) { return k >= 0; });
    if (first_known == keys.end()) continue;
    std::fill(keys.begin(), first_known, *first_known);
    if (std::is_sorted(keys.begin(), keys.end())) continue;
    std::vector<std::size_t> sorted(cluster.glyphs.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // The characters the glyphs stand for in typed order (a character's
    // parts where glyphs stand for them), cut into parts as long as theirs.
    std::u32string typed_text;
    std::vector<qsizetype> lengths;
    for (const std::size_t j : sorted) {
      const std::u32string text = text::to_u32(out.texts[std::size_t(cluster.glyphs[j])]);
      typed_text += text;
      lengths.push_back(qsizetype(text.size()));
    }
    const std::vector<QString> parts = cut_into(typed_text, lengths);
    if (out.read_texts.empty()) out.read_texts.resize(n);
    for (std::size_t j = 0; j < parts.size(); ++j) out.read_texts[std::size_t(cluster.glyphs[j])] = parts[j];
  }
  return out;
}
