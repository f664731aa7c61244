#include <png.h>

#include "image/internal.h"

namespace lv::image {
namespace {

constexpr std::string_view kAction = "PNG 编码失败";

struct PngImageGuard {
  png_image* image;
  ~PngImageGuard() { png_image_free(image); }
};

// A first guess at the compressed size; a larger need costs one more pass.
std::size_t FirstGuess(const Picture& pic) { return pic.rgba.size() / 2 + 1024; }

}  // namespace

Result<std::string> EncodePng(const Picture& pic) {
  if (!internal::Consistent(pic)) return internal::Failure(kAction, "图片为空或数据不完整");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pic.width);
  image.height = static_cast<png_uint_32>(pic.height);
  image.format = PNG_FORMAT_RGBA;
  PngImageGuard guard{&image};

  std::string out(FirstGuess(pic), '\0');
  png_alloc_size_t size = out.size();
  int ok = png_image_write_to_memory(&image, out.data(), &size, 0, pic.rgba.data(), 0, nullptr);
  if (!ok && size > out.size()) {  // the guess was short; size is what it needs
    out.resize(size);
    ok = png_image_write_to_memory(&image, out.data(), &size, 0, pic.rgba.data(), 0, nullptr);
  }
  if (!ok) return internal::Failure(kAction, image.message);
  out.resize(size);
  return out;
}

}  // namespace lv::image
