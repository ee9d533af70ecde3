#include "pictures/svg.h"

#include <fmt/format.h>

#include <cmath>

#include "console/cp850.h"

namespace pictures {

std::string XmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  console::ForEachUtf8(utf8, [&](char32_t c, std::string_view bytes) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (c == console::Utf8Invalid || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F ||
            c == 0xFFFE || c == 0xFFFF)
          out += "\xEF\xBF\xBD";
        else
          out += bytes;
    }
  });
  return out;
}

std::string Num(double x, int decimals) {
  if (!std::isfinite(x)) x = 0;
  std::string s = fmt::format("{:.{}f}", x, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

SvgWriter::SvgWriter(double widthMm, double heightMm, double w, double h, const Attributes& extra) {
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Attributes root = {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", Num(widthMm) + "mm"},
                     {"height", Num(heightMm) + "mm"},
                     {"viewBox", "0 0 " + Num(w) + " " + Num(h)}};
  root.insert(root.end(), extra.begin(), extra.end());
  Open("svg", root);
}

void SvgWriter::Start(std::string_view name, const Attributes& attributes) {
  out_ += std::string(open_.size(), ' ');
  out_ += '<';
  out_ += name;
  for (const auto& [key, value] : attributes) {
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    out_ += XmlEscape(value);
    out_ += '"';
  }
}

void SvgWriter::Element(std::string_view name, const Attributes& attributes) {
  Start(name, attributes);
  out_ += "/>\n";
}

void SvgWriter::Open(std::string_view name, const Attributes& attributes) {
  Start(name, attributes);
  out_ += ">\n";
  open_.emplace_back(name);
}

void SvgWriter::Close() {
  if (open_.empty()) return;
  std::string name = open_.back();
  open_.pop_back();
  out_ += std::string(open_.size(), ' ') + "</" + name + ">\n";
}

void SvgWriter::Text(const Attributes& attributes, std::string_view utf8) {
  Start("text", attributes);
  out_ += '>';
  out_ += XmlEscape(utf8);
  out_ += "</text>\n";
}

void SvgWriter::Title(std::string_view utf8) {
  out_ += std::string(open_.size(), ' ') + "<title>" + XmlEscape(utf8) + "</title>\n";
}

std::string SvgWriter::Finish() {
  while (!open_.empty()) Close();
  return out_;
}

}  // namespace pictures
