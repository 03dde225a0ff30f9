// Splitting a line of protocol text into its words: runs of characters
// between white space, as the UCI adapter and its fuzz harness read commands.
#pragma once

#include <cctype>
#include <string_view>
#include <vector>

namespace dravon {

// The views point into `text`, which must outlive them.
inline std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace dravon
