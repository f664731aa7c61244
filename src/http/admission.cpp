/*
 * Counts places under a mutex and hands each out as a shared pointer whose last release runs
 * Leave. Callbacks run after the lock is released, because one that drops its ticket at once
 * re-enters Leave, which locks the same mutex.
 */
#include "http/admission.h"

#include <utility>

namespace lv::http {

// At least one place, or waiters would never be let in.
Admission::Admission(int places, int max_waiting)
    : places_(places < 1 ? 1 : places), max_waiting_(max_waiting < 0 ? 0 : max_waiting) {}

bool Admission::Enter(Admitted admitted) {
  {
    std::lock_guard lock(mu_);
    if (in_use_ >= places_) {
      if (static_cast<int>(waiters_.size()) >= max_waiting_) return false;
      waiters_.push_back(std::move(admitted));
      return true;
    }
    ++in_use_;
  }
  admitted(MakeTicket());
  return true;
}

Admission::Ticket Admission::MakeTicket() {
  class Place {
   public:
    explicit Place(Admission* gate) : gate_(gate) {}
    ~Place() { gate_->Leave(); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

   private:
    // A bare pointer: the gate must outlive its tickets.
    Admission* gate_;
  };
  return std::make_shared<const Place>(this);
}

void Admission::Leave() {
  Admitted next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      --in_use_;
      return;
    }
    // The place passes straight to the first waiter.
    next = std::move(waiters_.front());
    // in_use_ stays unchanged, so no newcomer can take the place in between.
    waiters_.pop_front();
  }
  next(MakeTicket());
}

int Admission::in_use() const {
  std::lock_guard lock(mu_);
  return in_use_;
}

int Admission::waiting() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(waiters_.size());
}

}  // namespace lv::http
