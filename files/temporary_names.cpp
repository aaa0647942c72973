#include "temporary_names.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <system_error>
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
std::atomic<bool> Listing{false};
std::mutex WritersLock;
std::atomic_flag ListBusy;
std::vector<TEntry> Entries;

// A fork while another thread is in a section would copy the held lock into a child
// that has no thread to release it. Plain functions of this file: a C name would be
// seen by every program that links the static library.
void LockForFork() { WritersLock.lock(); }
void UnlockAfterFork() { WritersLock.unlock(); }

}  // namespace

void ListTemporaryNames() {
  if (Listing.exchange(true))
    return;
  if (const int Error = ::pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork))
    throw std::system_error(Error, std::generic_category(), "pthread_atfork");
}

void RemoveTemporaryNames() noexcept {
  while (ListBusy.test_and_set(std::memory_order_acquire)) {
  }
  for (const TEntry& Entry : Entries)
    ::unlinkat(Entry.Folder, Entry.Name.c_str(), 0);
}

TNamingSection::TNamingSection() {
  if (!Listing.load(std::memory_order_acquire))
    return;
  FLock = std::unique_lock<std::mutex>(WritersLock);
  sigset_t All;
  ::sigfillset(&All);
  ::pthread_sigmask(SIG_BLOCK, &All, &FOldMask);
  while (ListBusy.test_and_set(std::memory_order_acquire)) {
    // Only a handler that is ending the program holds the flag this long.
    ::sched_yield();
  }
}

TNamingSection::~TNamingSection() {
  if (!FLock)
    return;
  ListBusy.clear(std::memory_order_release);
  ::pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}

void TNamingSection::Reserve() {
  if (FLock)
    Entries.reserve(Entries.size() + 1);
}

void TNamingSection::Add(int Folder, std::string Name) noexcept {
  if (!FLock)
    return;
  assert(Entries.size() < Entries.capacity());
  Entries.push_back({Folder, std::move(Name)});
}

void TNamingSection::Remove(int Folder, const std::string& Name) noexcept {
  if (!FLock)
    return;
  const auto Found = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& Entry) {
    return Entry.Folder == Folder && Entry.Name == Name;
  });
  assert(Found != Entries.end());
  Entries.erase(Found);
}

}  // namespace quiltmark
