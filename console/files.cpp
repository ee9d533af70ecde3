#include "console/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "console/cp850.h"

namespace console {

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The entry of dir that matches name without regard to case, or name itself.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (SameIgnoringCase(entry, name)) {
      found = entry;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string ResolvePath(std::string_view cp850Path) {
  std::string path = Cp850ToUtf8(cp850Path);
  for (char& c : path)
    if (c == '\\') c = '/';

  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);

  std::string resolved;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string prefix = resolved;
    if (i > 0) resolved += '/';
    if (part.empty() || part == "." || part == "..") {
      resolved += part;
      continue;
    }
    std::string candidate = resolved + part;
    if (Exists(candidate)) {
      resolved = candidate;
    } else {
      // prefix is the directory so far ("" for the current one, "/" for the root).
      std::string dir = i == 0 ? "" : (prefix.empty() ? "/" : prefix);
      resolved += MatchInDirectory(dir, part);
    }
  }
  return resolved;
}

int OpenErrorCode(int err, const std::string& resolvedPath) {
  switch (err) {
    case ENOENT: {
      std::string::size_type slash = resolvedPath.rfind('/');
      if (slash == std::string::npos) return 2;
      std::string dir = slash == 0 ? "/" : resolvedPath.substr(0, slash);
      return IsDirectory(dir) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    default:
      return 5;
  }
}

}  // namespace console
