#include <turbojpeg.h>

#include <algorithm>
#include <memory>

#include "image/internal.h"

namespace lv::image {
namespace {

constexpr std::string_view kAction = "JPEG 编码失败";

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

Result<std::string> EncodeJpeg(const Picture& pic, int quality) {
  if (!internal::Consistent(pic)) return internal::Failure(kAction, "图片为空或数据不完整");
  std::unique_ptr<void, TjDestroy> tj(tjInitCompress());
  if (!tj) return internal::Failure(kAction, tjGetErrorStr2(nullptr));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // TJPF_RGBA reads the fourth byte as padding: alpha is dropped. 4:2:0
  // halves chroma both ways, the usual trade for photos, whose colour
  // detail the eye barely resolves.
  int status = tjCompress2(tj.get(), pic.rgba.data(), pic.width, pic.width * 4, pic.height,
                           TJPF_RGBA, &buffer, &size, TJSAMP_420, std::clamp(quality, 1, 100), 0);
  std::unique_ptr<unsigned char, TjFree> owned(buffer);
  if (status != 0) return internal::Failure(kAction, tjGetErrorStr2(tj.get()));
  return std::string(reinterpret_cast<const char*>(buffer), size);
}

}  // namespace lv::image
