// A small SVG writer: the document as text, every attribute value and every
// text escaped, numbers in a fixed short form.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pictures {

// Text for XML character data and attribute values: & < > " ' as entities,
// control characters (which XML 1.0 forbids) and invalid UTF-8 as U+FFFD.
std::string XmlEscape(std::string_view utf8);

// A number as SVG writes it: at most `decimals` decimals, no trailing zeros,
// never "-0" nor an exponent.
std::string Num(double x, int decimals = 2);

using Attributes = std::vector<std::pair<std::string, std::string>>;

class SvgWriter {
 public:
  // The root element: width and height in millimetres, drawn on a view box of
  // `w` x `h` user units; `extra` goes on the root (data-* mappings).
  SvgWriter(double widthMm, double heightMm, double w, double h, const Attributes& extra = {});

  // <name attributes/>, or with children between Open and Close.
  void Element(std::string_view name, const Attributes& attributes);
  void Open(std::string_view name, const Attributes& attributes);
  void Close();
  // <text attributes>text</text>.
  void Text(const Attributes& attributes, std::string_view utf8);
  // A <title> child: the tooltip of the enclosing element.
  void Title(std::string_view utf8);
  // The finished document (closes whatever is open).
  std::string Finish();

 private:
  void Start(std::string_view name, const Attributes& attributes);
  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace pictures
