// Integers in decimal for ids and messages, without std::to_string, whose
// digit table would be a unique symbol exported by the shared library.
#pragma once

#include <cstdio>
#include <string>

namespace treesearch {

inline std::string decimal(long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

}  // namespace treesearch
