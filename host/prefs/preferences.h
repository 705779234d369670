#pragma once
// Preferences (user defaults): property-list values under string keys, kept
// per domain in "<domain>.plist" (an XML property list) in the preferences
// folder. There are the application's own domain, named suites searched after
// it, and other programs' domains read and written by name. Every change is
// saved at once and atomically; a domain changed on disk by another process
// is read again (on the next read, or when the folder watch sees the change)
// and a change notification is posted either way.
//
// Thread-safe: any thread may call. Values handed out are immutable and may
// be kept; values stored are copied.
#include "host/notify/notification_center.h"
#include "host/status.h"
#include "host/values/value.h"

#include <memory>
#include <string>
#include <string_view>

namespace wb {

// The application's own domain.
inline constexpr char kPreferences_ApplicationDomain[] = "com.vanto.wavebox.waveboxutility";

// Posted on the preferences' notification center, with the Preferences
// object as sender and the user info {"domain": the domain's name}, after a
// domain's values changed, in this process or in another.
inline constexpr char kPreferences_DidChangeNotification[] = "PreferencesDidChangeNotification";
inline constexpr char kPreferences_DomainKey[] = "domain";

class Preferences {
 public:
  // The program's preferences: the application's own domain, in the
  // preferences folder of the program, posting on NotificationCenter::Default().
  // Lives until the process ends. Needs a QCoreApplication.
  static Preferences& Standard();

  // Preferences whose domain files live in `folder` (an existing folder).
  // `center` (not owned) must outlive this object.
  Preferences(std::string folder, std::string applicationDomain, NotificationCenter* center);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // The application's domain and its suites: a value is looked up in the
  // application's domain first, then in the suites in the order they were
  // added; null when no domain has it. Writes go to the application's domain;
  // a null value removes the key.
  ValuePtr copyValue(std::string_view key);
  MXPStatus setValue(std::string_view key, const Value* value);
  MXPStatus addSuite(std::string_view suite);
  void removeSuite(std::string_view suite);

  // One domain by name. A domain name is made of letters, digits, '.', '-'
  // and '_', does not begin with '.', and has at most 200 characters;
  // another name is kMXPStatus_BadArgument (null from the reads).
  ValuePtr copyDomainValue(std::string_view domain, std::string_view key);
  MXPStatus setDomainValue(std::string_view domain, std::string_view key, const Value* value);
  // Every key and value of the domain (an empty dictionary when it has none).
  Ref<Dictionary> copyDomain(std::string_view domain);
  // Reads the domain again now if its file changed.
  MXPStatus synchronize(std::string_view domain);

  const std::string& applicationDomain() const;
  const std::string& folder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace wb
