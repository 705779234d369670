/*
 * Runs both ends of the SRP-6a login against each other, first with fixed private values whose
 * results are published, then with fresh random ones. Each full login follows one order: the
 * server gets its password or verifier and makes B, the client takes the group and the server's
 * salt and makes A, both compute the key, and then the client's evidence is checked before the
 * server's. The shared setup stops once A and B exist, so that each test can choose the client's
 * password or feed in a bad public value. The remaining tests check which groups, salts and public
 * values are refused, and with which status.
 */
#include "host/srp/srp6a.h"

#include <gtest/gtest.h>

#include <string>

namespace wb {
namespace {

// Drops the spaces that group the digits, then turns each pair into one byte, so "BEB2 5379" gives
// BE B2 53 79. Leading zero bytes are kept. An odd last digit is ignored, and a pair such as "zz"
// makes std::stoi throw.
Bytes _FromHex(std::string hex) {
  std::erase(hex, ' ');
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Removes leading zero bytes so that a padded number compares equal to its shortest form: 00 00 B0
// DC becomes B0 DC. A value of only zeros becomes empty.
Bytes _Strip(Bytes bytes) {
  while (!bytes.empty() && bytes[0] == 0) bytes.erase(bytes.begin());
  return bytes;
}

// The published test vectors of RFC 5054, Appendix B (1024-bit group).
const char* kN1024 =
    "EEAF0AB9 ADB38DD6 9C33F80A FA8FC5E8 60726187 75FF3C0B 9EA2314C 9C256576 D674DF74 96EA81D3 383B4813 D692C6E0"
    "E0D5D8E2 50B98BE4 8E495C1D 6089DAD1 5DC7D7B4 6154D6B6 CE8EF4AD 69B15D49 82559B29 7BCF1885 C529F566 660E57EC"
    "68EDBC3C 05726CC0 2FD4CBF4 976EAA9A FD5138FE 8376435B 9FC61D2F C0EB06E3";
const char* kSalt = "BEB25379 D1A8581E B5A72767 3A2441EE";
const char* kA =
    "61D5E490 F6F1B795 47B0704C 436F523D D0E560F0 C64115BB 72557EC4 4352E890 3211C046 92272D8B 2D1A5358 A2CF1B6E"
    "0BFCF99F 921530EC 8E393561 79EAE45E 42BA92AE ACED8251 71E1E8B9 AF6D9C03 E1327F44 BE087EF0 6530E69F 66615261"
    "EEF54073 CA11CF58 58F0EDFD FE15EFEA B349EF5D 76988A36 72FAC47B 0769447B";
const char* kB =
    "BD0C6151 2C692C0C B6D041FA 01BB152D 4916A1E7 7AF46AE1 05393011 BAF38964 DC46A067 0DD125B9 5A981652 236F99D9"
    "B681CBF8 7837EC99 6C6DA044 53728610 D0C6DDB5 8B318885 D7D82C7F 8DEB75CE 7BD4FBAA 37089E6F 9C6059F3 88838E7A"
    "00030B33 1EB76840 910440B1 B27AAEAE EB4012B7 D7665238 A8E3FB00 4B117B58";
const char* kV =
    "7E273DE8 696FFC4F 4E337D05 B4B375BE B0DDE156 9E8FA00A 9886D812 9BADA1F1 822223CA 1A605B53 0E379BA4 729FDC59"
    "F105B478 7E5186F5 C671085A 1447B52A 48CF1970 B4FB6F84 00BBF4CE BFBB1681 52E08AB5 EA53D15C 1AFF87B2 B9DA6E04"
    "E058AD51 CC72BFC9 033B564E 26480D78 E955A5E2 9E7AB245 DB2BE315 E2099AFB";
const char* kPremaster =
    "B0DC82BA BCF30674 AE450C02 87745E79 90A3381F 63B387AA F271A10D 233861E3 59B48220 F7C4693C 9AE12B0A 6F67809F"
    "0876E2D0 13800D6C 41BB59B6 D5979B5C 00A172B4 A2A5903A 0BDCAF8A 709585EB 2AFAFA8F 3499B200 210DCC1F 10EB3394"
    "3CD67FC8 8A2F39A4 BE5BEC4E C0A3212D C346D7E4 74B29EDE 8A469FFE CA686E5A";
const char* kPrivateA = "60975527 035CF2AD 1989806F 0407210B C81EDC04 E2762A56 AFD529DD DA2D4393";
const char* kPrivateB = "E487CB59 D31AC550 471E81F0 0F6928E0 1DDA08E9 74A004F4 9E61F5D1 05284D20";

// The fixed salt, a and b make every result repeatable, so each intermediate value is compared
// with its vector before the next step uses it; a mismatch then points at the formula that broke.
TEST(SRP6a, ReproducesThePublishedVectorsOnBothSides) {
  const Bytes n = _FromHex(kN1024), g = {2}, salt = _FromHex(kSalt);
  auto server = SRPServer::create(n, g);
  ASSERT_TRUE(server);
  ASSERT_EQ(server->setPassword("alice", "password123", salt), kMXPStatus_NoError);
  EXPECT_EQ(server->verifier(), _FromHex(kV));
  Bytes B;
  ASSERT_EQ(server->generatePublicValue(&B, _FromHex(kPrivateB)), kMXPStatus_NoError);
  EXPECT_EQ(B, _FromHex(kB));

  auto client = SRPClient::create();
  ASSERT_TRUE(client);
  client->setUserName("alice");
  // The 1024-bit group is below the sizes the default policy accepts, so AnyGroup is needed here.
  ASSERT_EQ(client->setParameters(n, g, salt, SRPGroupPolicy::AnyGroup), kMXPStatus_NoError);
  Bytes A;
  ASSERT_EQ(client->generatePublicValue(&A, _FromHex(kPrivateA)), kMXPStatus_NoError);
  EXPECT_EQ(A, _FromHex(kA));
  client->setPassword("password123");
  ASSERT_EQ(client->computeKey(B), kMXPStatus_NoError);
  EXPECT_EQ(_Strip(client->premasterSecret()), _FromHex(kPremaster));

  ASSERT_EQ(server->computeKey(A), kMXPStatus_NoError);
  // Both sides pad S to the modulus size, so these two compare without stripping.
  EXPECT_EQ(server->premasterSecret(), client->premasterSecret());
  EXPECT_EQ(server->sessionKey(), client->sessionKey());
  Bytes m1, m2;
  ASSERT_EQ(client->respond(&m1), kMXPStatus_NoError);
  ASSERT_EQ(server->verifyClient(m1, &m2), kMXPStatus_NoError);
  EXPECT_EQ(client->verify(m2), kMXPStatus_NoError);

  // A device that keeps only the salt and verifier answers the same.
  auto stored = SRPServer::create(n, g);
  ASSERT_EQ(stored->setVerifier("alice", salt, _FromHex(kV)), kMXPStatus_NoError);
  Bytes storedB, storedM2;
  ASSERT_EQ(stored->generatePublicValue(&storedB, _FromHex(kPrivateB)), kMXPStatus_NoError);
  // The same v and b give the same B. The transcript is therefore identical, and the first
  // client's A and m1 can be replayed to this server without running a second client.
  EXPECT_EQ(storedB, B);
  ASSERT_EQ(stored->computeKey(A), kMXPStatus_NoError);
  EXPECT_EQ(stored->premasterSecret(), client->premasterSecret());
  ASSERT_EQ(stored->verifyClient(m1, &storedM2), kMXPStatus_NoError);
  EXPECT_EQ(storedM2, m2);
  // The verifier must be below the modulus, and N itself is the smallest value that breaks this.
  EXPECT_EQ(stored->setVerifier("alice", salt, n), kMXPStatus_UnusableValue);
  EXPECT_EQ(stored->setVerifier("alice", {}, _FromHex(kV)), kMXPStatus_BadArgument);
}

// Both ends of one login, together with the public values they have already made.
struct Login {
  std::unique_ptr<SRPServer> server;
  std::unique_ptr<SRPClient> client;
  Bytes A, B;
};

// Takes a login up to the point where A and B exist. The client's password is left unset, and the
// caller must set it before the client's computeKey. The checks are EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
Login _StartLogin(const std::string& serverPassword, int bits = 3072) {
  Bytes n, g;
  EXPECT_TRUE(SRP_GetGroup(bits, &n, &g));
  Login login;
  login.server = SRPServer::create(n, g);
  EXPECT_EQ(login.server->setPassword("admin", serverPassword), kMXPStatus_NoError);
  EXPECT_EQ(login.server->generatePublicValue(&login.B), kMXPStatus_NoError);
  login.client = SRPClient::create();
  login.client->setUserName("admin");
  // The salt is made by the server's setPassword, so it can be read only after that call. The
  // default policy applies, so the group must be a known one.
  EXPECT_EQ(login.client->setParameters(n, g, login.server->salt()), kMXPStatus_NoError);
  EXPECT_EQ(login.client->generatePublicValue(&login.A), kMXPStatus_NoError);
  return login;
}

// A wrong password does not show in computeKey: both sides succeed but reach different keys,
// because the client's x differs from the one behind the verifier. The mismatch first appears when
// evidence is checked.
TEST(SRP6a, WrongPasswordFailsBothEvidenceChecks) {
  Login login = _StartLogin("right");
  login.client->setPassword("wrong");
  ASSERT_EQ(login.client->computeKey(login.B), kMXPStatus_NoError);
  ASSERT_EQ(login.server->computeKey(login.A), kMXPStatus_NoError);
  EXPECT_NE(login.client->sessionKey(), login.server->sessionKey());
  Bytes m1, m2;
  ASSERT_EQ(login.client->respond(&m1), kMXPStatus_NoError);
  EXPECT_EQ(login.server->verifyClient(m1, &m2), kMXPStatus_LoginFailed);
  // 20 bytes is the length of a SHA-1 digest, so this evidence has the right size and the wrong
  // content.
  EXPECT_EQ(login.client->verify(Bytes(20, 0)), kMXPStatus_LoginFailed);
}

TEST(SRP6a, KnownLargeGroupsLogIn) {
  for (int bits : {2048, 3072, 4096}) {
    SCOPED_TRACE(bits);
    Login login = _StartLogin("pw", bits);
    login.client->setPassword("pw");
    ASSERT_EQ(login.client->computeKey(login.B), kMXPStatus_NoError);
    ASSERT_EQ(login.server->computeKey(login.A), kMXPStatus_NoError);
    Bytes m1, m2;
    ASSERT_EQ(login.client->respond(&m1), kMXPStatus_NoError);
    ASSERT_EQ(login.server->verifyClient(m1, &m2), kMXPStatus_NoError);
    EXPECT_EQ(login.client->verify(m2), kMXPStatus_NoError);
    // K is a SHA-1 digest, so it stays 20 bytes whatever the group size.
    EXPECT_EQ(login.client->sessionKey().size(), 20u);
  }
}

TEST(SRP6a, ClientRefusesGroupsAndValuesAnAttackerCouldChoose) {
  Bytes n3072, g5;
  ASSERT_TRUE(SRP_GetGroup(3072, &n3072, &g5));
  const Bytes salt = {1, 2, 3};
  auto client = SRPClient::create();
  struct {
    const char* name;
    Bytes n, g, salt;
  } refused[] = {
      {"the 1024-bit test group", _FromHex(kN1024), {2}, salt},
      {"a known modulus with another generator", n3072, {2}, salt},
      {"an empty salt", n3072, g5, {}},
      {"an absurd modulus", Bytes(2000, 0xFF), {2}, salt},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(client->setParameters(c.n, c.g, c.salt), kMXPStatus_UnusableValue) << c.name;
  }
  // AnyGroup admits this modulus, so the refusal comes from the generator: 1 is below the range
  // 2..N-2, and each of its powers is 1.
  EXPECT_EQ(client->setParameters(_FromHex(kN1024), Bytes{1}, salt, SRPGroupPolicy::AnyGroup), kMXPStatus_UnusableValue);

  ASSERT_EQ(client->setParameters(n3072, g5, salt), kMXPStatus_NoError);
  Bytes A;
  ASSERT_EQ(client->generatePublicValue(&A), kMXPStatus_NoError);
  client->setPassword("pw");
  EXPECT_EQ(client->computeKey(Bytes{0}), kMXPStatus_UnusableValue);  // B = 0
  EXPECT_EQ(client->computeKey(n3072), kMXPStatus_UnusableValue);     // B = N
  // One byte longer than the modulus: 385 bytes against 384.
  Bytes tooLong(n3072.size() + 1, 1);
  EXPECT_EQ(client->computeKey(tooLong), kMXPStatus_UnusableValue);
  Bytes m1;
  // None of the refused values left a key behind, so there is nothing to build evidence from.
  EXPECT_EQ(client->respond(&m1), kMXPStatus_NotReady);
}

// With A = 0 mod N, S = (A * v^u)^b is 0 for any password, so matching evidence would no longer
// prove that the client knows it. N and a short run of zeros are two encodings of that same
// residue.
TEST(SRP6a, ServerRefusesAZeroClientValue) {
  Login login = _StartLogin("pw");
  Bytes n, g;
  // The size must match the default of _StartLogin, so that n is the modulus this server works
  // with.
  SRP_GetGroup(3072, &n, &g);
  EXPECT_EQ(login.server->computeKey(n), kMXPStatus_UnusableValue);
  EXPECT_EQ(login.server->computeKey(Bytes(8, 0)), kMXPStatus_UnusableValue);
}

}  // namespace
}  // namespace wb
