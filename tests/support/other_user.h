// SPDX-License-Identifier: MIT
// A local user made for a test and removed again, for tests of what another user can do; none
// where the test does not run as root or useradd is missing.
#ifndef QUORVANE_TESTS_OTHER_USER_H
#define QUORVANE_TESTS_OTHER_USER_H

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class OtherUser {
public:
    OtherUser() : name_("qvtest" + std::to_string(getpid())) {
        const std::string add = "useradd -M -N -r -s /usr/sbin/nologin " + name_ + " 2>/dev/null";
        if (geteuid() == 0 && std::system(add.c_str()) == 0) {
            if (const passwd* p = getpwnam(name_.c_str())) uid_ = p->pw_uid;
        }
    }
    ~OtherUser() {
        if (uid_ != 0) std::system(("userdel " + name_ + " 2>/dev/null").c_str());
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    uid_t uid() const { return uid_; }  // 0 when there is none

private:
    std::string name_;
    uid_t uid_ = 0;
};

#endif  // QUORVANE_TESTS_OTHER_USER_H
