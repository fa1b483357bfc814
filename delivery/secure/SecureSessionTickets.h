// SecureSessionTickets: the TLS session tickets of earlier conversations, so that the next
// conversation with the same server resumes the session instead of a full handshake (no
// signature from the server, no certificate to check on our side).
//
// A resumed session skips the certificate: it rests on the verdict given to the conversation
// that received the ticket. A ticket is therefore kept only after that verdict accepted the
// server, and only under everything the verdict depended on: the host dialled (the name
// checked), the port, the server's "accept any certificate" choice, the CA file and the state of
// that file (another file, size, time or inode). A conversation under any other trust settings
// finds no ticket and makes a full handshake, judged anew.
//
// Each ticket is used once: taking it removes it, and the conversation that resumes keeps the
// new ticket the server sends. A few servers' tickets are kept; the oldest goes first.
// Any thread (one lock); never throws.
#pragma once

#include <string>

// The trust settings a ticket is kept under.
std::string SecureTicketKey(const std::string& host, unsigned int port, bool acceptAnyCertificate,
                            const std::string& caFile);

// The ticket kept under the key, removed from the store; empty when there is none.
std::string SecureTakeSessionTicket(const std::string& key);
// Keeps the ticket (the TLS layer's session data) under the key, in place of any other.
void SecureKeepSessionTicket(const std::string& key, std::string ticket);
