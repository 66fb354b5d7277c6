/*
 * Keeps dragged objects in one table under a mutex and hands out random numbers that stand for
 * them. Each entry holds a share of its object, so the object lives at least until its token is
 * released, and a share already found outlasts that. A lookup succeeds only for the exact type
 * registered, not for a base of it.
 */
#include "app/component/DragTokens.h"

#include <mutex>
#include <random>
#include <unordered_map>
#include <utility>

namespace yoreva::app {
namespace {

struct Entry {
  std::shared_ptr<void> object;
  std::type_index type;
  std::string format;
  std::uint64_t order;  // later registrations are greater
};

struct Table {
  std::mutex mutex;
  std::unordered_map<DragToken, Entry> entries;
  // Tokens are not counted up: a guessed number is no better than any other.
  std::mt19937_64 random{std::random_device{}()};
  std::uint64_t registrations = 0;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

namespace detail {

DragToken RegisterDragObject(std::shared_ptr<void> object, std::type_index type, std::string format) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  DragToken token = 0;
  // Draws again on 0, which CurrentDragToken answers for no match, and on a token already in use.
  do {
    token = t.random();
  } while (token == 0 || t.entries.count(token) != 0);
  t.entries.emplace(token, Entry{std::move(object), type, std::move(format), ++t.registrations});
  return token;
}

std::shared_ptr<void> FindDragObject(DragToken token, std::type_index type) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  const auto found = t.entries.find(token);
  if (found == t.entries.end() || found->second.type != type) return nullptr;
  return found->second.object;
}

}  // namespace detail

void ReleaseDragObject(DragToken token) {
  // Declared before the lock, hence destroyed after it: an object whose destructor comes back to
  // this table would otherwise deadlock.
  std::shared_ptr<void> gone;  // released after the lock
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  const auto found = t.entries.find(token);
  if (found == t.entries.end()) return;
  gone = std::move(found->second.object);
  t.entries.erase(found);
}

DragToken CurrentDragToken(const std::string& format) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  DragToken newest = 0;
  // Registrations count from 1, so the first match beats 0. Of orders 3 and 7 the 7 wins; once it
  // is released, 3 is answered.
  std::uint64_t order = 0;
  for (const auto& [token, entry] : t.entries) {
    if (entry.format == format && entry.order > order) {
      newest = token;
      order = entry.order;
    }
  }
  return newest;
}

std::size_t DragObjectCount() {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.mutex);
  return t.entries.size();
}

}  // namespace yoreva::app
