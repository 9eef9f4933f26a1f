#pragma once
// A map that iterates in the order in which its keys were first inserted,
// with hashed lookup. Giving a present key a new value keeps its place; a key
// that is removed and inserted again goes to the end.

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename K, typename V, typename Hash = std::hash<K>>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = typename std::vector<value_type>::iterator;

  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }
  iterator begin() { return _entries.begin(); }
  iterator end() { return _entries.end(); }

  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  bool contains(const K& key) const { return _index.find(key) != _index.end(); }

  // The value stored under the key, or nullptr.
  const V* find(const K& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_entries[it->second].second;
  }
  V* find(const K& key) {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_entries[it->second].second;
  }

  // The value under a key known to be present.
  const V& at(const K& key) const { return _entries[_index.at(key)].second; }
  V& at(const K& key) { return _entries[_index.at(key)].second; }

  // Stores the value: at the end for a new key, in its place for a present one.
  V& insert_or_assign(const K& key, V value) {
    auto it = _index.find(key);
    if (it != _index.end()) {
      _entries[it->second].second = std::move(value);
      return _entries[it->second].second;
    }
    _index.emplace(key, _entries.size());
    _entries.emplace_back(key, std::move(value));
    return _entries.back().second;
  }

  // Removes the key; returns whether it was present.
  bool erase(const K& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return false;
    const std::size_t pos = it->second;
    _index.erase(it);
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::size_t i = pos; i < _entries.size(); ++i) _index[_entries[i].first] = i;
    return true;
  }

  // Removes the key and hands back its value, when present.
  bool take(const K& key, V& out) {
    V* v = find(key);
    if (!v) return false;
    out = std::move(*v);
    erase(key);
    return true;
  }

  void clear() {
    _entries.clear();
    _index.clear();
  }

  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.push_back(e.first);
    return out;
  }

 private:
  std::vector<value_type> _entries;
  std::unordered_map<K, std::size_t, Hash> _index;
};
