// Glyphs the launcher's own font lacks (Japanese, Chinese, Korean, emoji… in
// a mod's name or a path) come from the fonts the system has. The font that
// covers a character is looked up through fontconfig the first time a text
// needs that character, and its glyphs are rasterised into Dear ImGui's
// dynamic atlas from then on: before a glyph is missing nothing is looked up,
// opened or read. A system without fontconfig keeps the usual "?" boxes.
#pragma once

struct ImFont;

namespace shell {

// Adds to font, which must be the atlas's last font, a last source that
// answers for every glyph its other sources lack. Returns false when Dear
// ImGui refused it (the font then works as before).
bool addFallbackSource(ImFont* font);

// Forgets the system fonts opened so far; call after the GUI context is gone.
void closeFallbackFonts();

}  // namespace shell
