// Writes the search terms of posts stored before search existed, in small
// batches on its own thread, once at start; the site serves meanwhile and
// such posts show up in results as their batch commits. Several processes
// share the work (rows locked by another are skipped). A failing batch is
// logged and retried after a pause; stopping waits for the running batch.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "features/search/search_repo.h"

namespace lv::search {

class SearchBackfill {
 public:
  explicit SearchBackfill(SearchRepo& repo);
  ~SearchBackfill();
  SearchBackfill(const SearchBackfill&) = delete;
  SearchBackfill& operator=(const SearchBackfill&) = delete;

  // Blocks until every row has its terms (for tests and tools).
  void Wait();

 private:
  void Run();
  bool Pause(std::chrono::milliseconds d);

  SearchRepo& repo_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mu_
  bool finished_ = false;  // guarded by mu_
  std::thread thread_;     // last: starts once the rest exists
};

}  // namespace lv::search
