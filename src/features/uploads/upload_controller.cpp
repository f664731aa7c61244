/*
 * Answers the two picture upload requests, one for the post editor and one for the comment box.
 * Both check the login, take the "file" part out of the form, store it through EditorImageService
 * and send the address back in the shape their box expects. The helpers answer a refusal
 * themselves and return nothing, so a handler that gets an empty result must return without
 * writing a second answer.
 */
#include "features/uploads/upload_controller.h"

#include <map>
#include <nlohmann/json.hpp>

#include "base/cpu_gate.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "common/page_data.h"
#include "features/uploads/editor_image_service.h"
#include "http/answer.h"
#include "http/form.h"
#include "image/image.h"
#include "model/levels.h"

namespace lv::uploads {
namespace {

// Comment pictures need this level (1500 experience points).
constexpr int kCommentImageLevel = 3;

// The messages that differ between the two boxes.
struct Texts {
  const char* extension;
  const char* invalid;
};
constexpr Texts kEditorTexts{"仅支持 jpg / jpeg / png / gif / webp 格式",
                             "图片格式无效，请上传有效的图片文件"};
constexpr Texts kCommentTexts{"仅支持 jpg/jpeg/png/gif/webp 格式", "图片格式无效"};

// The uploaded "file" part, or nullptr after answering 400.
const http::FormFile* UploadedFile(http::Context& ctx, std::optional<http::Form>& form) {
  // The form is the caller's variable because the returned pointer leads into it; a local one
  // would be gone before the file is stored.
  form = http::ParseForm(ctx.request());
  const http::FormFile* file = form ? form->File("file") : nullptr;
  if (!file) http::AbortWithError(ctx, 400, "请选择文件");
  return file;
}

// The stored picture's address, or nullopt after answering the refusal.
std::optional<std::string> StoreOrAnswer(http::Context& ctx, EditorImageService& images,
                                         const http::FormFile& file, const Texts& texts) {
  auto uid = static_cast<std::int64_t>(common::CurrentUser(ctx).uid);
  auto url = images.Store(uid, file.filename, file.data);
  if (url) return *url;
  // Maps the errors of Store to status codes: 400 for a file the member can replace, 503 when the
  // picture workers are busy, 500 for storage trouble. The two entries with texts are those worded
  // differently per box.
  common::AnswerError(ctx, url.error(),
                      {{ErrImageExtension, 400, texts.extension},
                       {ErrImageTooLarge, 400},
                       {ErrImageInvalid, 400, texts.invalid},
                       {image::ErrTooManyPixels, 400},
                       {ErrCpuBusy, 503},
                       {ErrImageStorage, 500},
                       {ErrImageSave, 500}},
                      "保存图片失败", "Upload");
  return std::nullopt;
}

}  // namespace

void UploadController::UploadPostImage(http::Context& ctx) {
  if (!common::CurrentUser(ctx).ok) return http::AbortWithError(ctx, 401, "请先登录");
  std::optional<http::Form> form;
  const http::FormFile* file = UploadedFile(ctx, form);
  if (!file) return;
  auto url = StoreOrAnswer(ctx, images_, *file, kEditorTexts);
  if (!url) return;
  common::VditorUploadOk(ctx, {{file->filename, *url}});
}

void UploadController::UploadCommentImage(http::Context& ctx) {
  if (!common::CurrentUser(ctx).ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto exp = common::CurrentExp(ctx);
  if (!exp) return http::AbortWithError(ctx, 403, "无法获取经验值");
  // Checked before the form is parsed, so a member below the level is refused without that work.
  // Level 3 itself passes.
  if (model::LevelOf(*exp) < kCommentImageLevel) {
    return http::AbortWithError(ctx, 403, "需 Lv3 以上才能上传评论图片");
  }
  std::optional<http::Form> form;
  const http::FormFile* file = UploadedFile(ctx, form);
  if (!file) return;
  auto url = StoreOrAnswer(ctx, images_, *file, kCommentTexts);
  if (!url) return;
  http::OkData(ctx, {{"url", *url}});
}

}  // namespace lv::uploads
