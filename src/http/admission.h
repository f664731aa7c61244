// A gate in front of a few costly routes (picture uploads): a handful of
// their requests are received and handled at once, the next ones wait for
// a place before their body is read, and beyond a bounded line they are
// refused at once. A waiting upload's bytes stay in its client's socket,
// so a burst of uploads costs the server nothing until it is let in, and
// page requests keep the cores.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lv::http {

class Admission {
 public:
  // Holding a ticket keeps a place; dropping the last copy frees it.
  using Ticket = std::shared_ptr<const void>;
  using Admitted = std::function<void(Ticket)>;

  Admission(int places, int max_waiting);
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  // Calls admitted(ticket) at once when a place is free, or later from the
  // thread that frees one; false (and admitted is never called) when the
  // line of waiters is full. `admitted` must not block: it hands the
  // ticket on.
  bool Enter(Admitted admitted);

  int in_use() const;
  int waiting() const;

 private:
  Ticket MakeTicket();
  void Leave();

  const int places_;
  const int max_waiting_;
  mutable std::mutex mu_;
  int in_use_ = 0;                // guarded by mu_
  std::deque<Admitted> waiters_;  // guarded by mu_, first come first served
};

}  // namespace lv::http
