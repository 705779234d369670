#pragma once
// The sign-in of a remote-access user: an account name and password become,
// through the online-account framework, the result the user sheet takes: the
// account's information ("vantoID", "vantoIDAlias", the token bag's three
// entries and "fullNCBag", the framework's whole answer), plus
// "vantoIDUsedToAuthenticate", "password" and, when it failed,
// "getNCBagError" ({"domain", "code"}). Everything in it is a secret to the
// log. Blocks until the service answers: run it off the main thread.
#include <QString>
#include <QVariantMap>

inline constexpr char kFLNKSignIn_VantoIDUsed[] = "vantoIDUsedToAuthenticate";
inline constexpr char kFLNKSignIn_Error[] = "getNCBagError";
inline constexpr char kFLNKSignIn_FullBag[] = "fullNCBag";
inline constexpr char kFLNKSignIn_Alias[] = "vantoIDAlias";
inline constexpr char kFLNKSignIn_InfiniteToken[] = "nimFLNKInfiniteToken";
// Failures inside the sign-in itself.
inline constexpr char kFLNKSignIn_UtilsDomain[] = "FLNKUtils";

// The name the service is asked with: `name` as it stands when empty or an
// e-mail address, else with "@" and the service's default mail domain.
QString WBFLNKSignIn_AccountName(const QString& name);

// Signs in and builds the result. `clientContext` names the program and
// the device to the service.
QVariantMap WBFLNKSignIn_Run(const QString& vantoID, const QString& password, const QString& clientContext);

// The token bag of a successful result: everything but the name, the
// password, the alias, the error, the name used and the whole answer.
QVariantMap WBFLNKSignIn_TokenBag(const QVariantMap& result);
