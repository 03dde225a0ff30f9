// The whole of a small system file (/proc, /sys, /etc), empty when it cannot
// be read: what the Linux files of the platform layer and of the processor
// detection read their facts from.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace dravon {

inline std::string FileText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace dravon
