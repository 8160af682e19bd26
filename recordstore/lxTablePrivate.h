// Helpers shared by the sources of the table classes; no header of the record store includes it.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "lxField.h"

// Locks an object for good while it is being destroyed, so that it notifies nobody.
inline constexpr std::int32_t kDestroyLock = INT_MAX / 2;

// Raises a lock counter and lowers it again on every path.
class LockScope {
 public:
  explicit LockScope(std::int32_t& counter) : Counter_(counter) { ++Counter_; }
  ~LockScope() { --Counter_; }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  std::int32_t& Counter_;
};

// An integer text that stands for exactly one integer and nothing else: "42", "-1", not "0".
inline bool IsCanonicalInteger(std::string_view s, std::int32_t& value) {
  if (s.empty() || s.size() > 11) return false;
  // The canonical form starts with a nonzero digit or a minus: most texts end here.
  if (s[0] != '-' && (s[0] < '1' || s[0] > '9')) return false;
  if (!TlxTextToInteger(s, value) || value == 0) return false;
  return s == std::to_string(value);
}
