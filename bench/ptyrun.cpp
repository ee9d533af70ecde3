// ptyrun: runs a program in a pseudo-terminal of 80x25 and measures what it
// costs there, following a script of steps read from a file.
//
//   ptyrun [--reps N] [--dir DIR] [--quiet MS] [--log FILE] [--dump FILE]
//          [--rate BYTES_PER_S] [--answer [--answer-delay MS]] SCRIPT -- PROGRAM ARGS...
//
// Script, one step a line ("#" starts a comment). BYTES take the escapes \e \r
// \n \t \\ \xHH.
//   frame LABEL               the first screen: from just before the fork to the
//                             last byte of the program's first burst of output
//   key LABEL BYTES [COUNT]   sends BYTES (COUNT times, one update each) and times
//                             each from the send to the last byte of its update
//   wait LABEL BYTES MS       sends BYTES and reads for MS ms: the program's CPU
//                             time over that window (a beep, a tone)
//   resize LABEL ROWS COLS    gives the terminal a new size (the program gets
//                             SIGWINCH) and times the update that follows
//   burst LABEL N MS ROWS COLS  N resizes MS ms apart, to ROWSxCOLS and back to
//                             80x25 in turn (or N copies of the BYTES in
//                             `burst LABEL N MS keys BYTES`), then times the
//                             update after the last: its bytes are those that
//                             came after the last change; LABEL_behind counts
//                             only those written after it (less the bytes
//                             that were on their way then)
//   signal LABEL NAME         sends the signal (CONT, USR1 ...) and times the
//                             update that follows
//   settle MS                 reads and discards output for MS ms
//   hwm LABEL                 the program's peak resident memory so far (VmHWM);
//                             the log also gets what is resident, by mapping
//   exit BYTES                sends BYTES (may be left out) and waits for the end
//   end LABEL BYTES           the same, timed from the send to the end, with the
//                             program's processor time over that span
//
// An update has ended once no byte has come for the quiet time (default 40 ms)
// and the program is asleep (waiting for a key); the silence itself is not
// counted: a figure ends at the arrival of the update's last byte.
//
// --dump FILE copies every byte the program writes to FILE, with "[[LABEL]]"
// after the bytes of each figure.
//
// --rate N carries the program's output at N bytes a second at most, as a
// slow link would: it is read from the pseudo-terminal at once, as ssh or a
// pipe into `pv -L` would, and the rest waits on the way. --answer makes ptyrun
// answer each status request (ESC [ 5 n) as a terminal does (ESC [ 0 n), when
// it reads the request, or --answer-delay MS later (the way back of a long
// link, a satellite's); an update has not ended while an answer is due.
//
// Prints one line per step and run to the log (when given), then one summary
// line per label on stdout, tab-separated:
//   label  n  median_ms  min_ms  max_ms  median_bytes  median_cpu_ms  max_kib
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Where every byte the program writes is copied, when asked (--dump FILE).
FILE* Dump = nullptr;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "ptyrun: %s\n", what.c_str());
  std::exit(2);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'e':
        out += '\x1b';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct Step {
  std::string kind, label, bytes;
  int count = 1;
  int ms = 0;
  int rows = 0, cols = 0;
};

// --rate and --answer.
double RateBytesPerS = 0;
bool Answer = false;
double AnswerDelayMs = 0;

std::vector<Step> ReadScript(const std::string& path) {
  std::ifstream in(path);
  if (!in) Die("cannot read " + path);
  std::vector<Step> steps;
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    Step s;
    if (!(words >> s.kind)) continue;
    std::string a, b;
    if (s.kind == "frame" || s.kind == "hwm") {
      words >> s.label;
    } else if (s.kind == "key") {
      words >> s.label >> a;
      s.bytes = Unescape(a);
      if (words >> b) s.count = std::stoi(b);
    } else if (s.kind == "wait") {
      words >> s.label >> a >> s.ms;
      s.bytes = Unescape(a);
    } else if (s.kind == "settle") {
      words >> s.ms;
    } else if (s.kind == "resize") {
      words >> s.label >> s.count >> s.ms;  // rows, columns
    } else if (s.kind == "burst") {
      words >> s.label >> s.count >> s.ms >> a;
      if (a == "keys") {
        words >> b;
        s.bytes = Unescape(b);
      } else {
        s.rows = std::stoi(a);
        words >> s.cols;
      }
    } else if (s.kind == "signal") {
      words >> s.label >> s.bytes;
    } else if (s.kind == "exit") {
      if (words >> a) s.bytes = Unescape(a);
    } else if (s.kind == "end") {
      words >> s.label >> a;
      s.bytes = Unescape(a);
    } else {
      Die("unknown step: " + s.kind);
    }
    steps.push_back(s);
  }
  return steps;
}

struct Sample {
  double ms = 0;
  double bytes = 0;
  double cpuMs = 0;
  long kib = 0;
};

class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& dir) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    start_ = NowMs();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) Die(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (clock_getcpuclockid(pid_, &cpuClock_) != 0) cpuClock_ = -1;
  }

  ~Child() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  double StartMs() const { return start_; }

  // The child's processor time in ms, sampled while it lives.
  double CpuMs() {
    timespec ts{};
    if (exited_ || cpuClock_ == -1 || clock_gettime(cpuClock_, &ts) != 0) return cpuAtExit_;
    cpuAtExit_ = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    return cpuAtExit_;
  }

  long HwmKib() {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

  // Resident kiB by mapped file (anonymous memory as [heap], [anon] ...),
  // largest first.
  std::vector<std::pair<long, std::string>> ResidentByMapping() {
    std::ifstream smaps("/proc/" + std::to_string(pid_) + "/smaps");
    std::map<std::string, long> kib;
    std::string line, name;
    while (std::getline(smaps, line)) {
      if (line.empty()) continue;
      if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
        std::istringstream fields(line);
        std::string range, perms, offset, dev, inode;
        fields >> range >> perms >> offset >> dev >> inode;
        std::getline(fields >> std::ws, name);
        if (name.empty()) name = "[anon]";
      } else if (line.rfind("Rss:", 0) == 0) {
        kib[name] += std::atol(line.c_str() + 4);
      }
    }
    std::vector<std::pair<long, std::string>> out;
    for (const auto& [n, k] : kib)
      if (k > 0) out.emplace_back(k, n);
    std::sort(out.rbegin(), out.rend());
    return out;
  }

  void Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0)
      Die(std::string("TIOCSWINSZ: ") + std::strerror(errno));
  }

  // The program's bytes written so far that have not reached the terminal.
  std::size_t Waiting() {
    TakeOutput();
    int n = 0;
    std::size_t unread =
        ioctl(master_, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
    return link_.size() + unread;
  }

  void Signal(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"CONT", SIGCONT}, {"WINCH", SIGWINCH}, {"USR1", SIGUSR1}, {"TERM", SIGTERM}};
    auto it = numbers.find(name);
    if (it == numbers.end()) Die("unknown signal " + name);
    kill(pid_, it->second);
  }

  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Die(std::string("write to the terminal: ") + std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
  }

  // Output waits to be read, or is on its way through the link.
  bool Pending() {
    if (!link_.empty()) return true;
    pollfd p{master_, POLLIN, 0};
    return !closed_ && poll(&p, 1, 0) > 0;
  }

  // Reads what is there within timeoutMs; false once the child's side is
  // closed and nothing is left on its way. With --rate the program's output
  // is read at once, as ssh or a pipe would, and carried at the rate.
  bool ReadFor(double timeoutMs) {
    if (closed_ && link_.empty()) return false;
    SendDueAnswers();
    if (!dueAnswers_.empty())
      timeoutMs = std::min(timeoutMs, std::max(0.0, dueAnswers_.front() - NowMs()));
    if (RateBytesPerS <= 0) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::max(0.0, timeoutMs))) <= 0) return true;
      char buf[65536];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        Arrive(std::string_view(buf, static_cast<std::size_t>(n)));
      } else if (!(n < 0 && errno == EINTR)) {
        closed_ = true;  // EIO: every slave descriptor is closed
        return false;
      }
      return true;
    }
    TakeOutput();
    double now = NowMs();
    if (lastRefill_ == 0) lastRefill_ = now;
    // At most a twentieth of a second's worth at once.
    allowance_ = std::min(allowance_ + (now - lastRefill_) * RateBytesPerS / 1000,
                          std::max(1.0, RateBytesPerS / 20));
    lastRefill_ = now;
    if (!link_.empty() && allowance_ >= 1) {
      std::size_t n = std::min(link_.size(), static_cast<std::size_t>(allowance_));
      Arrive(std::string_view(link_).substr(0, n));
      link_.erase(0, n);
      allowance_ -= static_cast<double>(n);
      return true;
    }
    double waitMs = std::max(0.0, timeoutMs);
    if (!link_.empty()) waitMs = std::min(waitMs, (1 - allowance_) * 1000 / RateBytesPerS);
    pollfd p{master_, POLLIN, 0};
    if (!closed_ && poll(&p, 1, static_cast<int>(std::ceil(waitMs))) > 0)
      TakeOutput();
    else if (closed_)
      usleep(static_cast<useconds_t>(waitMs * 1000));
    return true;
  }

  // Everything the program has written so far, into the link.
  void TakeOutput() {
    while (!closed_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      char buf[65536];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0)
        link_.append(buf, static_cast<std::size_t>(n));
      else if (!(n < 0 && errno == EINTR))
        closed_ = true;
    }
  }

  // Bytes that reach the terminal.
  void Arrive(std::string_view bytes) {
    if (Answer) AnswerRequests(bytes);
    bytes_ += bytes.size();
    lastByte_ = NowMs();
    if (Dump) std::fwrite(bytes.data(), 1, bytes.size(), Dump);
    if (tail_.size() > 8192) tail_.erase(0, tail_.size() - 4096);
    tail_.append(bytes);
  }

  // Answers the status requests among the bytes read (one may be split
  // between two reads).
  void AnswerRequests(std::string_view bytes) {
    static const std::string request = "\x1b[5n";
    std::string text = carry_ + std::string(bytes);
    for (std::size_t at = text.find(request); at != std::string::npos;
         at = text.find(request, at + request.size()))
      dueAnswers_.push_back(NowMs() + AnswerDelayMs);
    SendDueAnswers();
    std::size_t keep = std::min(text.size(), request.size() - 1);
    carry_ = text.substr(text.size() - keep);
    if (carry_.find('\x1b') == std::string::npos) carry_.clear();
  }

  // The answers whose time has come (--answer-delay: the way back of a
  // long link).
  void SendDueAnswers() {
    while (!dueAnswers_.empty() && dueAnswers_.front() <= NowMs()) {
      dueAnswers_.pop_front();
      Send("\x1b[0n");
    }
  }

  bool Asleep() {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t paren = all.rfind(')');
    if (paren == std::string::npos || paren + 2 >= all.size()) return true;
    char state = all[paren + 2];
    return state == 'S' || state == 'Z' || state == 'X';
  }

  // Waits for the first byte (within firstMs), then until the output has been
  // quiet for quietMs with the child asleep. Returns the arrival of the last
  // byte, or -1 when nothing came.
  double Update(double firstMs, double quietMs) {
    std::size_t before = bytes_;
    double begin = NowMs();
    while (bytes_ == before) {
      double left = firstMs - (NowMs() - begin);
      if (left <= 0 || !ReadFor(std::min(left, 100.0))) return bytes_ == before ? -1 : lastByte_;
    }
    for (;;) {
      double quietFor = NowMs() - lastByte_;
      if (quietFor >= quietMs && Asleep() && !Pending() && dueAnswers_.empty()) return lastByte_;
      if (!ReadFor(std::max(1.0, quietMs - quietFor))) return lastByte_;
    }
  }

  void Drain(double ms) {
    double end = NowMs() + ms;
    while (NowMs() < end && ReadFor(end - NowMs())) {
    }
  }

  // The exit code; the child's processor time at its end is then CpuMs().
  int WaitExit(double timeoutMs) {
    double end = NowMs() + timeoutMs;
    for (;;) {
      int status = 0;
      rusage usage{};
      pid_t r = wait4(pid_, &status, WNOHANG, &usage);
      if (r == pid_) {
        exited_ = true;
        exitMs_ = NowMs();
        cpuAtExit_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        Drain(20);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (NowMs() > end) Die("the program did not end");
      if (!ReadFor(5)) usleep(1000);
    }
  }

  std::size_t Bytes() const { return bytes_; }
  double ExitMs() const { return exitMs_; }
  const std::string& Tail() const { return tail_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  clockid_t cpuClock_ = -1;
  double start_ = 0;
  double lastByte_ = 0;
  double cpuAtExit_ = 0;
  double exitMs_ = 0;
  std::size_t bytes_ = 0;
  std::string tail_;
  std::string carry_;
  std::deque<double> dueAnswers_;
  std::string link_;  // read from the program, on its way at --rate
  double allowance_ = 0, lastRefill_ = 0;
  bool closed_ = false;
  bool exited_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  int reps = 1;
  double quietMs = 40;
  std::string dir, logPath, scriptPath;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--reps" && i + 1 < argc)
      reps = std::atoi(argv[++i]);
    else if (a == "--dir" && i + 1 < argc)
      dir = argv[++i];
    else if (a == "--quiet" && i + 1 < argc)
      quietMs = std::atof(argv[++i]);
    else if (a == "--log" && i + 1 < argc)
      logPath = argv[++i];
    else if (a == "--dump" && i + 1 < argc)
      Dump = std::fopen(argv[++i], "w");
    else if (a == "--rate" && i + 1 < argc)
      RateBytesPerS = std::atof(argv[++i]);
    else if (a == "--answer")
      Answer = true;
    else if (a == "--answer-delay" && i + 1 < argc)
      AnswerDelayMs = std::atof(argv[++i]);
    else if (a == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    } else if (scriptPath.empty())
      scriptPath = a;
    else
      Die("unexpected argument " + a);
  }
  if (scriptPath.empty() || program.empty())
    Die("usage: ptyrun [--reps N] [--dir DIR] [--quiet MS] [--log FILE] SCRIPT -- PROGRAM ARGS...");
  std::vector<Step> steps = ReadScript(scriptPath);

  FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
  std::vector<std::string> order;
  std::map<std::string, std::vector<Sample>> samples;
  auto record = [&](const std::string& label, int rep, const Sample& s) {
    if (Dump) std::fprintf(Dump, "\n[[%s]]\n", label.c_str());
    if (!samples.count(label)) order.push_back(label);
    samples[label].push_back(s);
    if (log)
      std::fprintf(log, "%s\trep %d\t%.3f ms\t%.0f bytes\t%.3f cpu ms\t%ld KiB\n", label.c_str(),
                   rep, s.ms, s.bytes, s.cpuMs, s.kib);
  };

  for (int rep = 0; rep < reps; ++rep) {
    Child child(program, dir);
    for (const Step& step : steps) {
      if (step.kind == "frame") {
        double last = child.Update(20000, quietMs);
        if (last < 0) Die(step.label + ": no output");
        record(step.label, rep,
               {last - child.StartMs(), static_cast<double>(child.Bytes()), child.CpuMs(), 0});
      } else if (step.kind == "key") {
        for (int k = 0; k < step.count; ++k) {
          std::size_t before = child.Bytes();
          double cpu = child.CpuMs();
          double sent = NowMs();
          child.Send(step.bytes);
          double last = child.Update(2000, quietMs);
          if (last < 0) Die(step.label + ": no update");
          record(
              step.label, rep,
              {last - sent, static_cast<double>(child.Bytes() - before), child.CpuMs() - cpu, 0});
        }
      } else if (step.kind == "wait") {
        std::size_t before = child.Bytes();
        double cpu = child.CpuMs();
        double sent = NowMs();
        child.Send(step.bytes);
        child.Drain(step.ms);
        record(
            step.label, rep,
            {NowMs() - sent, static_cast<double>(child.Bytes() - before), child.CpuMs() - cpu, 0});
      } else if (step.kind == "resize" || step.kind == "signal") {
        std::size_t before = child.Bytes();
        double cpu = child.CpuMs();
        double sent = NowMs();
        if (step.kind == "resize")
          child.Resize(step.count, step.ms);
        else
          child.Signal(step.bytes);
        double last = child.Update(2000, quietMs);
        if (last < 0) Die(step.label + ": no update");
        record(step.label, rep,
               {last - sent, static_cast<double>(child.Bytes() - before), child.CpuMs() - cpu, 0});
      } else if (step.kind == "burst") {
        double cpu = child.CpuMs();
        std::size_t before = child.Bytes();
        std::size_t ahead = 0;
        for (int k = 0; k < step.count; ++k) {
          if (k > 0) child.Drain(step.ms);
          before = child.Bytes();
          ahead = child.Waiting();
          if (!step.bytes.empty())
            child.Send(step.bytes);
          else if (k % 2 == 0)
            child.Resize(step.rows, step.cols);
          else
            child.Resize(25, 80);
        }
        double sent = NowMs();
        double last = child.Update(60000, quietMs);
        if (last < 0) last = sent;
        double after = static_cast<double>(child.Bytes() - before);
        record(step.label, rep, {last - sent, after, child.CpuMs() - cpu, 0});
        record(step.label + "_behind", rep,
               {last - sent,
                after - static_cast<double>(std::min<std::size_t>(ahead, child.Bytes() - before)),
                child.CpuMs() - cpu, 0});
      } else if (step.kind == "settle") {
        child.Drain(step.ms);
      } else if (step.kind == "hwm") {
        record(step.label, rep, {0, 0, child.CpuMs(), child.HwmKib()});
        if (log && rep == 0)
          for (const auto& [kib, name] : child.ResidentByMapping())
            std::fprintf(log, "%s\tresident\t%ld KiB\t%s\n", step.label.c_str(), kib, name.c_str());
      } else if (step.kind == "exit" || step.kind == "end") {
        std::size_t before = child.Bytes();
        double cpu = child.CpuMs();
        double sent = NowMs();
        child.Send(step.bytes);
        int code = child.WaitExit(20000);
        if (code != 0) {
          std::fprintf(stderr, "ptyrun: exit code %d; last output:\n%s\n", code,
                       child.Tail().c_str());
          return 1;
        }
        if (step.kind == "end")
          record(step.label, rep,
                 {child.ExitMs() - sent, static_cast<double>(child.Bytes() - before),
                  child.CpuMs() - cpu, 0});
      }
    }
  }
  if (log) std::fclose(log);

  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  for (const std::string& label : order) {
    const std::vector<Sample>& s = samples[label];
    std::vector<double> ms, bytes, cpu;
    long kib = 0;
    for (const Sample& x : s) {
      ms.push_back(x.ms);
      bytes.push_back(x.bytes);
      cpu.push_back(x.cpuMs);
      kib = std::max(kib, x.kib);
    }
    std::printf("%s\t%zu\t%.3f\t%.3f\t%.3f\t%.0f\t%.3f\t%ld\n", label.c_str(), s.size(), median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                median(bytes), median(cpu), kib);
  }
  return 0;
}
