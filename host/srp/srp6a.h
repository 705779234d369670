#pragma once
// SRP-6a (over SHA-1, with the padding of RFC 5054) for the management login:
// the client side that logs in to a device and the server side that the
// simulated device uses. One object per login, used by one thread; every
// secret it holds is wiped when it is destroyed.
//
//   k  = H(N | PAD(g))           x  = H(s | H(I ":" P))      v = g^x
//   A  = g^a                     B  = k*v + g^b              u = H(PAD(A) | PAD(B))
//   S  = (B - k*v)^(a + u*x)  =  (A * v^u)^b                 K = H(PAD(S))
//   M1 = H(H(N) xor H(g) | H(I) | s | PAD(A) | PAD(B) | K)   M2 = H(PAD(A) | M1 | K)
#include "host/status.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace wb {

using Bytes = std::vector<uint8_t>;

enum class SRPGroupPolicy : uint8_t {
  KnownGroupsOnly,  // the groups of 2048 bits and more that logins may use
  AnyGroup,         // any odd modulus of 1024 to 8192 bits (test vectors)
};

// The well-known groups by size in bits (2048, 3072, 4096, 6144, 8192):
// false for another size.
bool SRP_GetGroup(int bits, Bytes* outModulus, Bytes* outGenerator);
// True when (N, g) is one of those groups.
bool SRP_IsKnownGroup(std::span<const uint8_t> modulus, std::span<const uint8_t> generator);

class SRPClient {
 public:
  // Returns nullptr when the library cannot make a context.
  static std::unique_ptr<SRPClient> create();
  ~SRPClient();

  void setUserName(std::string_view userName);
  // kMXPStatus_UnusableValue for a group the policy refuses, an empty salt,
  // or a generator outside 2..N-2.
  MXPStatus setParameters(std::span<const uint8_t> modulus, std::span<const uint8_t> generator,
                          std::span<const uint8_t> salt, SRPGroupPolicy policy = SRPGroupPolicy::KnownGroupsOnly);
  // A = g^a for a fresh random a (or `privateValue`, for test vectors).
  MXPStatus generatePublicValue(Bytes* outPublicValue, std::span<const uint8_t> privateValue = {});
  void setPassword(std::string_view password);
  // kMXPStatus_UnusableValue when B = 0 mod N or u = 0.
  MXPStatus computeKey(std::span<const uint8_t> serverPublicValue);
  MXPStatus respond(Bytes* outClientEvidence);
  // kMXPStatus_LoginFailed when the server's evidence does not verify.
  MXPStatus verify(std::span<const uint8_t> serverEvidence);

  // Valid after computeKey.
  const Bytes& sessionKey() const;
  const Bytes& premasterSecret() const;  // S, padded to the modulus size

  struct State;

 private:
  explicit SRPClient(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

class SRPServer {
 public:
  // `modulus` and `generator` of any size the client policy allows.
  static std::unique_ptr<SRPServer> create(std::span<const uint8_t> modulus, std::span<const uint8_t> generator);
  ~SRPServer();

  // The verifier v = g^x of the user's password with a fresh random salt
  // (or `salt`, for test vectors).
  MXPStatus setPassword(std::string_view userName, std::string_view password, std::span<const uint8_t> salt = {});
  // A user's salt and verifier as a device keeps them, without the password:
  // kMXPStatus_BadArgument when either is empty, kMXPStatus_UnusableValue
  // for a verifier that is 0 or not below the modulus.
  MXPStatus setVerifier(std::string_view userName, std::span<const uint8_t> salt, std::span<const uint8_t> verifier);
  const Bytes& salt() const;
  const Bytes& verifier() const;
  // B = k*v + g^b for a fresh random b (or `privateValue`).
  MXPStatus generatePublicValue(Bytes* outPublicValue, std::span<const uint8_t> privateValue = {});
  // kMXPStatus_UnusableValue when A = 0 mod N or u = 0.
  MXPStatus computeKey(std::span<const uint8_t> clientPublicValue);
  // kMXPStatus_LoginFailed when the client's evidence does not verify; else
  // the server's evidence M2.
  MXPStatus verifyClient(std::span<const uint8_t> clientEvidence, Bytes* outServerEvidence);

  const Bytes& sessionKey() const;
  const Bytes& premasterSecret() const;

  struct State;

 private:
  explicit SRPServer(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace wb
