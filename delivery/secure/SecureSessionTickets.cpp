// The TLS session tickets of the secure road (see SecureSessionTickets.h).
#include "SecureSessionTickets.h"

#include "SecureTrustStore.h"

#include <deque>
#include <mutex>
#include <utility>

namespace {

// More servers than a mailing talks to; each ticket is a few hundred bytes.
constexpr size_t kMostTickets = 16;

// A deque of key and ticket pairs under one mutex, oldest at the front. There is at most one entry
// per key, because Keep erases any earlier entry for its key before it appends.
class SessionTickets {
public:
    // A linear search moves the first matching ticket out and erases its entry, so a second Take
    // under the same key returns an empty string until Keep runs again.
    std::string Take(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mTickets.begin(); it != mTickets.end(); ++it) {
            if (it->first != key)
                continue;
            std::string ticket = std::move(it->second);
            mTickets.erase(it);
            return ticket;
        }
        return std::string();
    }

    void Keep(const std::string& key, std::string ticket)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::erase_if(mTickets, [&key](const auto& entry) { return entry.first == key; });
        // At 16 entries the front entry, the oldest kept, is dropped before the new one goes to
        // the back. A key that is kept again therefore moves to the back as the newest.
        if (mTickets.size() >= kMostTickets)
            mTickets.pop_front();
        mTickets.emplace_back(key, std::move(ticket));
    }

private:
    std::mutex mMutex;
    std::deque<std::pair<std::string, std::string>> mTickets; // oldest first
};

SessionTickets& Tickets()
{
    static auto* tickets = new SessionTickets; // never destroyed, as the trust store
    return *tickets;
}

} // namespace

// For example, host "mail.example.org", port 587 with verification gives
// "mail.example.org\n587\nverified\n" followed by the CA file's path and state lines, so any
// change to the file gives another key.
std::string SecureTicketKey(const std::string& host, unsigned int port, bool acceptAnyCertificate,
                            const std::string& caFile)
{
    std::string key = host;
    key += '\n';
    key += std::to_string(port);
    key += acceptAnyCertificate ? "\nany\n" : "\nverified\n";
    key += SecureCAFileState(caFile);
    return key;
}

std::string SecureTakeSessionTicket(const std::string& key) { return Tickets().Take(key); }

void SecureKeepSessionTicket(const std::string& key, std::string ticket)
{
    // An empty ticket is not stored, so it can neither replace a kept ticket nor evict the oldest
    // one.
    if (!ticket.empty())
        Tickets().Keep(key, std::move(ticket));
}
