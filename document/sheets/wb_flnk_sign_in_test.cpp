/*
 * Checks the sign-in without a sheet, against a scripted account service. The cases cover a name
 * completed with the default domain, failures from the framework and from the sign-in itself, and
 * a run with no service installed. The installed service is shared by the whole process, so a test
 * sets up what it needs before it runs the sign-in.
 */
#include "document/sheets/wb_flnk_sign_in.h"

#include "host/accounts/online_accounts_fake.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Installs the fake for the scope of one test; the destructor uninstalls it, so that no scripted
// account leaks into the next test.
struct FakeService {
  FakeService() : fake(std::make_shared<OnlineAccountsFake>()) { OnlineAccounts_Install(fake); }
  ~FakeService() { OnlineAccounts_Install(nullptr); }
  std::shared_ptr<OnlineAccountsFake> fake;
};

TEST(FLNKSignIn, ANameWithoutADomainSignsInWithTheDefaultOneAndTakesTheAccountsOwnName) {
  FakeService service;
  // The third argument is the account's own name. It differs from the name signed in with, so the
  // two result entries can be told apart.
  service.fake->addAccount("ann@nimbra.invalid", "pw", "Ann.Smith@nimbra.invalid");
  const QVariantMap result = WBFLNKSignIn_Run("ann", "pw", "<Base> <7.9.1;791.2>");
  EXPECT_FALSE(result.contains(kFLNKSignIn_Error));
  EXPECT_EQ(result.value(kFLNKSignIn_VantoIDUsed).toString(), "ann@nimbra.invalid");
  EXPECT_EQ(result.value("vantoID").toString(), "Ann.Smith@nimbra.invalid");
  // Asserted rather than expected, because the next line indexes the list.
  ASSERT_EQ(service.fake->retrievals().size(), 1u);
  EXPECT_EQ(service.fake->retrievals()[0].clientContext, "<Base> <7.9.1;791.2>");

  const QVariantMap bag = WBFLNKSignIn_TokenBag(result);
  EXPECT_EQ(bag.value(kFLNKSignIn_InfiniteToken).toString(), "token-Ann.Smith@nimbra.invalid");
  EXPECT_TRUE(bag.contains(kNMKPersonIDKey));
  EXPECT_TRUE(bag.contains(kNMKURLKey));
  for (const char* key : {"vantoID", "password", "vantoIDAlias", "getNCBagError", "vantoIDUsedToAuthenticate",
                          "fullNCBag"}) {
    EXPECT_FALSE(bag.contains(key)) << key;
  }
}

TEST(FLNKSignIn, FailuresCarryTheirDomainAndCode) {
  FakeService service;
  service.fake->addAccount("bob@example.com", "right");
  service.fake->addAccount("locked@example.com", "pw");
  service.fake->failAccount("locked@example.com", kNMKError_AccountDisabled);
  service.fake->refuseAccountObject("odd@example.com");
  const struct {
    const char* name;
    const char* password;
    const char* domain;
    int code;
  } rows[] = {{"bob@example.com", "wrong", kNMKErrorDomain, kNMKError_WrongPassword},
              {"nobody@example.com", "pw", kNMKErrorDomain, kNMKError_UnknownAccount},
              {"locked@example.com", "pw", kNMKErrorDomain, kNMKError_AccountDisabled},
              // No account object: the sheet still gets an answer.
              {"odd@example.com", "pw", "FLNKUtils", -6728}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QVariantMap result = WBFLNKSignIn_Run(row.name, row.password, "ctx");
    const QVariantMap error = result.value(kFLNKSignIn_Error).toMap();
    EXPECT_EQ(error.value("domain").toString(), row.domain);
    EXPECT_EQ(error.value("code").toInt(), row.code);
    // These names already hold a domain, so the name used equals the typed one; it is present on
    // failure too.
    EXPECT_EQ(result.value(kFLNKSignIn_VantoIDUsed).toString(), row.name);
  }
}

TEST(FLNKSignIn, TheProgramsOwnServiceIsUnavailable) {
  // With null installed an account object is still created, so the failure carries the framework's
  // domain and not "FLNKUtils".
  OnlineAccounts_Install(nullptr);
  const QVariantMap error = WBFLNKSignIn_Run("ann@example.com", "pw", "ctx").value(kFLNKSignIn_Error).toMap();
  EXPECT_EQ(error.value("domain").toString(), kNMKErrorDomain);
  EXPECT_EQ(error.value("code").toInt(), kNMKError_ServiceUnavailable);
}

}  // namespace
