// SecureTrustStore: whether the certificate chain a server sent leads to an authority the
// system trusts, and why not.
//
// The authorities are those of the CA file the program names (SecureCAFile(): the system bundle
// unless SSL_CERT_FILE or a test names another). The file is looked at again before each
// verification and read anew
// whenever it changed (another file, size, time or inode), so an authority the user adds to the
// system's store (update-ca-certificates rewrites the bundle) counts at the next conversation,
// without a restart. Only the chain is judged here; the name is the caller's to check.
// Any thread (one lock); never throws.
#pragma once

#include <gnutls/gnutls.h>

#include <string>

// Empty when the chain (DER certificates, the server's own first) is trusted now; otherwise
// why not, as words that follow "The server's certificate is not trusted: ".
std::string SecureChainDistrust(const std::string& caFile, const gnutls_datum_t* chain, unsigned int count);

// What identifies the CA file's present content: its path and, when it exists, its device,
// inode, size and modification time. Any rewrite or replacement changes it.
std::string SecureCAFileState(const std::string& caFile);
