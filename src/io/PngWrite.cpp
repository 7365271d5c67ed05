/*
 * Repacks 32-bit pixels into RGB bytes and has libpng encode them into a TReplacingFile. WritePng
 * owns the buffers and the error record, and Encode makes the libpng calls. A failure inside
 * libpng goes through OnPngError, which jumps back into Encode, so it comes out as a plain false
 * with a message. WritePngFile adds opening and committing around this.
 */
#include "io/PngWrite.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>


namespace {
struct TPngError {
  std::jmp_buf jump;
  char message[200];
  TReplacingFile* file;
  std::string* writeError;  // the file's own account of a failed write
};

void OnPngError(png_structp png, png_const_charp message) {
  TPngError* e = static_cast<TPngError*>(png_get_error_ptr(png));
  std::snprintf(e->message, sizeof e->message, "%s", message ? message : "libpng failed");
  // libpng requires that an error handler does not return. The text was copied first, since the
  // message may not outlive the jump.
  std::longjmp(e->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Through the file, so a failed write keeps the system's reason.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  TPngError* e = static_cast<TPngError*>(png_get_error_ptr(png));
  // png_error ends in OnPngError and does not come back here; writeError already holds the reason
  // by then.
  if (!e->file->Write(data, size, e->writeError)) png_error(png, "write failed");
}

void OnPngFlush(png_structp) {}

// Only plain locals live here, so the long jump out of libpng skips no destructor.
bool Encode(int width, int height, png_bytep* rows, TPngError* err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(err->message, sizeof err->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(err->message, sizeof err->message, "out of memory");
    return false;
  }
  // Returns 0 when set and nonzero after a jump. png and info are assigned before it and not
  // changed until cleanup, so their values still hold after the jump.
  if (setjmp(err->jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // The I/O pointer stays null because OnPngWrite finds the file through the error pointer.
  png_set_write_fn(png, nullptr, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool WritePng(const TPixelView& pixels, TReplacingFile& file, std::string* error) {
  const int w = pixels.width, h = pixels.height;
  if (w <= 0 || h <= 0) {
    if (error) *error = "cannot write an empty picture";
    return false;
  }
  if (!file.IsOpen()) {
    if (error) *error = "no file is open";
    return false;
  }
  // Widened before multiplying, so a large picture does not overflow int. rows points into this
  // buffer, which must keep its size until Encode returns.
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = pixels.Row(y);
    uint8_t* dst = rgb.data() + size_t(y) * size_t(w) * 3;
    rows[size_t(y)] = dst;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];  // 0x00RRGGBB
      // 0x00123456 is stored as the bytes 12, 34, 56, the order PNG uses for RGB.
      dst[3 * x] = uint8_t(p >> 16);
      dst[3 * x + 1] = uint8_t(p >> 8);
      dst[3 * x + 2] = uint8_t(p);
    }
  }
  std::string writeError;
  TPngError err{};
  err.file = &file;
  err.writeError = &writeError;
  if (!Encode(w, h, rows.data(), &err)) {
    // A failed write's own account goes before libpng's message, which would say only "write
    // failed".
    if (error)
      *error = !writeError.empty() ? writeError : "writing " + QuotedName(file.Path()) + " failed: " + err.message;
    return false;
  }
  return true;
}

bool WritePngFile(const TPixelView& pixels, const std::string& path, std::string* error) {
  TReplacingFile file;
  if (!file.Open(path, error)) return false;
  if (!WritePng(pixels, file, error)) return false;  // the file's destructor removes it
  // Reached only after complete encoding, so a half-written picture never replaces an earlier
  // regular file.
  return file.Commit(error);
}
