// AllowedEndpoints: the only places a fetch may connect to, each an address and a port, with the
// host name that was judged to lead there. One list is handed to every fetcher of a page (the
// program's own HTTP request, the page imager and the relay its browser connects through), so
// that all of them reach what was judged and shown, and nothing else: a name is never looked up
// again (it leads to the addresses listed for it), an address literal in any spelling
// ("127.1", "0x7f000001", "2130706433", "[::ffff:127.0.0.1]") counts as the address it names,
// and a port not listed is refused however the address is reached.
//
// A list is a rule once it holds an endpoint or was made held (Nowhere()): a held list with no
// endpoint refuses every connection. A list never added to nor held holds nothing back (the
// user's own pages fetch as they always did): it is the absence of a rule, and IsHeld says which.
// Text form (a command-line option of the page imager): "HOST,ADDRESS,PORT" per endpoint, the
// endpoints joined by ";"; the empty text is the held list to nowhere. A value; any thread;
// nothing here looks anything up.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AllowedEndpoint {
    std::string host;    // as judged: a lower-case name, or an address's numeric text
    std::string address; // numeric text, as LookUpHost gives it ("203.0.113.7", "::1")
    uint16_t port = 0;
};

class AllowedEndpoints {
public:
    // Each address of `addresses` at `port`, all reached by `host`. Addresses that are no numeric
    // address are left out.
    void Add(const std::string& host, const std::vector<std::string>& addresses, uint16_t port);

    // The held list with no endpoint: every connection refused, no name looked up.
    static AllowedEndpoints Nowhere();

    bool IsEmpty() const { return mEndpoints.empty(); }
    // Whether this is a rule (connections go to the endpoints listed, and only there), as opposed
    // to the absence of one.
    bool IsHeld() const { return mHeld || !mEndpoints.empty(); }
    const std::vector<AllowedEndpoint>& List() const { return mEndpoints; }

    // Whether `address` (numeric text in any form inet_aton or inet_pton reads, brackets allowed)
    // at `port` is listed.
    bool Allows(const std::string& address, uint16_t port) const;
    // The same for a socket address (sockaddr_in or sockaddr_in6).
    bool AllowsSocket(const sockaddr* address) const;
    // Where a connection to `host` at `port` may go: the addresses listed for that name (compared
    // without case and without a final dot), or the address itself when `host` is an address
    // that is listed at that port; empty when it may go nowhere.
    std::vector<std::string> AddressesFor(const std::string& host, uint16_t port) const;

    // The text of a held list ("" for Nowhere()); a list that is no rule has no text.
    std::string ToText() const;
    // The held list a text names ("" names Nowhere()); nothing when the text is malformed (a port
    // out of range, an address that is not numeric, a host with a comma).
    static std::optional<AllowedEndpoints> FromText(const std::string& text);

    // The port a URL scheme implies: 80 for http and ws, 443 for https and wss, 0 for another.
    static uint16_t DefaultPort(const std::string& scheme);
    // "203.0.113.7 port 80" or "[2001:db8::1] port 443", as the sheet and the refusals say it.
    static std::string Describe(const std::string& address, uint16_t port);

    // Two lists are one rule when they list the same endpoints and are both held or both not:
    // a list that holds an endpoint is held however it was made.
    bool operator==(const AllowedEndpoints& other) const;

private:
    std::vector<AllowedEndpoint> mEndpoints;
    bool mHeld = false;
};

inline bool operator==(const AllowedEndpoint& a, const AllowedEndpoint& b)
{
    return a.host == b.host && a.address == b.address && a.port == b.port;
}

inline bool AllowedEndpoints::operator==(const AllowedEndpoints& other) const
{
    return mEndpoints == other.mEndpoints && IsHeld() == other.IsHeld();
}

// The canonical numeric text of an address literal in any spelling a URL or a resolver accepts
// (IPv4 in the forms inet_aton reads, IPv6 with or without brackets; an IPv4 address mapped into
// IPv6 is the IPv4 address), or nothing for a name.
std::optional<std::string> CanonicalAddress(const std::string& literal);
