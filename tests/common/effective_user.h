#pragma once
// Root checking files as another user, for the tests of writes the
// permissions refuse: while an EffectiveUser lives, the process has that
// effective user and group and no supplementary groups (root's own group
// would otherwise let it into root's files). glibc hands seteuid, setegid and
// setgroups to every thread of the process, so the permissions bind on every
// thread, the writers' own included. The real user stays root, which lets the
// end of the EffectiveUser put root back. A process that does not run as
// root is left as it is: its files are checked as its own user already.

#include <QtGlobal>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

namespace testutil {

class EffectiveUser {
 public:
  EffectiveUser(uid_t uid, gid_t gid) {
    if (::geteuid() != 0) return;
    _dumpable = ::prctl(PR_GET_DUMPABLE);
    _gid = ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (count < 0) return;
    _groups.resize(count);
    if (::getgroups(count, _groups.data()) != count) return;
    // The groups and the group first: once the user is another, they can no
    // longer change.
    if (::setgroups(0, nullptr) != 0) return;
    _groups_dropped = true;
    if (::setegid(gid) != 0) return;
    _gid_set = true;
    _switched = ::seteuid(uid) == 0;
  }

  ~EffectiveUser() {
    // Root first: only root may set the group and the groups back. A process
    // left as another user would fail every later test in ways far from here.
    if (_switched && ::seteuid(0) != 0) qFatal("EffectiveUser: could not become root again");
    if (_gid_set && ::setegid(_gid) != 0) qFatal("EffectiveUser: could not set the group back");
    if (_groups_dropped && ::setgroups(_groups.size(), _groups.data()) != 0)
      qFatal("EffectiveUser: could not set the supplementary groups back");
    // A change of user makes the process not dumpable: a later crash would
    // leave no core dump.
    if (_dumpable >= 0) ::prctl(PR_SET_DUMPABLE, _dumpable);
  }

  EffectiveUser(const EffectiveUser&) = delete;
  EffectiveUser& operator=(const EffectiveUser&) = delete;

  // True when the process runs as root and took the other user.
  bool switched() const { return _switched; }

 private:
  int _dumpable = -1;
  gid_t _gid = 0;
  std::vector<gid_t> _groups;
  bool _groups_dropped = false;
  bool _gid_set = false;
  bool _switched = false;
};

}  // namespace testutil
