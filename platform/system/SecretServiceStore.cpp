/*
 * Keeps generic passwords in the Secret Service through libsecret's blocking calls, whose library
 * Secret() loads on first use. Find, Store and Delete each run under a CallDeadline: a watch
 * thread cancels the call's GCancellable when kCallDeadline passes first, and StatusOf turns the
 * returned GError, or the expiry, into an OSStatus. IsReachable opens its own connection to a
 * session bus address found without starting a bus, then asks the bus daemon whether the secrets
 * name is owned or can be activated, all under kProbeDeadline. The password calls dereference
 * Secret() unchecked, relying on IsReachable having loaded it.
 */
#include "SecretServiceStore.h"

#include "Keychain.h"
#include "SharedLibrary.h"

#include <QDebug>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// libsecret's headers use "signals" and friends, which Qt defines as macros.
#undef signals
#undef slots
#undef emit
#include <libsecret/secret.h>

namespace {

// libsecret, with the GIO and GObject calls made here, loaded at the first keychain use: it
// brings gio, gobject and their libraries, which nothing else at start needs. GLib's own calls
// are linked (the toolkit maps GLib anyway).
struct SecretCalls {
    decltype(&secret_password_lookup_binary_sync) lookup;
    decltype(&secret_password_store_binary_sync) store;
    decltype(&secret_password_clear_sync) clear;
    decltype(&secret_value_new) value_new;
    decltype(&secret_value_get) value_get;
    decltype(&secret_value_unref) value_unref;
    decltype(&secret_error_get_quark) error_quark;
    decltype(&g_io_error_quark) io_error_quark;
    decltype(&g_cancellable_new) cancellable_new;
    decltype(&g_cancellable_cancel) cancellable_cancel;
    decltype(&g_object_unref) object_unref;
    decltype(&g_dbus_connection_new_for_address_sync) bus_new;
    decltype(&g_dbus_connection_call_sync) bus_call;
    decltype(&g_dbus_connection_close_sync) bus_close;
};

// The library's calls, or null (said once on the standard error) when it cannot be used.
const SecretCalls* Secret()
{
    // A function-local static, so the library is loaded and bound once, on the first call, even
    // with several threads.
    static const LibraryCalls<SecretCalls> secret(
        BREVANTO_SECRET_SONAME, "The Secret Service library", "Keychain:", [](SharedLibrary& l, SecretCalls& c) {
            l.Bind(c.lookup, "secret_password_lookup_binary_sync")
                .Bind(c.store, "secret_password_store_binary_sync")
                .Bind(c.clear, "secret_password_clear_sync")
                .Bind(c.value_new, "secret_value_new")
                .Bind(c.value_get, "secret_value_get")
                .Bind(c.value_unref, "secret_value_unref")
                .Bind(c.error_quark, "secret_error_get_quark")
                .Bind(c.io_error_quark, "g_io_error_quark")
                .Bind(c.cancellable_new, "g_cancellable_new")
                .Bind(c.cancellable_cancel, "g_cancellable_cancel")
                .Bind(c.object_unref, "g_object_unref")
                .Bind(c.bus_new, "g_dbus_connection_new_for_address_sync")
                .Bind(c.bus_call, "g_dbus_connection_call_sync")
                .Bind(c.bus_close, "g_dbus_connection_close_sync");
        });
    return secret.Get();
}

// Items of any origin match: only the two attributes count, not the schema's name.
const SecretSchema kSchema = {"org.brevanto.GenericPassword",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Long enough for a person to answer an unlock prompt.
constexpr std::chrono::seconds kCallDeadline {90};
// Covers the whole probe: connecting to the bus and both questions to it.
constexpr std::chrono::seconds kProbeDeadline {5};

// A cancellable that a watch thread cancels when the deadline passes before the call ends.
class CallDeadline {
public:
    // mWatch is declared last, so the thread starts only after the mutex, condition and flags it
    // uses are built; declaring it earlier would let Watch touch unbuilt members.
    CallDeadline(const SecretCalls& calls, std::chrono::milliseconds limit)
        : mCalls(calls), mCancellable(calls.cancellable_new()), mWatch([this, limit] { Watch(limit); })
    {
    }
    // Marks the call finished under the lock, wakes the watcher and joins it before the
    // cancellable is released, so the watcher never cancels a freed object; when the deadline
    // already passed, the thread has returned and the join is immediate.
    ~CallDeadline()
    {
        {
            std::lock_guard lock(mMutex);
            mFinished = true;
        }
        mChanged.notify_one();
        mWatch.join();
        mCalls.object_unref(mCancellable);
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    GCancellable* Cancellable() const { return mCancellable; }
    // Read under the lock because the watch thread sets it.
    bool Expired()
    {
        std::lock_guard lock(mMutex);
        return mExpired;
    }

private:
    void Watch(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mMutex);
        // The predicate ignores spurious wake-ups: true means the destructor finished first; false
        // means the limit ran out with the call still open.
        if (mChanged.wait_for(lock, limit, [this] { return mFinished; }))
            return;
        mExpired = true;
        // Cancelled while the lock is held, so the destructor cannot reach the unref until this
        // returns.
        mCalls.cancellable_cancel(mCancellable);
    }

    const SecretCalls& mCalls;
    GCancellable* mCancellable;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mFinished = false;
    bool mExpired = false;
    std::thread mWatch;
};

// The status of a failed call, its reason logged; frees the error.
OSStatus StatusOf(const SecretCalls& secret, GError* error, CallDeadline& deadline, const char* what)
{
    // Anything other than expiry, a locked collection or a cancelled call stays
    // errSecNotAvailable.
    OSStatus status = errSecNotAvailable;
    // g_error_matches is false for a null error, so a failure without a GError can still be
    // errSecAuthFailed through the expiry.
    if (deadline.Expired() || g_error_matches(error, secret.error_quark(), SECRET_ERROR_IS_LOCKED)
        || g_error_matches(error, secret.io_error_quark(), G_IO_ERROR_CANCELLED))
        status = errSecAuthFailed;
    qWarning().noquote() << "Keychain: the Secret Service could not" << what << "the password:"
                         << (deadline.Expired() ? "no answer before the deadline"
                                                : error ? error->message : "no reason given");
    if (error)
        g_error_free(error);
    return status;
}

// The session bus's address, never one that would start a bus: the environment's, else the
// user's bus socket under XDG_RUNTIME_DIR when it is there.
QByteArray SessionBusAddress()
{
    // An empty variable counts as unset and falls through to the standard socket.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo(socket).exists())
        return {};
    return "unix:path=" + QFile::encodeName(socket);
}

bool BusAnswers(const SecretCalls& secret, GDBusConnection* bus, const char* method, const char* name,
                GCancellable* cancellable)
{
    // With a name the method takes one string; with none, ListActivatableNames takes no
    // parameters. A floating parameter value is consumed by the call.
    GVariant* parameters = name ? g_variant_new("(s)", name) : nullptr;
    // Each call waits at most 3000 ms and also stops when the shared cancellable fires; its GError
    // is not collected, so any failure reads as false.
    GVariant* reply = secret.bus_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 3000, cancellable, nullptr);
    if (!reply)
        return false;
    bool found = false;
    if (name) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        found = owned;
    } else {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* each = nullptr;
        // Stops at the first match; "&s" borrows each string, so nothing needs freeing inside the
        // loop.
        while (!found && g_variant_iter_loop(names, "&s", &each))
            found = g_strcmp0(each, "org.freedesktop.secrets") == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

} // namespace

bool SecretServiceStore::IsReachable()
{
    // Without an address the library is never loaded.
    const QByteArray address = SessionBusAddress();
    if (address.isEmpty())
        return false;
    const SecretCalls* secret = Secret();
    if (!secret)
        return false;
    CallDeadline deadline(*secret, kProbeDeadline);
    // Authenticates as a client and performs the message-bus handshake; the deadline's cancellable
    // also bounds the connect.
    GDBusConnection* bus = secret->bus_new(
        address.constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                             | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, deadline.Cancellable(), nullptr);
    if (!bus)
        return false;
    // The activatable list is asked for only when no process owns the name right now.
    const bool reachable =
        BusAnswers(*secret, bus, "NameHasOwner", "org.freedesktop.secrets", deadline.Cancellable())
        || BusAnswers(*secret, bus, "ListActivatableNames", nullptr, deadline.Cancellable());
    secret->bus_close(bus, nullptr, nullptr);
    secret->object_unref(bus);
    return reachable;
}

// The store is chosen only once the library is known to load (IsReachable), so its calls are
// there whenever a store asks for them.
OSStatus SecretServiceStore::Find(const QString& service, const QByteArray& account, QByteArray* outPassword)
{
    const SecretCalls& secret = *Secret();
    CallDeadline deadline(secret, kCallDeadline);
    GError* error = nullptr;
    const QByteArray serviceBytes = service.toUtf8();
    // Attributes go as name/value pairs ended by nullptr; both values are NUL-terminated through
    // constData, so an account with an embedded NUL is cut there.
    SecretValue* value = secret.lookup(&kSchema, deadline.Cancellable(), &error, "service", serviceBytes.constData(),
                                       "account", account.constData(), nullptr);
    // The error is checked first; a null value with no error means no item matched.
    if (error)
        return StatusOf(secret, error, deadline, "look up");
    if (!value)
        return errSecItemNotFound;
    gsize length = 0;
    const gchar* bytes = secret.value_get(value, &length);
    *outPassword = QByteArray(bytes, qsizetype(length));
    secret.value_unref(value);
    return noErr;
}

OSStatus SecretServiceStore::Store(const QString& service, const QByteArray& account, const QByteArray& password,
                                   bool inReplace)
{
    // Without replace a lookup runs first, under its own deadline: an existing item gives
    // errSecDuplicateItem and nothing is written, and any failure but not-found is returned as it
    // is.
    if (!inReplace) {
        QByteArray existing;
        const OSStatus found = Find(service, account, &existing);
        if (found == noErr)
            return errSecDuplicateItem;
        if (found != errSecItemNotFound)
            return found;
    }
    const SecretCalls& secret = *Secret();
    CallDeadline deadline(secret, kCallDeadline);
    GError* error = nullptr;
    const QByteArray serviceBytes = service.toUtf8();
    // Service "Mail" with account "user" is labelled "Mail: user".
    const QByteArray label = serviceBytes + ": " + account;
    // Stored with the content type text/plain whatever the bytes; the value is released after the
    // store whether it succeeded or not.
    SecretValue* value = secret.value_new(password.constData(), password.size(), "text/plain");
    const gboolean stored =
        secret.store(&kSchema, SECRET_COLLECTION_DEFAULT, label.constData(), value, deadline.Cancellable(), &error,
                     "service", serviceBytes.constData(), "account", account.constData(), nullptr);
    secret.value_unref(value);
    return stored ? noErr : StatusOf(secret, error, deadline, "store");
}

OSStatus SecretServiceStore::Delete(const QString& service, const QByteArray& account)
{
    const SecretCalls& secret = *Secret();
    CallDeadline deadline(secret, kCallDeadline);
    GError* error = nullptr;
    const QByteArray serviceBytes = service.toUtf8();
    const gboolean removed = secret.clear(&kSchema, deadline.Cancellable(), &error, "service",
                                          serviceBytes.constData(), "account", account.constData(), nullptr);
    // The error is checked before the result, so a failed call never reads as a missing item;
    // false with no error means nothing matched.
    if (error)
        return StatusOf(secret, error, deadline, "delete");
    return removed ? noErr : errSecItemNotFound;
}
