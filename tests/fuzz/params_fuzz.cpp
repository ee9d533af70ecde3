// The reader of MEMOIRE.SXT. Any bytes give values or the invalid-number
// report (106), never anything else, and always the values that a reading
// done here on its own terms gives: integers through std::from_chars, reals
// through a regular expression and strtod, rounded to the nearest six-byte
// real. The same bytes go through LoadParams from a file, which must agree.
// A second mode writes fuzzed parameters with ParamFileText and reads them
// back: the same values, the reals within eleven significant digits.
#include <charconv>
#include <cmath>
#include <regex>
#include <type_traits>
#include <variant>

#include "formats/formats.h"
#include "fuzz_common.h"
#include "startup/startup.h"

namespace {

using formats::ParamRecord;
using sxt_fuzz::Num;
using sxt_fuzz::Show;

using formats::Real6Limit;  // rounds to 2^127: beyond the six-byte real

enum class Kind { Flag, Byte, Int, Real };
// The kinds of the file's lines 1 to 32.
constexpr Kind Layout[32] = {
    Kind::Flag, Kind::Flag, Kind::Flag, Kind::Byte, Kind::Byte, Kind::Byte, Kind::Real, Kind::Real,
    Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real,
    Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real, Kind::Real,
    Kind::Real, Kind::Int,  Kind::Int,  Kind::Int,  Kind::Int,  Kind::Int,  Kind::Byte, Kind::Real};

// A value read as this reader sees it.
struct Value {
  bool valid = true;
  std::int64_t integer = 0;
  double real = 0;
};

class Reference {
 public:
  explicit Reference(std::string_view b) : b_(b) {}
  bool AtEnd() const { return pos_ >= b_.size() || b_[pos_] == 26; }

  Value Read(Kind kind) {
    std::string t = Token(kind == Kind::Real ? 64 : 32);
    Value v;
    if (t.empty()) return v;
    return kind == Kind::Real ? Real(t) : Integer(t);
  }

 private:
  std::string Token(std::size_t keep) {
    while (!AtEnd() && static_cast<unsigned char>(b_[pos_]) <= 32) ++pos_;
    std::size_t start = pos_;
    while (!AtEnd() && static_cast<unsigned char>(b_[pos_]) > 32) ++pos_;
    return std::string(b_.substr(start, std::min(pos_ - start, keep)));
  }

  static Value Integer(const std::string& t) {
    Value v;
    std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    bool hex = i < t.size() && t[i] == '$';
    if (hex) ++i;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(t.data() + i, t.data() + t.size(), n, hex ? 16 : 10);
    // from_chars takes no sign of its own here: a second one is a refusal.
    v.valid = i < t.size() && t[i] != '-' && t[i] != '+' && ec == std::errc() &&
              end == t.data() + t.size() && n <= (hex ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    std::uint32_t pattern = static_cast<std::uint32_t>(n);
    if (t[0] == '-') pattern = 0u - pattern;
    v.integer = static_cast<std::int32_t>(pattern);
    return v;
  }

  static Value Real(const std::string& t) {
    static const std::regex form("[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?([0-9]+))?");
    Value v;
    std::smatch m;
    v.valid = std::regex_match(t, m, form);
    if (!v.valid) return v;
    if (m[3].matched) {
      std::string e = m[3].str();
      e.erase(0, std::min(e.find_first_not_of('0'), e.size()));
      v.valid = e.size() < 2 || (e.size() == 2 && std::stoi(e) < 64);
      if (!v.valid) return v;
    }
    double x = std::strtod(t.c_str(), nullptr);
    v.valid = std::fabs(x) < Real6Limit;
    if (v.valid) v.real = formats::Real6ToDouble(formats::DoubleToReal6(x).Value());
    return v;
  }

  std::string_view b_;
  std::size_t pos_ = 0;
};

using FieldRef = std::variant<bool*, std::uint8_t*, std::int32_t*, double*>;

std::array<FieldRef, 32> Fields(ParamRecord& p) {
  return {&p.StoredFlag1,   &p.StoredFlag2,  &p.StoredFlag3,  &p.NormalAttr,   &p.TitleAttr,
          &p.FocusAttr,     &p.StoredReal1,  &p.StoredReal2,  &p.StoredReal3,  &p.StoredReal4,
          &p.StoredReal5,   &p.StoredReal6,  &p.StoredReal7,  &p.StoredReal8,  &p.StoredReal9,
          &p.StoredReal10,  &p.StoredReal11, &p.StoredReal12, &p.StoredReal13, &p.StoredReal14,
          &p.StoredReal15,  &p.StoredReal16, &p.StoredReal17, &p.StoredReal18, &p.StoredReal19,
          &p.StoredInt1,    &p.StoredInt2,   &p.StoredInt3,   &p.StoredInt4,   &p.StoredInt5,
          &p.CurrentStarNo, &p.StoredReal20};
}

std::string FieldText(const FieldRef& f) {
  if (auto* b = std::get_if<bool*>(&f)) return **b ? "true" : "false";
  if (auto* u = std::get_if<std::uint8_t*>(&f)) return std::to_string(**u);
  if (auto* i = std::get_if<std::int32_t*>(&f)) return std::to_string(**i);
  return Num(*std::get<double*>(f));
}

bool SameValues(ParamRecord a, ParamRecord b, std::string& diff) {
  auto fa = Fields(a), fb = Fields(b);
  for (int k = 0; k < 32; ++k)
    if (FieldText(fa[k]) != FieldText(fb[k])) {
      diff = "line " + std::to_string(k + 1) + ": " + FieldText(fa[k]) + " vs " + FieldText(fb[k]);
      return false;
    }
  return true;
}

// What LoadParams must leave: the values over the defaults, mustSave, or 106.
struct Expected {
  ParamRecord values;
  bool mustSave = false;
  bool invalid = false;
};

Expected Expect(std::string_view bytes, const ParamRecord& defaults) {
  Expected e;
  e.values = defaults;
  Reference r(bytes);
  auto fields = Fields(e.values);
  for (int k = 0; k < 32; ++k) {
    if (r.AtEnd()) continue;
    Value v = r.Read(Layout[k]);
    if (!v.valid) {
      e.invalid = true;
      return e;
    }
    const FieldRef& f = fields[k];
    if (auto* b = std::get_if<bool*>(&f)) {
      if ((v.integer & 0xFF) != 0) **b = true;
    } else if (auto* u = std::get_if<std::uint8_t*>(&f)) {
      **u = static_cast<std::uint8_t>(v.integer & 0xFF);
    } else if (auto* i = std::get_if<std::int32_t*>(&f)) {
      **i = static_cast<std::int32_t>(v.integer);
    } else {
      *std::get<double*>(f) = v.real;
    }
  }
  e.mustSave = r.AtEnd();
  return e;
}

void ReadTokens(std::string_view bytes) {
  // TokenReader straight on the fuzzer's buffer.
  Reference ref(bytes);
  formats::TokenReader reader(bytes);
  for (int k = 0; k < 32; ++k) {
    const console::Result<bool> atEnd = reader.AtEnd();  // a text in memory: no read fails
    SXT_CHECK(atEnd && *atEnd == ref.AtEnd(),
              "end test differs before line " + std::to_string(k + 1));
    if (ref.AtEnd()) return;
    Value want = ref.Read(Layout[k]);
    Value got;
    int code = -1;
    // The reader never ends the run: an invalid number is its value.
    sxt_fuzz::Outcome o = sxt_fuzz::Run([&] {
      if (Layout[k] == Kind::Real) {
        const console::Result<double> x = reader.ReadReal();
        if (x) got.real = *x;
        code = x.Code();
      } else {
        const console::Result<std::int32_t> n = reader.ReadInteger();
        if (n) got.integer = *n;
        code = n.Code();
      }
    });
    const std::string where = "line " + std::to_string(k + 1) + " of \"" + Show(bytes) + "\"";
    SXT_CHECK(o.returned, where + ": ended the run, exit " + std::to_string(o.exitCode));
    if (!want.valid) {
      SXT_CHECK(code == 106, where + ": accepted an invalid number, error " + std::to_string(code));
      return;
    }
    SXT_CHECK(code == 0, where + ": refused a valid number, error " + std::to_string(code));
    if (Layout[k] == Kind::Real)
      SXT_CHECK(got.real == want.real, where + ": " + Num(got.real) + " vs " + Num(want.real));
    else
      SXT_CHECK(got.integer == want.integer,
                where + ": " + std::to_string(got.integer) + " vs " + std::to_string(want.integer));
  }
}

void LoadFromFile(std::string_view bytes) {
  sxt_fuzz::WriteBytes(sxt_fuzz::Scratch("MEMOIRE.SXT"), bytes);
  startup::MemoryPath = sxt_fuzz::Scratch("MEMOIRE.SXT");
  startup::Interrupted = false;
  startup::SetDefaultParams();
  Expected e = Expect(bytes, startup::ParamMemory);
  bool mustSave = false;
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] { startup::LoadParams(mustSave); });
  if (e.invalid) {
    SXT_CHECK(o.exitCode == 106,
              "LoadParams accepted \"" + Show(bytes) + "\", exit " + std::to_string(o.exitCode));
    return;
  }
  SXT_CHECK(o.returned,
            "LoadParams refused \"" + Show(bytes) + "\", exit " + std::to_string(o.exitCode));
  std::string diff;
  SXT_CHECK(SameValues(startup::ParamMemory, e.values, diff), Show(bytes) + ": " + diff);
  SXT_CHECK(mustSave == e.mustSave, Show(bytes) + ": mustSave");
  SXT_CHECK(!startup::Interrupted, Show(bytes) + ": Interrupted");
}

// Fuzzed values written and read back.
void RoundTrip(sxt_fuzz::Input& in) {
  ParamRecord p;
  for (const FieldRef& f : Fields(p)) {
    if (auto* b = std::get_if<bool*>(&f)) {
      **b = in.Byte() & 1;
    } else if (auto* u = std::get_if<std::uint8_t*>(&f)) {
      **u = in.Byte();
    } else if (auto* i = std::get_if<std::int32_t*>(&f)) {
      **i = static_cast<std::int32_t>(in.Bytes(4));
    } else {
      formats::Real6 r{};
      for (auto& b : r) b = in.Byte();
      *std::get<double*>(f) = formats::Real6ToDouble(r);
    }
  }
  std::string text = formats::ParamFileText(p);
  static const std::regex form(
      "((0|1)\r\n){3}([0-9]{1,3}\r\n){3}"
      "([ -][0-9]\\.[0-9]{10}E[+-][0-9]{2}\r\n){19}((-?[0-9]{1,10}|\\$80000000)\r\n){5}"
      "[0-9]{1,3}\r\n"
      "[ -][0-9]\\.[0-9]{10}E[+-][0-9]{2}\r\nFIN\\*\\*\\*\r\n");
  SXT_CHECK(std::regex_match(text, form), "written file:\n" + Show(text));

  formats::TokenReader reader(text);
  ParamRecord back;
  int code = 0;  // the first failure of the reader
  auto value = [&code](auto got) {
    if (!got && code == 0) code = got.Code();
    return got ? *got : std::decay_t<decltype(*got)>{};
  };
  sxt_fuzz::Outcome o = sxt_fuzz::Run([&] {
    auto fields = Fields(back);
    for (int k = 0; k < 32; ++k) {
      const FieldRef& f = fields[k];
      if (auto* b = std::get_if<bool*>(&f))
        **b = (value(reader.ReadInteger()) & 0xFF) != 0;
      else if (auto* u = std::get_if<std::uint8_t*>(&f))
        **u = static_cast<std::uint8_t>(value(reader.ReadInteger()) & 0xFF);
      else if (auto* i = std::get_if<std::int32_t*>(&f))
        **i = value(reader.ReadInteger());
      else
        *std::get<double*>(f) = value(reader.ReadReal());
    }
  });
  SXT_CHECK(o.returned && code == 0, "the written file does not read back, exit " +
                                         std::to_string(o.exitCode) + ", error " +
                                         std::to_string(code) + ":\n" + Show(text));
  auto fp = Fields(p), fb = Fields(back);
  for (int k = 0; k < 32; ++k) {
    if (auto* d = std::get_if<double*>(&fp[k])) {
      double v = **d, w = *std::get<double*>(fb[k]);
      SXT_CHECK(std::fabs(v - w) <= std::fabs(v) * (0.5e-10 * (1 + 1e-9) + 0x1p-39),
                "line " + std::to_string(k + 1) + ": " + Num(v) + " came back as " + Num(w));
    } else {
      SXT_CHECK(FieldText(fp[k]) == FieldText(fb[k]), "line " + std::to_string(k + 1) + ": " +
                                                          FieldText(fp[k]) + " came back as " +
                                                          FieldText(fb[k]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sxt_test::ScriptedPlatform machine;
  console::Install(machine);
  if (size > 0 && data[0] == 0xFF) {
    sxt_fuzz::Input in(data + 1, size - 1);
    RoundTrip(in);
    return 0;
  }
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadTokens(bytes);
  LoadFromFile(bytes);
  return 0;
}
