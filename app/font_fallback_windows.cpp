// Windows has no fontconfig to ask which installed font covers a character:
// the launcher's fonts (Segoe UI or the fonts folder's first) answer alone,
// and a glyph they lack shows as Dear ImGui's box, as on a Linux without fontconfig.
#include "app/font_fallback.h"

namespace shell {

bool addFallbackSource(ImFont*) { return false; }

void closeFallbackFonts() {}

}  // namespace shell
