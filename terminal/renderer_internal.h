// What the renderer's two sources (renderer.cpp, the frames;
// renderer_moves.cpp, their means) take from the console: the screen and
// its cells, the glyphs of code page 850.
#pragma once
#include "console/glyphs.h"
#include "console/screen.h"

namespace terminal {

using console::AsciiFallback;
using console::AsciiGlyph;
using console::Cell;
using console::Cols;
using console::GlyphUtf8;
using console::IsBlank;
using console::Rows;
using console::Screen;

}  // namespace terminal
