// The trusted authorities of the secure road (see SecureTrustStore.h).
#include "SecureTrustStore.h"

#include <gnutls/x509.h>

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// What identifies one state of the CA file: a rewrite or a replacement changes one of these.
struct FileState {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    // Every field must match, down to the nanoseconds of the modification time. Two missing files
    // at the same path compare equal, since all their other fields stay zero.
    bool operator==(const FileState& other) const
    {
        return path == other.path && exists == other.exists && device == other.device && inode == other.inode
               && size == other.size && modified.tv_sec == other.modified.tv_sec
               && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileState StateOf(const std::string& path)
{
    FileState state;
    state.path = path;
    struct stat info;
    // When stat fails (no such file, no permission) the state carries only the path, with exists
    // false and zeroed fields.
    if (::stat(path.c_str(), &info) != 0)
        return state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = info.st_mtim;
    return state;
}

// The authorities read from the CA file in the state it had when they were read.
class TrustedAuthorities {
public:
    // Why the chain is not trusted; empty when it is.
    std::string Distrust(const std::string& caFile, const gnutls_datum_t* chain, unsigned int count)
    {
        // The lock covers both the refresh and the verification, so one thread cannot replace the
        // list while another verifies against it.
        std::lock_guard<std::mutex> lock(mMutex);
        Refresh(caFile);
        // mCount holds what the add-file call returned: the number of certificates added, or a
        // negative error. A file that yields none is reported as unreadable.
        if (mList == nullptr || mCount <= 0)
            return "the trusted certificate authorities could not be read from " + mState.path;
        return ChainDistrust(chain, count);
    }

private:
    void Refresh(const std::string& caFile)
    {
        const FileState now = StateOf(caFile);
        // The file is read again only when there is no list or its state differs from the one last
        // read. A missing file leaves mList null, so each call looks at the file again.
        if (mList != nullptr && now == mState)
            return;
        Forget();
        mState = now;
        // When the file is missing or init fails, mList is set back to null to mark that no list
        // exists.
        if (!now.exists || gnutls_x509_trust_list_init(&mList, 0) < 0) {
            mList = nullptr;
            return;
        }
        mCount = gnutls_x509_trust_list_add_trust_file(mList, now.path.c_str(), nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
    }

    void Forget()
    {
        if (mList != nullptr)
            gnutls_x509_trust_list_deinit(mList, 1);
        mList = nullptr;
        mCount = 0;
    }

    std::string ChainDistrust(const gnutls_datum_t* chain, unsigned int count) const
    {
        if (chain == nullptr || count == 0)
            return "the server sent no certificate";
        std::vector<gnutls_x509_crt_t> certificates;
        std::string problem;
        // The loop stops after the first certificate that fails to import. Each certificate that
        // was initialised is pushed into the vector so that the loop after verification frees it.
        for (unsigned int i = 0; i < count && problem.empty(); ++i) {
            gnutls_x509_crt_t certificate;
            if (gnutls_x509_crt_init(&certificate) < 0)
                return "it could not be verified";
            certificates.push_back(certificate);
            if (gnutls_x509_crt_import(certificate, &chain[i], GNUTLS_X509_FMT_DER) < 0)
                problem = "it could not be read";
        }
        unsigned int status = 0;
        // Verification runs only when every certificate imported. A negative return means
        // verification itself failed, which differs from a chain that verified with status bits
        // set.
        if (problem.empty()
            && gnutls_x509_trust_list_verify_crt(mList, certificates.data(), unsigned(certificates.size()), 0, &status,
                                                 nullptr) < 0)
            problem = "it could not be verified";
        for (gnutls_x509_crt_t certificate : certificates)
            gnutls_x509_crt_deinit(certificate);
        // A reading or verifying problem takes precedence over the words derived from the status
        // bits.
        return problem.empty() ? StatusDistrust(status) : problem;
    }

    // The first reason a user can act on comes first: an unknown issuer is the common case
    // (a company's own authority, a self-signed server).
    static std::string StatusDistrust(unsigned int status)
    {
        if (status == 0)
            return std::string();
        // The bits are tested in this order. For example, a status with both SIGNER_NOT_FOUND and
        // EXPIRED gives the unknown-issuer words, because that test comes first.
        if (status & GNUTLS_CERT_REVOKED)
            return "it has been revoked";
        if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA))
            return "it is not signed by a certificate authority this system trusts";
        if (status & GNUTLS_CERT_EXPIRED)
            return "it has expired";
        if (status & GNUTLS_CERT_NOT_ACTIVATED)
            return "it is not valid yet";
        if (status & GNUTLS_CERT_INSECURE_ALGORITHM)
            return "it is signed with an algorithm too weak to trust";
        // Any other nonzero status bit ends here.
        return "its signature does not verify";
    }

    std::mutex mMutex;
    FileState mState;
    gnutls_x509_trust_list_t mList = nullptr;
    int mCount = 0;
};

} // namespace

std::string SecureChainDistrust(const std::string& caFile, const gnutls_datum_t* chain, unsigned int count)
{
    // Never destroyed: the TLS layer may be gone by the time static objects end.
    static auto* authorities = new TrustedAuthorities;
    // The TrustedAuthorities object is created on the first call; C++ initialises a function-local
    // static only once, even when threads race.
    return authorities->Distrust(caFile, chain, count);
}

std::string SecureCAFileState(const std::string& caFile)
{
    const FileState state = StateOf(caFile);
    std::string text = state.path;
    if (!state.exists)
        return text + "\nmissing";
    // The result is the path followed by five lines: device, inode, size, seconds and nanoseconds
    // of the modification time. A missing file gives the path followed by "missing".
    for (const auto part : {uint64_t(state.device), uint64_t(state.inode), uint64_t(state.size),
                            uint64_t(state.modified.tv_sec), uint64_t(state.modified.tv_nsec)})
        text += '\n' + std::to_string(part);
    return text;
}
