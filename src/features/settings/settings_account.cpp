// The profile and account handlers of the settings: name and signature,
// avatar, password, self-deletion, and the member's pending reviews.
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/cpu_gate.h"
#include "base/log.h"
#include "common/context_keys.h"
#include "common/error_answer.h"
#include "features/accounts/account_errors.h"
#include "features/accounts/auth_service.h"
#include "features/audit/audit_controller.h"
#include "features/audit/audit_service.h"
#include "features/energy/energy_errors.h"
#include "features/energy/energy_service.h"
#include "features/levels/level_service.h"
#include "features/settings/settings_controller.h"
#include "features/uploads/avatar_service.h"
#include "http/answer.h"
#include "http/binding.h"
#include "http/form.h"
#include "image/image.h"

namespace lv::settings {
namespace {

// Neither field is required: an empty username means the name stays as it is.
struct ProfileRequest {
  std::string username;
  std::string bio;
};

struct PasswordRequest {
  std::string current_password;
  std::string new_password;
};

struct DeleteRequest {
  std::string password;
  std::string reason;
};

// Built on the first call and shared by later requests; a function-local static is initialized
// once even when threads race. The fields carry no rules here because the name's validity matters
// only when it differs from the present one, which CheckProfileInput decides.
const auto& ProfileSchema() {
  static const auto schema = http::Schema<ProfileRequest>()
                                 .Text("username", &ProfileRequest::username)
                                 .Text("bio", &ProfileRequest::bio);
  return schema;
}

// The minimum of 8 applies to the new password alone, so a shorter current one still reaches the
// service to be compared.
const auto& PasswordSchema() {
  static const auto schema =
      http::Schema<PasswordRequest>()
          .Text("current_password", &PasswordRequest::current_password, http::Rules().Required())
          .Text("new_password", &PasswordRequest::new_password,
                http::Rules().Required().MinLen(8));
  return schema;
}

// The password is required again although the member is signed in; the reason is not required, but
// is bounded when given.
const auto& DeleteSchema() {
  static const auto schema =
      http::Schema<DeleteRequest>()
          .Text("password", &DeleteRequest::password, http::Rules().Required())
          .Text("reason", &DeleteRequest::reason, http::Rules().MaxLen(500));
  return schema;
}

// Shared by the profile, password and deletion handlers, so an error has the same status in each.
// A wrong password is 403 because 401 is what these handlers answer when nobody is signed in; a
// busy CPU gate is 503, as the same request may succeed later.
void AnswerSettingsError(http::Context& ctx, const Error& err) {
  common::AnswerError(ctx, err,
                      {{accounts::ErrUsernameTaken, 409},
                       {accounts::ErrUsernameInvalid, 400},
                       {accounts::ErrBioTooLong, 400},
                       {accounts::ErrWrongPassword, 403},
                       {accounts::ErrOwnerCannotDelete, 403},
                       {accounts::ErrWeakPassword, 400},
                       {ErrCpuBusy, 503}},
                      "操作失败", "Settings");
}

// A name or signature that no member could set directly is refused before
// it is charged or reaches a reviewer.
Result<void> CheckProfileInput(const ProfileRequest& req, const std::string& current_name) {
  // An unchanged name skips validation, so a member whose present name does not meet the rules can
  // still edit the signature.
  if (!req.username.empty() && req.username != current_name) {
    if (auto ok = accounts::ValidateUsername(req.username); !ok) return ok;
  }
  // The limit is inclusive: exactly kMaxBioChars characters pass.
  if (http::CharCount(req.bio) > accounts::kMaxBioChars) return Fail(accounts::ErrBioTooLong);
  return {};
}

// A crop field: missing or unparsable values count as 0.
std::int64_t CropField(const http::Form& form, std::string_view name) {
  auto text = form.Value(name);
  if (!text) return 0;
  std::int64_t value = 0;
  // The whole text must be a number: "12" gives 12, while "12px" stops at the "p" and gives 0, as
  // do an empty text, a leading space and a number too large for 64 bits. "-5" parses, so negative
  // values are passed on to the avatar service.
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  return ec == std::errc() && end == text->data() + text->size() ? value : 0;
}

}  // namespace

// The review flag and the member's row are read once and handed to Apply, so the input check, the
// price and the chosen path all rest on the same data. Input is checked before Apply because
// nothing has been charged or submitted by then.
void SettingsController::UpdateProfile(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  const auto uid = static_cast<std::int64_t>(user.uid);
  auto req = http::BindJSON(ctx, ProfileSchema());
  if (!req) return http::AbortWithError(ctx, 400, "参数错误");
  auto audited = audits_.ShouldAudit(uid);
  // When the review flag cannot be read the request ends here; assuming "no review" would let a
  // change skip its reviewer.
  if (!audited) return common::AnswerError(ctx, audited.error(), {}, "操作失败", "Settings");
  auto member = auth_.GetProfile(uid);
  if (!member) return common::AnswerError(ctx, member.error(), {}, "操作失败", "Settings");
  if (auto ok = CheckProfileInput(*req, member->username); !ok) {
    return AnswerSettingsError(ctx, ok.error());
  }

  // The first rename is free; later ones are paid, with the change itself.
  auto outcome = profile_change_.Apply(*member, *audited, req->username, req->bio);
  if (!outcome) {
    const Error& err = outcome.error();
    // Tested before the split below because the charge can fail on both paths. The remaining
    // errors come from the submission or from the direct change, and each has its own table of
    // answers.
    if (err.Is(energy::ErrInsufficientEnergy)) {
      return http::AbortWithError(ctx, 400,
                                  "域能不足，无法改名。可通过每日签到或创作被赋能获取");
    }
    if (*audited) return audit::AnswerSubmitError(ctx, err);
    return AnswerSettingsError(ctx, err);
  }
  if (*outcome == ProfileChangeOutcome::kSubmitted) {
    return http::OkMessage(ctx, "修改已提交审核，通过前当前信息保持不变");
  }
  http::OkMessage(ctx, "个人资料已更新");
}

// Reviewed members get a processed picture and a submission, the others a new avatar at once. Both
// paths share the form and crop handling above the split.
void SettingsController::UploadAvatar(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  const auto uid = static_cast<std::int64_t>(user.uid);
  auto form = http::ParseForm(ctx.request());
  // A form that failed to parse and a form without the file both end as a null pointer, so the
  // check below also guarantees that `*form` can be read for the crop.
  const http::FormFile* file = form ? form->File("avatar") : nullptr;
  if (!file) return http::AbortWithError(ctx, 400, "请选择文件");
  const uploads::Crop crop{CropField(*form, "crop_x"), CropField(*form, "crop_y"),
                           CropField(*form, "crop_size")};
  auto audited = audits_.ShouldAudit(uid);
  if (!audited) return common::AnswerError(ctx, audited.error(), {}, "操作失败", "Settings");

  if (*audited) {
    // A picture nobody could review is not worth decoding.
    if (auto open = audits_.CheckOpen(model::kAuditAvatar); !open) {
      return audit::AnswerSubmitError(ctx, open.error());
    }
    // Until Submit succeeds, this handler is responsible for the file behind the URL and has to
    // delete it on failure.
    auto url = avatars_.ProcessImage(uid, file->data, file->content_type, crop);
    if (!url) {
      // Only the busy gate is temporary and worth a retry; other failures are answered as a
      // problem with the picture sent.
      const int status = url.error().Is(ErrCpuBusy) ? 503 : 400;
      return http::AbortWithError(ctx, status, url.error().message());
    }
    if (auto ok = audits_.Submit(uid, model::kAuditAvatar, *url); !ok) {
      (void)avatars_.DeleteAvatarFile(*url);  // nobody will review it
      return audit::AnswerSubmitError(ctx, ok.error());
    }
    return http::OkMessage(ctx, "头像已提交审核，通过前当前头像保持不变");
  }
  // No submission follows on this path, so the avatar task is completed right away. Its result is
  // dropped, since the new avatar should be answered as a success whatever becomes of the task.
  auto url = avatars_.ProcessAvatar(uid, file->data, file->content_type, crop);
  if (!url) {
    const int status = url.error().Is(ErrCpuBusy) ? 503 : 400;
    return http::AbortWithError(ctx, status, url.error().message());
  }
  (void)levels_.CompleteTask(uid, levels::kTaskAvatar);
  http::OkData(ctx, {{"url", *url}});
}

// Being signed in is not enough: the current password goes to the service along with the new one,
// and a mismatch comes back as ErrWrongPassword.
void SettingsController::ChangePassword(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto req = http::BindJSON(ctx, PasswordSchema());
  if (!req) return http::AbortWithError(ctx, 400, "请检查输入");
  auto ok = auth_.ChangePassword(static_cast<std::int64_t>(user.uid), req->current_password,
                                 req->new_password);
  if (!ok) return AnswerSettingsError(ctx, ok.error());
  http::OkMessage(ctx, "密码已修改，请重新登录");
}

// The service can still refuse with a correct password: ErrOwnerCannotDelete is answered with 403.
void SettingsController::DeleteAccount(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto req = http::BindJSON(ctx, DeleteSchema());
  if (!req) return http::AbortWithError(ctx, 400, "请检查输入");
  auto ok = auth_.DeleteAccount(static_cast<std::int64_t>(user.uid), req->password, req->reason);
  if (!ok) return AnswerSettingsError(ctx, ok.error());
  http::OkMessage(ctx, "账号已注销，7 天内重新登录即可撤销注销");
}

void SettingsController::AuditStatus(http::Context& ctx) {
  common::SignedInUser user = common::CurrentUser(ctx);
  if (!user.ok) return http::AbortWithError(ctx, 401, "请先登录");
  auto types = audits_.GetPendingTypes(static_cast<std::int64_t>(user.uid));
  // A failed lookup is also answered as a success with an empty list, so an empty `pending_types`
  // does not prove that nothing is waiting.
  http::OkData(ctx, {{"pending_types", types.value_or(std::vector<std::string>{})}});
}

}  // namespace lv::settings
