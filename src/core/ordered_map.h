// An insertion-ordered map: iteration follows the order in which keys were first added, lookups
// are by hash. Used for the dataset map, the rule map and the AI answers.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace torvane {

template <typename Key, typename Value>
class OrderedMap {
  public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    bool contains(const Key& key) const { return index_.count(key) != 0; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    Value* find(const Key& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const Value* find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const Value& at(const Key& key) const { return items_.at(index_.at(key)).second; }
    Value& at(const Key& key) { return items_.at(index_.at(key)).second; }

    // The entry for `key`, appended with a default value when new; an existing key keeps its place.
    Value& operator[](const Key& key) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            return items_[it->second].second;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(key, Value{});
        return items_.back().second;
    }

    // Sets the value; a new key goes to the end, an existing one keeps its place.
    void set(const Key& key, Value value) { (*this)[key] = std::move(value); }

    // Removes the entry and keeps the order of the rest.
    bool erase(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) {
            return false;
        }
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(it->second));
        reindex();
        return true;
    }

    void clear() {
        items_.clear();
        index_.clear();
    }

    const value_type& entry(std::size_t i) const { return items_[i]; }
    value_type& entry(std::size_t i) { return items_[i]; }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    std::vector<Key> keys() const {
        std::vector<Key> out;
        out.reserve(items_.size());
        for (const auto& item : items_) {
            out.push_back(item.first);
        }
        return out;
    }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        return a.items_ == b.items_;
    }

  private:
    void reindex() {
        index_.clear();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            index_.emplace(items_[i].first, i);
        }
    }

    std::vector<value_type> items_;
    std::unordered_map<Key, std::size_t> index_;
};

}  // namespace torvane
