// The gate in front of upload routes: places, the waiting line in order,
// and a place passing to the next waiter when its ticket is dropped.
#include "http/admission.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv::http {
namespace {

TEST(AdmissionTest, PlacesThenALineThenRefusal) {
  Admission gate(2, 1);
  std::vector<Admission::Ticket> held;
  auto keep = [&](Admission::Ticket t) { held.push_back(std::move(t)); };

  EXPECT_TRUE(gate.Enter(keep));
  EXPECT_TRUE(gate.Enter(keep));
  EXPECT_EQ(held.size(), 2u) << "free places admit at once";

  EXPECT_TRUE(gate.Enter(keep)) << "the third waits in line";
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(gate.waiting(), 1);
  EXPECT_FALSE(gate.Enter(keep)) << "the line is full";

  Admission::Ticket freed = std::move(held.front());
  held.erase(held.begin());
  freed.reset();  // the place passes to the waiter
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(gate.waiting(), 0);
  EXPECT_EQ(gate.in_use(), 2);

  while (!held.empty()) held.pop_back();
  EXPECT_EQ(gate.in_use(), 0);
}

TEST(AdmissionTest, WaitersAreServedInOrderAndAGoneOneHandsThePlaceOn) {
  Admission gate(1, 8);
  std::vector<int> order;
  Admission::Ticket first;
  ASSERT_TRUE(gate.Enter([&](Admission::Ticket t) { first = std::move(t); }));
  Admission::Ticket kept;
  // The first waiter is gone: it drops its ticket, and the next is let in.
  ASSERT_TRUE(gate.Enter([&](Admission::Ticket) { order.push_back(1); }));
  ASSERT_TRUE(gate.Enter([&](Admission::Ticket t) {
    order.push_back(2);
    kept = std::move(t);
  }));
  ASSERT_TRUE(gate.Enter([&](Admission::Ticket) { order.push_back(3); }));

  first.reset();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(gate.in_use(), 1);
  kept.reset();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(gate.in_use(), 0);
}

}  // namespace
}  // namespace lv::http
