// PrivateNetwork: moves the calling test thread into a network namespace of its own, loopback
// up, for tests that add addresses to loopback. Every test of a suite run shares one namespace
// (scripts/test.sh), and the Message Monitor starts again when an interface address changes: an
// address added by one test cut another test's connections to its Monitor. Peers and tools the
// thread starts afterwards live in the new namespace with it. Needs root of the suite's
// namespace (as scripts/test.sh gives); otherwise Error() says why. Test thread, before it
// starts any peer.
#pragma once

#include <QString>

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

class PrivateNetwork {
public:
    PrivateNetwork()
    {
        if (::unshare(CLONE_NEWNET) != 0)
            mError = QStringLiteral("no network namespace of its own: %1").arg(QString::fromUtf8(std::strerror(errno)));
        else if (std::system("ip link set lo up") != 0)
            mError = QStringLiteral("loopback could not be brought up in the new namespace");
    }

    bool IsReady() const { return mError.isEmpty(); }
    QString Error() const { return mError; }

private:
    QString mError;
};
