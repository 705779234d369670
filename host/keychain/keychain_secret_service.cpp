// The Secret Service back end: items are libsecret items of one schema per
// item class, in the default collection. Attributes, the access object's
// description and its trusted groups are item attributes; the label is the
// item's label. The service has no access control by application, so the
// trusted groups are recorded and handed back but restrict nothing.
#include "host/keychain/keychain_backend.h"
#include "host/hostlog/host_log.h"
#include "host/keychain/secret_service_watch_internal.h"


#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace wb {

static constexpr char kAttrAccount[] = "account";
static constexpr char kAttrService[] = "service";
static constexpr char kAttrServer[] = "server";
static constexpr char kAttrProtocol[] = "protocol";
static constexpr char kAttrDescription[] = "description";
static constexpr char kAttrAccessDescription[] = "access-description";
static constexpr char kAttrAccessGroups[] = "access-groups";  // trusted groups joined by '\n'

// Both classes declare the same attributes and differ only in the schema name. With no schema
// flags libsecret stores that name with the item and matches on it, so a search for one class does
// not return items of the other. The schemas are static because pointers to them are handed out,
// and the null name marks the end of the attribute list.
static const SecretSchema* _Schema(KeychainItemClass itemClass) {
#define WB_KEYCHAIN_ATTRIBUTES                                                                        \
  {                                                                                                   \
    {kAttrAccount, SECRET_SCHEMA_ATTRIBUTE_STRING}, {kAttrService, SECRET_SCHEMA_ATTRIBUTE_STRING},   \
        {kAttrServer, SECRET_SCHEMA_ATTRIBUTE_STRING}, {kAttrProtocol, SECRET_SCHEMA_ATTRIBUTE_STRING}, \
        {kAttrDescription, SECRET_SCHEMA_ATTRIBUTE_STRING},                                           \
        {kAttrAccessDescription, SECRET_SCHEMA_ATTRIBUTE_STRING},                                     \
        {kAttrAccessGroups, SECRET_SCHEMA_ATTRIBUTE_STRING}, { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } \
  }
  static const SecretSchema generic = {"wavebox-utility.GenericPassword", SECRET_SCHEMA_NONE, WB_KEYCHAIN_ATTRIBUTES};
  static const SecretSchema internet = {"wavebox-utility.InternetPassword", SECRET_SCHEMA_NONE, WB_KEYCHAIN_ATTRIBUTES};
#undef WB_KEYCHAIN_ATTRIBUTES
  return itemClass == KeychainItemClass::GenericPassword ? &generic : &internet;
}

namespace {
struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

// Keeps its own reference on the SecretItem, so a KeychainItemRef stays usable after search has
// freed its result list.
struct SecretItemHandle final : KeychainItemHandle {
  explicit SecretItemHandle(SecretItem* item) : item(SECRET_ITEM(g_object_ref(item))) {}
  ~SecretItemHandle() override { g_object_unref(item); }
  SecretItem* item;
};

// Collects a GError and turns it into a status.
class ErrorSlot {
 public:
  // GLib expects the location to hold null before a call, so each libsecret call gets a fresh
  // ErrorSlot.
  GError** out() { return &m_error; }
  ~ErrorSlot() {
    if (m_error) g_error_free(m_error);
  }
  // Checks run from specific to general: a cancelled call and a locked or missing object have
  // their own status, and the remaining D-Bus errors mean the service could not be used. With no
  // error recorded the result is the internal status, and nothing is logged.
  MXPStatus status(const char* call) const {
    if (!m_error) return kKeychainStatus_Internal;
    MXPStatus status = kKeychainStatus_Internal;
    if (g_error_matches(m_error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      status = kKeychainStatus_UserCanceled;
    } else if (g_error_matches(m_error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
      status = kKeychainStatus_AuthFailed;
    } else if (g_error_matches(m_error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
      status = kKeychainStatus_ItemNotFound;
    } else if (m_error->domain == G_DBUS_ERROR || g_error_matches(m_error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
      status = kKeychainStatus_NotAvailable;
    }
    HostLog_Failure("keychain: %s: %s (%d)", call, m_error->message, status);
    return status;
  }

 private:
  GError* m_error = nullptr;
};
}  // namespace

// An unset value leaves the table as it is: a query gets no constraint, and an update keeps what
// the item had. Name and value are copied because the table frees both with g_free.
static void _Put(GHashTable* table, const char* name, const std::optional<std::string>& value) {
  if (value) g_hash_table_replace(table, g_strdup(name), g_strdup(value->c_str()));
}

static void _PutAttributes(GHashTable* table, const KeychainAttributes& attributes) {
  _Put(table, kAttrAccount, attributes.account);
  _Put(table, kAttrService, attributes.service);
  _Put(table, kAttrServer, attributes.server);
  // Attributes are stored as strings, so the protocol is written in decimal: 0x736d6220 becomes
  // 1936548384, which _ReadItem parses back in base 10. Another form would no longer match items
  // already stored.
  if (attributes.protocol) _Put(table, kAttrProtocol, std::to_string(*attributes.protocol));
  _Put(table, kAttrDescription, attributes.description);
}

static HashTablePtr _NewTable() { return HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)); }

static std::optional<std::string> _Get(GHashTable* table, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
  if (!value) return std::nullopt;
  return std::string(value);
}

static void _ReadItem(SecretItem* item, KeychainItemClass itemClass, KeychainMatch* out) {
  HashTablePtr table(secret_item_get_attributes(item));
  out->attributes.itemClass = itemClass;
  out->attributes.account = _Get(table.get(), kAttrAccount);
  out->attributes.service = _Get(table.get(), kAttrService);
  out->attributes.server = _Get(table.get(), kAttrServer);
  if (auto protocol = _Get(table.get(), kAttrProtocol)) {
    out->attributes.protocol = static_cast<uint32_t>(std::strtoul(protocol->c_str(), nullptr, 10));
  }
  out->attributes.description = _Get(table.get(), kAttrDescription);
  gchar* label = secret_item_get_label(item);
  out->attributes.label = std::string(label ? label : "");
  g_free(label);
  out->access.description = _Get(table.get(), kAttrAccessDescription).value_or("");
  const std::string groups = _Get(table.get(), kAttrAccessGroups).value_or("");
  // Splits at the newlines that add put in. For A, newline, B the first pass finds the newline at
  // 1 and takes A; the second starts at 2, finds none, is capped at the size 3 and takes B. An
  // empty string yields no groups.
  for (size_t start = 0; start < groups.size();) {
    const size_t end = std::min(groups.find('\n', start), groups.size());
    out->access.trustedGroups.push_back(groups.substr(start, end - start));
    start = end + 1;
  }
}

// On success the caller owns a reference and must unref the service; on failure the pointer is
// null and the cause is returned as a status.
static MXPStatus _Service(SecretService** outService) {
  ErrorSlot error;
  *outService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
  return *outService ? kMXPStatus_NoError : error.status("connect to the secret service");
}

namespace {
// Holds no state of its own: search and add ask for the service anew, while update and remove work
// through the item in the handle.
class SecretServiceBackend final : public KeychainBackend {
 public:
  MXPStatus search(const KeychainAttributes& query, uint32_t returnFlags, KeychainMatch* outMatch) override;
  MXPStatus add(const KeychainAttributes& attributes, const KeychainSecret& data,
                const KeychainAccess* access) override;
  MXPStatus update(const KeychainItemRef& item, const KeychainAttributes& changes,
                   const KeychainSecret* data) override;
  MXPStatus remove(const KeychainItemRef& item) override;
  MXPStatus watchEvents(KeychainEventSink sink) override;
};
}  // namespace

MXPStatus SecretServiceBackend::search(const KeychainAttributes& query, uint32_t returnFlags,
                                       KeychainMatch* outMatch) {
  SecretService* service = nullptr;
  if (MXPStatus status = _Service(&service)) return status;
  HashTablePtr table = _NewTable();
  _PutAttributes(table.get(), query);
  // Asks the service to unlock matching items, which may prompt. Without SECRET_SEARCH_ALL
  // libsecret returns at most one match, and for a query with a label that one could carry the
  // wrong label.
  int flags = SECRET_SEARCH_UNLOCK;
  if (returnFlags & kKeychainReturn_Data) flags |= SECRET_SEARCH_LOAD_SECRETS;
  if (query.label) flags |= SECRET_SEARCH_ALL;  // labels are no attributes: filtered here
  ErrorSlot error;
  GList* items = secret_service_search_sync(service, _Schema(query.itemClass), table.get(),
                                            static_cast<SecretSearchFlags>(flags), nullptr, error.out());
  g_object_unref(service);
  // An empty list is also how libsecret reports no match, so only the error tells a failure apart.
  if (!items && *error.out()) return error.status("search");
  // Starts as not found and changes when an item matches but cannot be read. A later readable
  // match still wins and ends the loop.
  MXPStatus status = kKeychainStatus_ItemNotFound;
  for (GList* node = items; node; node = node->next) {
    auto* item = SECRET_ITEM(node->data);
    if (secret_item_get_locked(item)) {
      status = kKeychainStatus_UserCanceled;  // the unlock prompt was dismissed or could not be shown
      continue;
    }
    KeychainMatch match;
    // Attributes are read whatever was asked for, since the label filter below needs them; they
    // are cleared again unless the caller wanted them.
    _ReadItem(item, query.itemClass, &match);
    if (query.label && match.attributes.label != *query.label) continue;
    if (returnFlags & kKeychainReturn_Data) {
      SecretValuePtr value(secret_item_get_secret(item));
      if (!value) {
        status = kKeychainStatus_AuthFailed;
        continue;
      }
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      match.data = KeychainSecret(bytes, length);
    }
    if (!(returnFlags & kKeychainReturn_Attributes)) {
      match.attributes = KeychainAttributes();
      match.access = KeychainAccess();
    }
    if (returnFlags & kKeychainReturn_Ref) match.item = std::make_shared<SecretItemHandle>(item);
    *outMatch = std::move(match);
    status = kMXPStatus_NoError;
    break;
  }
  g_list_free_full(items, g_object_unref);
  return status;
}

static SecretValuePtr _NewValue(const KeychainSecret& data) {
  // libsecret copies the bytes into its own non-pageable memory and zeroes them when freed.
  return SecretValuePtr(secret_value_new(reinterpret_cast<const gchar*>(data.bytes().data()),
                                   static_cast<gssize>(data.size()), "text/plain"));
}

MXPStatus SecretServiceBackend::add(const KeychainAttributes& attributes, const KeychainSecret& data,
                                    const KeychainAccess* access) {
  // Label and description are left out, so an item that differs only in those is still a
  // duplicate: the same account and service with a new description is refused.
  KeychainAttributes identity;
  identity.itemClass = attributes.itemClass;
  identity.account = attributes.account;
  identity.service = attributes.service;
  identity.server = attributes.server;
  identity.protocol = attributes.protocol;
  KeychainMatch existing;
  // No return flags are needed to learn whether the item exists. The check must come first because
  // secret_service_store_sync overwrites an item with equal attributes instead of failing.
  MXPStatus status = search(identity, 0, &existing);
  if (status == kMXPStatus_NoError) return kKeychainStatus_DuplicateItem;
  // A dismissed unlock or an unreachable service ends the add here, as neither proves that the
  // item is absent.
  if (status != kKeychainStatus_ItemNotFound) return status;

  SecretService* service = nullptr;
  if ((status = _Service(&service))) return status;
  HashTablePtr table = _NewTable();
  _PutAttributes(table.get(), attributes);
  // Without an access object neither entry is written, and _ReadItem then gives an empty
  // description and no groups.
  if (access) {
    std::string groups;
    for (const std::string& group : access->trustedGroups) groups += (groups.empty() ? "" : "\n") + group;
    _Put(table.get(), kAttrAccessDescription, access->description);
    _Put(table.get(), kAttrAccessGroups, groups);
  }
  SecretValuePtr value = _NewValue(data);
  ErrorSlot error;
  const gboolean stored = secret_service_store_sync(service, _Schema(attributes.itemClass), table.get(),
                                                    SECRET_COLLECTION_DEFAULT, attributes.label.value_or("").c_str(),
                                                    value.get(), nullptr, error.out());
  g_object_unref(service);
  return stored ? kMXPStatus_NoError : error.status("store");
}

MXPStatus SecretServiceBackend::update(const KeychainItemRef& item, const KeychainAttributes& changes,
                                       const KeychainSecret* data) {
  // A null reference, or one made by another back end, fails the cast and is refused.
  auto* handle = dynamic_cast<SecretItemHandle*>(item.get());
  if (!handle) return kKeychainStatus_Param;
  // A null data pointer leaves the secret alone. Secret, label and attributes are separate
  // requests, and the first failure returns before the later ones are tried.
  if (data) {
    SecretValuePtr value = _NewValue(*data);
    ErrorSlot error;
    if (!secret_item_set_secret_sync(handle->item, value.get(), nullptr, error.out())) {
      return error.status("set secret");
    }
  }
  if (changes.label) {
    ErrorSlot error;
    if (!secret_item_set_label_sync(handle->item, changes.label->c_str(), nullptr, error.out())) {
      return error.status("set label");
    }
  }
  // The label is not an attribute, so a change of secret or label alone ends here.
  if (!changes.account && !changes.service && !changes.server && !changes.protocol && !changes.description) {
    return kMXPStatus_NoError;
  }
  // Setting attributes replaces the whole set, so the changes are laid over the item's current
  // ones. Starting from an empty table would drop the access entries and the attributes that
  // changes does not name.
  HashTablePtr table(secret_item_get_attributes(handle->item));
  _PutAttributes(table.get(), changes);
  ErrorSlot error;
  // No schema: the table keeps the item's own schema name.
  if (!secret_item_set_attributes_sync(handle->item, nullptr, table.get(), nullptr, error.out())) {
    return error.status("set attributes");
  }
  return kMXPStatus_NoError;
}

MXPStatus SecretServiceBackend::remove(const KeychainItemRef& item) {
  auto* handle = dynamic_cast<SecretItemHandle*>(item.get());
  if (!handle) return kKeychainStatus_Param;
  ErrorSlot error;
  return secret_item_delete_sync(handle->item, nullptr, error.out()) ? kMXPStatus_NoError : error.status("delete");
}

MXPStatus SecretServiceBackend::watchEvents(KeychainEventSink sink) { return SecretServiceWatch_Replace(std::move(sink)); }

// Built on the first call and shared by later ones. The object is static, so callers must not
// delete it.
KeychainBackend* KeychainBackend_SecretService() {
  static SecretServiceBackend backend;
  return &backend;
}

}  // namespace wb
