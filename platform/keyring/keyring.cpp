/*
 * Looks up, stores and removes passwords with libsecret's blocking calls. The three operations
 * follow one path: check the key's text, start a Deadline, connect to the service, make the calls,
 * and turn the outcome into a KeyringResult. One Deadline spans a whole operation, so its calls
 * share a single time limit instead of getting one each. Failures end in Fail, which pairs a
 * status with its text for the user; FromError picks the status from a GError. Once connected, an
 * operation runs to its end without returning early, because the references are released by hand
 * there.
 */
#include "platform/keyring/keyring.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/secret_wipe.h"

namespace platform {

namespace {

// The schema's name is not matched, so items that other tools stored with the
// same four attributes are found too.
const SecretSchema kSchema = {"org.wingtap.Password",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {
                                  {"program", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// Cancels every call made with Cancellable() once the limit has passed.
class Deadline {
public:
    // The watcher is started in the body, not in the initializer list, so the mutex, the condition
    // variable and both flags exist before the thread touches them.
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            // wait_for returns the value of done_, so false means that the limit passed while the
            // operation was still running. The predicate also keeps a spurious wake-up from ending
            // the wait.
            if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
                // Set before the cancel and under the same lock, so a caller whose call was just
                // cancelled already gets true from Fired().
                fired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    // Ends the wait at once: an operation that took 200 ms of a 10 s limit does not sit out the
    // rest. The join must come before the unref, as the watcher may still be using the
    // cancellable.
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }
    bool Fired() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool fired_ = false;
    std::thread watcher_;
};

// Owns a GError for one operation. The overloaded & hands out the inner pointer, so "&error" can
// be passed straight to a GLib call. GLib expects that pointer to be null on entry, so a holder
// may be passed on only while it is unset or after it was cleared.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
    GError** operator&() { return &error; }
};

KeyringResult Fail(KeyringStatus status, const std::string& detail = {}) {
    KeyringResult r;
    r.status = status;
    r.problem = KeyringStatusText(status);
    if (!detail.empty()) r.problem += " (" + detail + ")";
    return r;
}

// The status of a failed call: the limit, a missing service, or anything else.
KeyringResult FromError(Deadline& deadline, const GError* error) {
    // The deadline is asked first: once it has fired, a failure counts as TimedOut whatever code
    // the call reported. A null error is allowed here, since g_error_matches is then false.
    if (deadline.Fired() || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return Fail(KeyringStatus::TimedOut);
    const std::string message = error && error->message ? error->message : "";
    // The bus answered, but nothing owns the service's name or can be started for it.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND))
        return Fail(KeyringStatus::NoService);
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return Fail(KeyringStatus::Locked);
    return Fail(KeyringStatus::Failed, message);
}

// Attributes passes these strings as C strings, which end at the first NUL: a user "ab\0c" would
// address the item of "ab". Empty strings are accepted.
bool ValidKey(const KeyringKey& key) {
    for (const std::string* v : {&key.program, &key.server, &key.user, &key.protocol}) {
        if (!g_utf8_validate(v->data(), static_cast<gssize>(v->size()), nullptr)) return false;
        if (v->find('\0') != std::string::npos) return false;
    }
    return true;
}

GHashTable* Attributes(const KeyringKey& key) {
    // The names must match those in kSchema, and the null ends the argument list. The caller owns
    // the table and must unref it.
    return secret_attributes_build(&kSchema, "program", key.program.c_str(), "server", key.server.c_str(),
                                   "user", key.user.c_str(), "protocol", key.protocol.c_str(), nullptr);
}

// The Secret Service of the session bus, with a session for secrets open;
// null with result set when there is none.
SecretService* ConnectService(Deadline& deadline, KeyringResult& result) {
    ErrorHolder error;
    // Without a session bus there is no Secret Service; asked first so that
    // the two cases are told apart.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.Cancellable(), &error);
    // A bus failure within the limit counts as NoService whatever its code, so it does not go
    // through FromError.
    if (!bus) {
        result = deadline.Fired() ? Fail(KeyringStatus::TimedOut)
                                  : Fail(KeyringStatus::NoService, error.error ? error.error->message : "");
        return nullptr;
    }
    // The connection was only a probe and is not used further.
    g_object_unref(bus);
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.Cancellable(), &error);
    if (!service) {
        result = FromError(deadline, error.error);
        return nullptr;
    }
    return service;
}

}  // namespace

KeyringResult::KeyringResult(KeyringResult&& other) noexcept
    : status(other.status), secret(std::move(other.secret)), problem(std::move(other.problem)) {
    other.Wipe();
}

KeyringResult& KeyringResult::operator=(KeyringResult&& other) noexcept {
    if (this != &other) {
        // The old secret is zeroed before the assignment can free or reuse its buffer. Without the
        // self-assignment test above, this would erase the very secret being kept.
        Wipe();
        status = other.status;
        secret = std::move(other.secret);
        problem = std::move(other.problem);
        other.Wipe();
    }
    return *this;
}

// Only the secret goes; status and problem stay, so ok() remains true on a wiped successful
// result.
void KeyringResult::Wipe() { common::WipeSecret(secret); }

// There is no default label, so a compiler can point out a status added without a text. The last
// return serves a value outside the enum.
std::string KeyringStatusText(KeyringStatus status) {
    switch (status) {
        case KeyringStatus::Ok: return {};
        case KeyringStatus::NotFound: return "キーリングにパスワードがありません";
        case KeyringStatus::Locked: return "キーリングがロックされています";
        case KeyringStatus::NoService: return "キーリング (Secret Service) が動いていません";
        case KeyringStatus::TimedOut: return "キーリングが時間内に応答しませんでした";
        case KeyringStatus::Failed: return "キーリングを使えませんでした";
    }
    return {};
}

KeyringResult KeyringLookup(const KeyringKey& key, const KeyringCall& call) {
    if (!ValidKey(key)) return Fail(KeyringStatus::Failed, "attributes are not UTF-8");
    Deadline deadline(call.limit);
    KeyringResult result;
    SecretService* service = ConnectService(deadline, result);
    if (!service) return result;

    GHashTable* attributes = Attributes(key);
    ErrorHolder error;
    // Locked items are found as well, but unlocked only when a prompt may be
    // shown: the unlock is what shows it.
    const int flags = SECRET_SEARCH_LOAD_SECRETS | (call.mayPrompt ? SECRET_SEARCH_UNLOCK : 0);
    // Without SECRET_SEARCH_ALL the search returns at most one item, which is why only the head of
    // the list is read below.
    GList* items = secret_service_search_sync(
        service, &kSchema, attributes, static_cast<SecretSearchFlags>(flags), deadline.Cancellable(), &error);
    g_hash_table_unref(attributes);
    // A null list means either a failed call or no match, so the error has to be tested before the
    // list.
    if (error.error) {
        result = FromError(deadline, error.error);
    } else if (!items) {
        result = Fail(KeyringStatus::NotFound);
    } else {
        SecretItem* item = SECRET_ITEM(items->data);
        if (secret_item_get_locked(item)) {
            result = Fail(KeyringStatus::Locked);
        } else {
            SecretValue* value = secret_item_get_secret(item);
            // An unlocked item can still come back without its secret loaded; it is then fetched
            // once more, within what is left of the same limit.
            if (!value && secret_item_load_secret_sync(item, deadline.Cancellable(), &error))
                value = secret_item_get_secret(item);
            if (!value) {
                result = error.error ? FromError(deadline, error.error) : Fail(KeyringStatus::Failed);
            } else {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                result.status = KeyringStatus::Ok;
                // Copied by length, so the secret need not end in NUL, and before the unref, which
                // may free the bytes.
                result.secret.assign(bytes, length);
                // libsecret keeps secrets in its own wiped memory.
                secret_value_unref(value);
            }
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return result;
}

KeyringResult KeyringStore(const KeyringKey& key, std::string_view label, std::string_view secret,
                           const KeyringCall& call) {
    if (!ValidKey(key)) return Fail(KeyringStatus::Failed, "attributes are not UTF-8");
    Deadline deadline(call.limit);
    KeyringResult result;
    SecretService* service = ConnectService(deadline, result);
    if (!service) return result;

    ErrorHolder error;
    // False once result holds a failure: the store is then skipped, but the service is still
    // released at the end.
    bool ready = true;
    // Storing into a locked default keyring would fail (or, with some
    // services, ask for its password by itself): it is unlocked first where a
    // person may be asked, and said to be locked otherwise. A missing default
    // keyring is created by the store, which asks for its new password: only
    // where a person may be asked.
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.Cancellable(), &error);
    if (!collection) {
        // Null without an error means that there is no default keyring. With mayPrompt this falls
        // through with ready still true, and the store below creates it.
        if (error.error || !call.mayPrompt) {
            ready = false;
            result = error.error ? FromError(deadline, error.error)
                                 : Fail(KeyringStatus::Failed, "no default keyring");
        }
    } else {
        bool locked = secret_collection_get_locked(collection);
        if (locked && call.mayPrompt) {
            // A one-element list on the stack, so there is no list to free.
            GList one = {collection, nullptr, nullptr};
            // The count of objects unlocked (the proxy's own property is not
            // refreshed within this call).
            locked = secret_service_unlock_sync(service, &one, deadline.Cancellable(), nullptr, &error) < 1;
            // The same holder is passed to the store below and must be empty by then. An unlock
            // that failed for a reason other than the limit leaves locked true and is reported as
            // Locked.
            g_clear_error(&error.error);
            if (deadline.Fired()) {
                ready = false;
                result = Fail(KeyringStatus::TimedOut);
            }
        }
        if (ready && locked) {
            ready = false;
            result = Fail(KeyringStatus::Locked);
        }
        g_object_unref(collection);
    }
    if (ready) {
        GHashTable* attributes = Attributes(key);
        SecretValue* value =
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        // A string_view need not end in NUL, but the call takes a C string.
        const std::string labelText(label);
        if (secret_service_store_sync(service, &kSchema, attributes, SECRET_COLLECTION_DEFAULT,
                                      labelText.c_str(), value, deadline.Cancellable(), &error)) {
            result.status = KeyringStatus::Ok;
        } else {
            // False with no error set is taken as a keyring that stayed locked, as when its prompt
            // is dismissed.
            result = error.error ? FromError(deadline, error.error) : Fail(KeyringStatus::Locked);
        }
        secret_value_unref(value);
        g_hash_table_unref(attributes);
    }
    g_object_unref(service);
    return result;
}

KeyringResult KeyringRemove(const KeyringKey& key, const KeyringCall& call) {
    if (!ValidKey(key)) return Fail(KeyringStatus::Failed, "attributes are not UTF-8");
    Deadline deadline(call.limit);
    KeyringResult result;
    SecretService* service = ConnectService(deadline, result);
    if (!service) return result;
    GHashTable* attributes = Attributes(key);
    ErrorHolder error;
    // False covers two cases: with an error the call failed, without one there was no item to
    // remove.
    if (secret_service_clear_sync(service, &kSchema, attributes, deadline.Cancellable(), &error)) {
        result.status = KeyringStatus::Ok;
    } else {
        result = error.error ? FromError(deadline, error.error) : Fail(KeyringStatus::NotFound);
    }
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return result;
}

}  // namespace platform
