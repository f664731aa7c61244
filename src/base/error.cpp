/*
 * Builds errors as immutable shared nodes; copies of an Error point at the same node, and that
 * pointer is its identity.
 */
#include "base/error.h"

namespace lv {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr})) {}

Error Error::Wrap(std::string_view context, const Error& cause) {
  std::string text(context);
  text += ": ";
  text += cause.message();
  return Error(
      std::make_shared<const Node>(Node{std::move(text), std::make_shared<const Error>(cause)}));
}

Error Error::Kind(std::string message, const Error& kind) {
  return Error(
      std::make_shared<const Node>(Node{std::move(message), std::make_shared<const Error>(kind)}));
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // Compares node addresses, not text: Wrap("load", e) has a new message yet still matches e
    // through its cause.
    if (e->node_ == target.node_) return true;
  }
  return false;
}

}  // namespace lv
