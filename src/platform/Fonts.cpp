// Faces are looked up once per (name, bold, height) and glyphs rendered once per face
// size; everything lives in one lazily built cache that a static destructor frees, so
// leak checkers see FreeType and fontconfig released at exit.
#include "platform/Fonts.h"
#include "platform/GlyphText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kelvorra_fonts {
namespace {

// Beyond this a cell would only cost memory; such text is not drawn.
constexpr int kMaxHeight = 2048;

// Rendered image of one character at one size: width x rows bytes, top row first without padding,
// 0 for none to 255 for full ink. left counts columns from the pen, top counts rows up from the
// baseline.
struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0;
  long advance = 0;  // 26.6 pixels
  std::vector<uint8_t> coverage;
};

// One requested (name, bold, height) and what it resolved to. An entry whose face stayed null is
// kept too, so a failed search isn't repeated for every text.
struct SizedFace {
  std::string name;
  bool bold = false;
  int height = 0;
  FT_Face face = nullptr;  // shared, owned by the cache; null when nothing was found
  FT_Size size = nullptr;
  bool embolden = false;
  int baseline = 0;  // pixels from the top of the cell
  int cellHeight = 0;
  std::string file;
  std::unordered_map<uint32_t, Glyph> glyphs;
};

// The cast matters: std::tolower is undefined for the negative values a plain char gives to bytes
// above 127.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Families tried for a requested name, best first: the metric twins of the classic
// desktop faces, then the name itself, then the generic family.
std::vector<std::string> Candidates(const std::string& name) {
  const std::string n = Lower(name);
  if (n == "arial") return {"Liberation Sans", "Arimo", name, "sans-serif"};
  if (n == "courier new") return {"Liberation Mono", "Cousine", name, "monospace"};
  if (n == "ms sans serif" || n.empty()) return {"Liberation Sans", "DejaVu Sans", name, "sans-serif"};
  if (n == "times new roman") return {"Liberation Serif", "Tinos", name, "serif"};
  return {name, "sans-serif"};
}

class Cache {
 public:
  // Order matters: FT_Done_Face also frees the sizes made on a face, which is why SizedFace has no
  // destructor, and faces must go before their library. A null face left by a failed open only
  // makes FT_Done_Face return an error, ignored here.
  ~Cache() {
    sized_.clear();
    for (auto& f : faces_) FT_Done_Face(f.second);
    faces_.clear();
    if (lib_ != nullptr) FT_Done_FreeType(lib_);
    if (config_ != nullptr) FcConfigDestroy(config_);
    if (fcInit_) FcFini();
  }

  // Returns null for an unusable height or when no font was found. The pointer stays good as
  // sized_ grows, since the vector holds owning pointers and entries aren't removed before the
  // destructor.
  SizedFace* Get(const TFont& font) {
    if (font.Height == 0 || font.Height > kMaxHeight || font.Height < -kMaxHeight) return nullptr;
    if (last_ != nullptr && last_->height == font.Height && last_->bold == font.Bold &&
        last_->name == font.Name)
      return last_->face != nullptr ? last_ : nullptr;
    for (auto& s : sized_)
      if (s->height == font.Height && s->bold == font.Bold && s->name == font.Name) {
        last_ = s.get();
        return last_->face != nullptr ? last_ : nullptr;
      }
    sized_.push_back(Open(font));
    last_ = sized_.back().get();
    // The last candidate takes any face at all, so nothing found means no fonts: said
    // once, as every text after it would fail the same way.
    if (last_->face == nullptr && !warned_) {
      warned_ = true;
      std::fprintf(stderr, "kelvorra: no font could be found; text is not drawn\n");
    }
    return last_->face != nullptr ? last_ : nullptr;
  }

  // Never returns null: a character that could not be rendered is stored as a blank glyph and not
  // tried again. References into an unordered_map survive rehashing, so earlier results stay valid
  // as glyphs are added.
  const Glyph* GlyphOf(SizedFace& sf, uint32_t code) {
    auto it = sf.glyphs.find(code);
    if (it != sf.glyphs.end()) return &it->second;
    Glyph g;
    Render(sf, code, g);
    return &sf.glyphs.emplace(code, std::move(g)).first->second;
  }

 private:
  bool Init() {
    // One attempt only; after a failure later calls return false at once.
    if (tried_) return lib_ != nullptr && config_ != nullptr;
    tried_ = true;
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    fcInit_ = true;
    config_ = FcInitLoadConfigAndFonts();
    return lib_ != nullptr && config_ != nullptr;
  }

  // Asks fontconfig for the best scalable face; returns its file, index and weight.
  // Unless anyFamily, the face must really be of that family (fontconfig always offers
  // something, which would hide the better candidates further down the list).
  bool Match(const std::string& family, bool bold, bool anyFamily, std::string& file, int& index,
             int& weight) {
    FcPattern* pat = FcPatternCreate();
    if (pat == nullptr) return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions must precede FcFontMatch: they apply the configuration's rules and fill
    // in what the pattern leaves open.
    FcConfigSubstitute(config_, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(config_, pat, &result);
    FcPatternDestroy(pat);
    if (m == nullptr) return false;
    bool ok = false;
    FcChar8* path = nullptr;
    FcBool scalable = FcFalse;
    bool familyOk = anyFamily;
    FcChar8* fam = nullptr;
    // A font may carry several family names, so each is compared, ignoring case.
    for (int k = 0; !familyOk && FcPatternGetString(m, FC_FAMILY, k, &fam) == FcResultMatch; ++k)
      familyOk = fam != nullptr && Lower(reinterpret_cast<const char*>(fam)) == Lower(family);
    if (familyOk && FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch && path != nullptr &&
        (FcPatternGetBool(m, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable)) {
      // The path belongs to the matched pattern, so it is copied before that is destroyed.
      file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(m, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      if (FcPatternGetInteger(m, FC_WEIGHT, 0, &weight) != FcResultMatch) weight = FC_WEIGHT_REGULAR;
      ok = true;
    }
    FcPatternDestroy(m);
    return ok;
  }

  // The index is part of the key because one file may hold several faces. Failures are stored as
  // null and not reopened.
  FT_Face FaceOf(const std::string& file, int index) {
    const std::string key = file + '#' + std::to_string(index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(lib_, file.c_str(), index, &face) != 0) face = nullptr;
    // Open divides by ascender - descender, so a face where that isn't positive is refused.
    if (face != nullptr && (!FT_IS_SCALABLE(face) || face->ascender - face->descender <= 0)) {
      FT_Done_Face(face);
      face = nullptr;
    }
    faces_.emplace(key, face);
    return face;
  }

  // Never returns null; failure shows as a null face in the result. Any step that fails for one
  // candidate moves on to the next.
  std::unique_ptr<SizedFace> Open(const TFont& font) {
    auto sf = std::make_unique<SizedFace>();
    sf->name = font.Name;
    sf->bold = font.Bold;
    sf->height = font.Height;
    if (!Init()) return sf;
    const std::vector<std::string> families = Candidates(font.Name);
    for (size_t k = 0; k < families.size(); ++k) {
      std::string file;
      int index = 0, weight = 0;
      if (!Match(families[k], font.Bold, k + 1 == families.size(), file, index, weight)) continue;
      FT_Face face = FaceOf(file, index);
      if (face == nullptr) continue;
      FT_Size size = nullptr;
      // The face is shared between heights, so each entry gets its own size object. It must be
      // active before FT_Set_Char_Size, which changes the face's active size.
      if (FT_New_Size(face, &size) != 0) continue;
      FT_Activate_Size(size);
      // A positive height is the cell (ascender - descender); a negative one the
      // character (em) height, as control fonts are given.
      const double units = double(face->ascender) - double(face->descender);
      const double upem = double(face->units_per_EM);
      // With 2048 units per em, ascender 1854 and descender -434, units is 2288. Height 16 gives
      // em 14.32, baseline 13 and cell 16; height -16 gives em 16, baseline 14 and cell 18.
      const double em = font.Height > 0 ? font.Height * upem / units : -double(font.Height);
      // At 72 dpi a point is a pixel, so em * 64 is the pixel size in 26.6 form; the width of 0
      // means the same as the height.
      if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) {
        FT_Done_Size(size);
        continue;
      }
      sf->face = face;
      sf->size = size;
      sf->file = file;
      // Thickens the outlines artificially when bold was asked for but the face found is lighter
      // than demibold.
      sf->embolden = font.Bold && weight < FC_WEIGHT_DEMIBOLD;
      sf->baseline = int(std::lround(em * double(face->ascender) / upem));
      sf->cellHeight = font.Height > 0 ? font.Height : int(std::lround(em * units / upem));
      break;
    }
    return sf;
  }

  void Render(SizedFace& sf, uint32_t code, Glyph& g) {
    // Another entry on the same shared face may have activated its own size since.
    FT_Activate_Size(sf.size);
    FT_Face face = sf.face;
    FT_UInt idx = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, idx, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return;
    if (sf.embolden) FT_GlyphSlot_Embolden(face->glyph);
    // Read after emboldening, which widens the advance, and before rendering, so a glyph that
    // fails to render still takes its space.
    g.advance = face->glyph->advance.x;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* src = bm.buffer + long(y) * bm.pitch;
      uint8_t* dst = g.coverage.data() + size_t(y) * size_t(g.width);
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Stretches the grey levels to 0..255: 256 levels stay unchanged, while with 5 levels a
        // value of 2 becomes 2 * 255 / 4 = 127.
        const unsigned levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
        for (int x = 0; x < g.width; ++x) dst[x] = uint8_t(src[x] * 255u / levels);
      } else {
        // One bit per pixel, leftmost in the high bit: x = 10 is byte 1, mask 0x20.
        for (int x = 0; x < g.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
    }
  }

  FT_Library lib_ = nullptr;
  FcConfig* config_ = nullptr;
  bool tried_ = false;
  bool fcInit_ = false;
  bool warned_ = false;
  std::unordered_map<std::string, FT_Face> faces_;
  std::vector<std::unique_ptr<SizedFace>> sized_;
  // The entry used last, tried before the search, as measuring and drawing tend to repeat a font.
  SizedFace* last_ = nullptr;
};

// Kept outside the holder, as a plain bool with no destructor, so it can still be read after the
// holder is destroyed.
bool cacheGone = false;

struct CacheHolder {
  std::unique_ptr<Cache> cache;
  ~CacheHolder() {
    cache.reset();
    cacheGone = true;
  }
};

// Null once the holder has been destroyed at exit, so text calls from later static destructors do
// nothing instead of reaching freed memory.
Cache* TheCache() {
  static CacheHolder holder;
  if (cacheGone) return nullptr;
  if (!holder.cache) holder.cache = std::make_unique<Cache>();
  return holder.cache.get();
}

}  // namespace

// Sums in 1/64 pixels and rounds once. Three advances of 474 make 1422, giving 22 pixels; rounding
// each first would give 21. The loop has no step of its own: NextCode moves i.
int TextWidth(const TFont& font, const std::string& text) {
  Cache* cache = TheCache();
  SizedFace* sf = cache != nullptr ? cache->Get(font) : nullptr;
  if (sf == nullptr) return 0;
  long pen = 0;
  for (size_t i = 0; i < text.size();) pen += cache->GlyphOf(*sf, NextCode(text, i))->advance;
  return int((pen + 32) >> 6);
}

// A positive height is the cell itself, so no font is opened. For a negative one without a usable
// font the em height stands in.
int TextHeight(const TFont& font, const std::string&) {
  if (font.Height > 0) return font.Height;
  Cache* cache = TheCache();
  SizedFace* sf = cache != nullptr ? cache->Get(font) : nullptr;
  return sf != nullptr ? sf->cellHeight : std::max(-font.Height, 0);
}

void DrawText(TBitmap& bitmap, const TRect& clipIn, int x, int y, const TFont& font,
              const std::string& text, TRect* touched) {
  // Cleared first, so every early return reports nothing touched.
  if (touched != nullptr) *touched = TRect{};
  Cache* cache = TheCache();
  SizedFace* sf = cache != nullptr ? cache->Get(font) : nullptr;
  if (sf == nullptr) return;
  const TRect clip = Intersect(clipIn, Rect(0, 0, bitmap.Width(), bitmap.Height()));
  if (clip.IsEmpty()) return;
  const uint32_t fg = SwapRedBlue(font.Color);
  TInkBox ink(clip);
  long pen = 0;
  for (size_t i = 0; i < text.size();) {
    const Glyph* g = cache->GlyphOf(*sf, NextCode(text, i));
    // The pen is rounded for each glyph but kept in 1/64 pixels, so rounding errors don't build up
    // along the line. The sums are long long so that a position far off the bitmap can't overflow
    // an int.
    const long long gx = (long long)x + ((pen + 32) >> 6) + g->left;
    const long long gy = (long long)y + sf->baseline - g->top;
    pen += g->advance;
    LayGlyph(bitmap, clip, gx, gy, g->width, g->rows, g->coverage.data(), fg, ink);
  }
  ink.Report(touched);
}

// Opens the font if it isn't cached yet; empty when none was found.
std::string ResolvedFile(const TFont& font) {
  Cache* cache = TheCache();
  SizedFace* sf = cache != nullptr ? cache->Get(font) : nullptr;
  return sf != nullptr ? sf->file : std::string();
}

}  // namespace kelvorra_fonts
