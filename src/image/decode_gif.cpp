#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "image/internal.h"

namespace lv::image::internal {
namespace {

constexpr std::string_view kAction = "GIF 解码失败";

struct MemoryReader {
  std::string_view bytes;
  std::size_t offset = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)),
                                        reader->bytes.size() - reader->offset);
  std::memcpy(out, reader->bytes.data() + reader->offset, n);
  reader->offset += n;
  return static_cast<int>(n);  // a short read is giflib's end of data
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifClose>;

std::unexpected<Error> GifFailure(int code) {
  const char* text = GifErrorString(code);
  return Failure(kAction, text != nullptr ? text : "未知错误");
}

// Reads one extension, remembering its transparent colour when it is a
// graphics control block (the last one before the frame applies).
Result<void> ReadExtension(GifFileType* gif, int* transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return GifFailure(gif->Error);
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4) {
    GraphicsControlBlock gcb;
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
      *transparent = gcb.TransparentColor;
    }
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return GifFailure(gif->Error);
  }
  return {};
}

// The rows in the order an interlaced frame stores them: every 8th from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

// The frame must lie on the screen, whose canvas is all we draw on;
// encoders do not write frames past it, so refusing beats clipping.
Result<void> CheckFrame(const GifFileType* gif) {
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0 ||
      frame.Left + frame.Width > gif->SWidth || frame.Top + frame.Height > gif->SHeight) {
    return Failure(kAction, "图像帧超出画布");
  }
  const ColorMapObject* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (palette == nullptr || palette->Colors == nullptr) return Failure(kAction, "缺少调色板");
  return {};
}

// Decodes the checked frame whose descriptor was just read onto `canvas`.
// Pixels with the transparent index, or an index past the palette, stay
// clear.
Result<void> DrawFrame(GifFileType* gif, int transparent, Picture* canvas) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  std::vector<GifPixelType> line(frame.Width);
  for (int y : RowOrder(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return GifFailure(gif->Error);
    std::uint8_t* out = canvas->rgba.data() +
                        (static_cast<std::size_t>(frame.Top + y) * canvas->width + frame.Left) * 4;
    for (int x = 0; x < frame.Width; ++x, out += 4) {
      int index = line[x];
      if (index == transparent || index >= palette->ColorCount) continue;
      const GifColorType& c = palette->Colors[index];
      out[0] = c.Red;
      out[1] = c.Green;
      out[2] = c.Blue;
      out[3] = 255;
    }
  }
  return {};
}

}  // namespace

Result<Picture> DecodeGif(std::string_view bytes) {
  MemoryReader reader{bytes};
  int error = 0;
  // DGifOpen reads only the screen descriptor and global palette.
  GifHandle gif(DGifOpen(&reader, ReadFromMemory, &error));
  if (!gif) return GifFailure(error);
  if (auto ok = CheckDeclaredSize(kAction, gif->SWidth, gif->SHeight); !ok) return Fail(ok.error());

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifFailure(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return Failure(kAction, "没有图像帧");
    if (type == EXTENSION_RECORD_TYPE) {
      if (auto ok = ReadExtension(gif.get(), &transparent); !ok) return Fail(ok.error());
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifFailure(gif->Error);
    if (auto ok = CheckFrame(gif.get()); !ok) return Fail(ok.error());
    Result<Picture> canvas = NewPicture(kAction, gif->SWidth, gif->SHeight);
    if (!canvas) return canvas;
    if (auto ok = DrawFrame(gif.get(), transparent, &*canvas); !ok) return Fail(ok.error());
    return canvas;
  }
}

}  // namespace lv::image::internal
