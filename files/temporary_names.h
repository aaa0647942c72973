// The names of the temporary files that the writers have made and not yet renamed, so
// that a program can remove them when a signal ends it (the system removes a temporary
// without a name by itself; see replacing_file.h).
//
// The list is off until a program turns it on with ListTemporaryNames, which a program
// with such a signal handler does once at its start. Until then a section does nothing,
// so a library that writes files for its callers keeps no state shared between threads
// and holds no lock that a fork could copy into a child.
//
// A writer names, renames and unlinks its temporary inside a TNamingSection, which
// enters it into the list or takes it out. The section blocks every signal on its
// thread, so a handler that calls RemoveTemporaryNames never interrupts one, and waits
// for the section of any other thread to end. A fork waits for the sections under way,
// so the child starts with the list free.
//
// Failures: TNamingSection::Reserve throws std::bad_alloc; nothing else fails, so a
// writer reserves before it makes the file that it then adds.
#pragma once

#include <csignal>
#include <mutex>
#include <string>

namespace quiltmark {

// Turns the list on for the rest of the process. Precondition: no file is being
// written yet.
void ListTemporaryNames();

// Removes every temporary in the list. Safe in a signal handler: it uses nothing but
// atomic operations and unlinkat. Afterwards no section can begin (any that tries
// waits for ever), so it is only for a program on its way out.
void RemoveTemporaryNames() noexcept;

class TNamingSection {
public:
  TNamingSection();
  TNamingSection(const TNamingSection&) = delete;
  TNamingSection& operator=(const TNamingSection&) = delete;
  ~TNamingSection();

  // Room for one more name.
  void Reserve();
  // Preconditions: Reserve was called since the last Add; Folder stays open until the
  // name is removed from the list.
  void Add(int Folder, std::string Name) noexcept;
  // Precondition: the name was added (in this or an earlier section) and not yet removed.
  void Remove(int Folder, const std::string& Name) noexcept;

private:
  std::unique_lock<std::mutex> FLock;  // owns nothing while the list is off
  sigset_t FOldMask;
};

}  // namespace quiltmark
