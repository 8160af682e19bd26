// Small JSON writing helpers of the page tool; strings carry a value's bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON string of the bytes: valid UTF-8 stays as it is, every other byte becomes \u00XX.
std::string JsonString(std::string_view bytes);
// A JSON array of values that are JSON already.
std::string JsonArray(const std::vector<std::string>& values);

// A JSON object of members whose values are JSON already, in the order added.
class JsonObject {
 public:
  void Add(std::string_view key, std::string value) { Members_.emplace_back(JsonString(key), std::move(value)); }
  // `separator` stands after "{" and after each ",", `closing` before "}".
  std::string Text(std::string_view separator = " ", std::string_view closing = "") const;

 private:
  std::vector<std::pair<std::string, std::string>> Members_;
};
