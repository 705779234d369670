/*
 * Turns a typed name and password into one flat map that both success and failure share. The run
 * completes the name, creates an account object, asks the framework for the account's information
 * and lifts a few entries out of the nested answer; the name used and the password are added
 * whatever the outcome. Callers tell failure by the presence of the error entry, then reduce a
 * good result to its token bag.
 */
#include "document/sheets/wb_flnk_sign_in.h"

#include "core/log/log.h"
#include "core/platform/qstring_text.h"
#include "document/models/model_values.h"
#include "host/accounts/online_accounts.h"

WB_LOG_CATEGORY_DEFINE(flnk_sign_in, "flnk_sign_in", kLogLevelNotice, 0);

namespace {

// Used both when no transaction came back and when a successful one carries no answer.
constexpr int kNoResult = -6727;
constexpr int kNoInformation = -6728;
constexpr char kFarlinkDataClass[] = "com.vanto.Dataclass.Farlink";

QVariantMap _Error(const QString& domain, int code) {
  return QVariantMap{{QStringLiteral("domain"), domain}, {QStringLiteral("code"), code}};
}

// The entries of the account information a user keeps; a missing one is skipped.
QVariantMap _Information(const QVariantMap& result) {
  QVariantMap information;
  // A missing key yields an invalid QVariant whose toMap() is empty, so the chained lookups below
  // need no checks.
  const QVariantMap account = result.value(kNMKVantoAccountInfoKey).toMap();
  auto take = [&information](const QString& key, const QVariant& value) {
    if (value.isValid() && !value.isNull()) information.insert(key, value);
  };
  take(kNMKPersonIDKey, account.value(kNMKPersonIDKey));
  // The service spells the key "vantoId", the result "vantoID"; map lookups are case-sensitive, so
  // both spellings must stay.
  take(QStringLiteral("vantoID"), account.value(QStringLiteral("vantoId")));
  take(kFLNKSignIn_Alias, account.value(QStringLiteral("vantoIdAlias")));
  take(kFLNKSignIn_InfiniteToken, result.value(kNMKTokensKey).toMap().value(kFLNKSignIn_InfiniteToken));
  take(kNMKURLKey, result.value(kNMKNimInfoKey).toMap().value(kFarlinkDataClass).toMap().value(kNMKURLKey));
  information.insert(kFLNKSignIn_FullBag, result);
  return information;
}

}  // namespace

QString WBFLNKSignIn_AccountName(const QString& name) {
  if (name.isEmpty() || isValidEmailFormat(name)) return name;
  return name + u'@' + QString::fromStdString(NMKAccount_DefaultMailDomain());
}

QVariantMap WBFLNKSignIn_Run(const QString& vantoID, const QString& password, const QString& clientContext) {
  WB_LOG(flnk_sign_in, kLogLevelTrace, "%s\n", __func__);
  const QString name = WBFLNKSignIn_AccountName(vantoID);
  auto options = wb::Dictionary::create(true, 1);
  options->set(kNMKOption_ClientContext, wb::MakeString(clientContext.toStdString()));
  QVariantMap result;
  QVariantMap error;
  NMKAccountRef account = NMKAccountCreate(name.toStdString(), password.toStdString(), options.get());
  if (!account) {
    // Without an account object the sheet still has to leave its validating state.
    WB_LOG(flnk_sign_in, kLogLevelError, "### sign-in: no account object\n");
    error = _Error(kFLNKSignIn_UtilsDomain, kNoInformation);
  } else {
    NMKTransactionRef transaction = NMKAccountRetrieveInfo(account);
    if (transaction && NMKTransactionSuccessful(transaction)) {
      const wb::Ref<wb::Dictionary> answer = NMKTransactionGetResult(transaction);
      if (answer) {
        result = _Information(ModelValue_ToVariant(answer.get()).toMap());
      } else {
        error = _Error(kFLNKSignIn_UtilsDomain, kNoResult);
      }
    } else if (transaction) {
      // The framework's own domain and code pass through unchanged, because the sheet picks its
      // message by them.
      const NMKError failed = NMKTransactionGetError(transaction);
      error = _Error(QString::fromStdString(failed.domain), failed.code);
      WB_LOG(flnk_sign_in, kLogLevelError, "### sign-in: %s %d\n", failed.domain.c_str(), failed.code);
    } else {
      error = _Error(kFLNKSignIn_UtilsDomain, kNoResult);
    }
  }
  // Added after the branches, since a success assigns a whole new map to result and would drop
  // earlier entries.
  result.insert(kFLNKSignIn_VantoIDUsed, name);
  result.insert(QStringLiteral("password"), password);
  if (!error.isEmpty()) result.insert(kFLNKSignIn_Error, error);
  return result;
}

QVariantMap WBFLNKSignIn_TokenBag(const QVariantMap& result) {
  QVariantMap bag = result;
  for (const char* key : {"vantoID", "password", kFLNKSignIn_Alias, kFLNKSignIn_Error, kFLNKSignIn_VantoIDUsed,
                          kFLNKSignIn_FullBag}) {
    bag.remove(QString::fromLatin1(key));
  }
  return bag;
}
