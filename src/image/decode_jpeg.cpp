#include <turbojpeg.h>

#include <memory>

#include "image/internal.h"

namespace lv::image::internal {
namespace {

constexpr std::string_view kAction = "JPEG 解码失败";

// A warning means damaged data (most often a truncated file, which libjpeg
// pads with grey); stop there rather than keep a half picture. The scan
// limit stops progressive files built to burn CPU with thousands of scans.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroy>;

}  // namespace

Result<Picture> DecodeJpeg(std::string_view bytes) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return Failure(kAction, tjGetErrorStr2(nullptr));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data, bytes.size(), &width, &height, &subsampling,
                          &colorspace) != 0) {
    return Failure(kAction, tjGetErrorStr2(tj.get()));
  }
  if (auto ok = CheckDeclaredSize(kAction, width, height); !ok) return Fail(ok.error());

  Result<Picture> pic = NewPicture(kAction, width, height);
  if (!pic) return pic;
  if (tjDecompress2(tj.get(), data, bytes.size(), pic->rgba.data(), width, width * 4, height,
                    TJPF_RGBA, kDecodeFlags) != 0) {
    return Failure(kAction, tjGetErrorStr2(tj.get()));
  }
  return pic;
}

}  // namespace lv::image::internal
