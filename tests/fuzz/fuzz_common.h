// Shared by the fuzz targets: a checked condition that stops the run with the
// failing input's story, a fresh scripted machine for each input, and a
// scratch directory on a memory file system for the targets that need files.
#pragma once
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "support/printable.h"
#include "support/scripted.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace sxt_fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail, const char* file,
                              int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// CHECK(condition, detail): detail is only built when the condition fails.
#define SXT_CHECK(cond, detail)                                                    \
  do {                                                                             \
    if (!(cond)) ::sxt_fuzz::Fail(#cond, std::string(detail), __FILE__, __LINE__); \
  } while (0)

// Bytes as \xHH where they are not printable ASCII.
inline std::string Show(std::string_view bytes) { return sxt_test::Printable(bytes); }

inline std::string Num(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// Reads the input from the front: bytes, integers, and whatever is left.
// Nothing is copied: Rest() is a view of the fuzzer's own buffer.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Left() const { return size_ - pos_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t Bytes(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{Byte()} << (8 * i);
    return v;
  }
  double AnyDouble() {
    std::uint64_t bits = Bytes(8);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }
  // The next n bytes (fewer at the end), as a view.
  std::string_view Take(std::size_t n) {
    n = std::min(n, Left());
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }
  std::string_view Rest() { return Take(Left()); }
  const std::uint8_t* Here() const { return data_ + pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The outcome of running code on the scripted machine.
struct Outcome {
  bool returned = false;   // came back normally
  bool exhausted = false;  // asked for a key after the last one
  int exitCode = -1;       // the run ended (RunError or Halt) with this code
};

inline Outcome Run(const std::function<void()>& f) {
  Outcome o;
  try {
    f();
    o.returned = true;
  } catch (const sxt_test::ProgramExit& e) {
    o.exitCode = e.code;
  } catch (const sxt_test::ScriptExhausted&) {
    o.exhausted = true;
  }
  return o;
}

// A directory of our own on a memory file system (/dev/shm when there is
// one), sxt-fuzz-PID, made at the first call and removed when the process
// ends. A run that was killed cannot remove its own: each new one removes
// those whose process is gone. The targets never change the working
// directory, so that corpus paths given relative to it keep working.
inline const std::string& ScratchDir() {
  // Never destroyed: the handler that removes the directory runs after the
  // destructors of statics made later than itself.
  static const std::string& dir = *new std::string([] {
    namespace fs = std::filesystem;
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base, ec)) {
      const std::string name = e.path().filename();
      if (name.rfind("sxt-fuzz-", 0) != 0) continue;
      const std::string digits = name.substr(9);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const long pid = std::strtol(digits.c_str(), nullptr, 10);
      if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
    }
    std::string d = base + "/sxt-fuzz-" + std::to_string(getpid());
    fs::remove_all(d, ec);
    if (mkdir(d.c_str(), 0700) != 0) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return d;
  }());
  return dir;
}

// The absolute path of a file in the scratch directory.
inline std::string Scratch(std::string_view name) { return ScratchDir() + "/" + std::string(name); }

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

inline std::string ReadBytes(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace sxt_fuzz
