#include "temporary_names.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <vector>

namespace quiltmark {

namespace {

struct TEntry {
  int Folder;
  std::string Name;
};

// The mutex orders the writers among themselves; the flag keeps the list whole for a
// signal handler, which may not wait on a mutex. A writer holds both while it changes
// the list, the handler takes the flag and never gives it back.
std::mutex WritersLock;
std::atomic_flag ListBusy;
std::vector<TEntry> Entries;

}  // namespace

void RemoveTemporaryNames() noexcept {
  while (ListBusy.test_and_set(std::memory_order_acquire)) {
  }
  for (const TEntry& Entry : Entries)
    ::unlinkat(Entry.Folder, Entry.Name.c_str(), 0);
}

TNamingSection::TNamingSection() : FLock(WritersLock) {
  sigset_t All;
  ::sigfillset(&All);
  ::pthread_sigmask(SIG_BLOCK, &All, &FOldMask);
  while (ListBusy.test_and_set(std::memory_order_acquire)) {
    // Only a handler that is ending the program holds the flag this long.
    ::sched_yield();
  }
}

TNamingSection::~TNamingSection() {
  ListBusy.clear(std::memory_order_release);
  ::pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}

void TNamingSection::Reserve() { Entries.reserve(Entries.size() + 1); }

void TNamingSection::Add(int Folder, std::string Name) noexcept {
  assert(Entries.size() < Entries.capacity());
  Entries.push_back({Folder, std::move(Name)});
}

void TNamingSection::Remove(int Folder, const std::string& Name) noexcept {
  const auto Found = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& Entry) {
    return Entry.Folder == Folder && Entry.Name == Name;
  });
  assert(Found != Entries.end());
  Entries.erase(Found);
}

}  // namespace quiltmark
