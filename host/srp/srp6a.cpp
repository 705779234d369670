/*
 * Computes both sides of an SRP-6a login with OpenSSL big numbers and SHA-1. Client and server
 * states build on one shared struct, so that the hashes are formed by the same code on both sides.
 * The client takes parameters, makes its public value, computes the key from the server's value,
 * then sends its evidence and checks the server's. The server starts from a group, takes a
 * password or a verifier, and follows the same path. User name and password must be set before the
 * client computes its key; several steps return kMXPStatus_NotReady when the value they build on
 * is absent.
 */
#include "host/srp/srp6a.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <initializer_list>

namespace wb {
namespace {

// Clears the number's memory before freeing it, since private exponents, x and S are held this
// way.
struct BNDeleter {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BNCtxDeleter {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using BN = std::unique_ptr<BIGNUM, BNDeleter>;
using BNCtx = std::unique_ptr<BN_CTX, BNCtxDeleter>;

constexpr int kMinAnyGroupBits = 1024;
constexpr int kMaxGroupBits = 8192;
constexpr size_t kMaxSaltBytes = 1024;
// The top bit is forced to one when drawing, so a drawn value is exactly 256 bits long.
constexpr int kPrivateValueBits = 256;
constexpr size_t kSaltBytes = 16;

// The 2048-bit group; the larger groups are the MODP primes OpenSSL carries.
constexpr const char* kGroup2048 =
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13D"
    "D52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B8"
    "55F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481"
    "F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6"
    "AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F5475"
    "9B65E372FCD68EF20FA7111F9E4AFF73";

BN _NewBN() { return BN(BN_new()); }

// Big-endian; leading zero bytes do not change the number. Null when OpenSSL cannot allocate.
BN _FromBytes(std::span<const uint8_t> bytes) {
  return BN(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// The shortest form, without leading zeros: 00 05 read in comes back as 05, and zero as no bytes.
Bytes _ToBytes(const BIGNUM* bn) {
  Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  return out;
}

// Fills with zeros on the left: generator 5 in a 3072-bit group becomes 383 zero bytes and 05. The
// number must fit in length; callers pass values below N or of at most N's byte length.
Bytes _Pad(const BIGNUM* bn, size_t length) {
  Bytes out(length);
  BN_bn2binpad(bn, out.data(), static_cast<int>(length));
  return out;
}

// Hashes the parts as one run of bytes with nothing between them, so a change in a part's padding
// or order changes the digest. The spans may point into temporaries of the calling expression,
// which live until the call is over.
Bytes _Hash(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes digest(20);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  for (auto part : parts) EVP_DigestUpdate(ctx, part.data(), part.size());
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest.data(), &length);
  EVP_MD_CTX_free(ctx);
  return digest;
}

std::span<const uint8_t> _Span(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void _Wipe(Bytes* bytes) {
  // clear() alone would leave the bytes in the buffer, and the size is needed before it drops to
  // 0.
  if (!bytes->empty()) OPENSSL_cleanse(bytes->data(), bytes->size());
  bytes->clear();
}

// The parts both sides share: the group, k, the user's x and the transcript.
struct Common {
  // Scratch space for the arithmetic below. A BN_CTX must not be used by two threads at once, so
  // neither must one client or server object.
  BNCtx ctx{BN_CTX_new()};
  BN N, g, k, x, A, B, u, S;
  // Byte length of N without leading zeros; the width to which g, A, B and S are padded.
  size_t nLength = 0;
  Bytes salt, userName, password, premaster, key, clientEvidence, serverEvidence;

  // The big numbers clear themselves through their deleter; these byte arrays have to be wiped by
  // hand.
  ~Common() {
    _Wipe(&password);
    _Wipe(&premaster);
    _Wipe(&key);
  }

  MXPStatus setGroup(std::span<const uint8_t> modulus, std::span<const uint8_t> generator) {
    N = _FromBytes(modulus);
    g = _FromBytes(generator);
    if (!N || !g) return kMXPStatus_NoMemory;
    nLength = static_cast<size_t>(BN_num_bytes(N.get()));
    BN nMinusOne(BN_dup(N.get()));
    BN_sub_word(nMinusOne.get(), 1);
    // Refuses 0, 1 and N - 1 or more. Powers of these first values hardly vary (N - 1 gives only 1
    // and N - 1), and the upper bound also makes g fit the padding below.
    if (BN_is_zero(g.get()) || BN_is_one(g.get()) || BN_cmp(g.get(), nMinusOne.get()) >= 0) {
      return kMXPStatus_UnusableValue;
    }
    Bytes nBytes = _ToBytes(N.get());
    // k = H(N | PAD(g)). Both sides derive it from the group alone, so it is computed once here.
    k = _FromBytes(_Hash({nBytes, _Pad(g.get(), nLength)}));
    return k ? kMXPStatus_NoError : kMXPStatus_NoMemory;
  }

  // x = H(salt | H(userName ":" password)), so salt, user name and password must be in place
  // first. The inner digest is wiped because with the salt it yields x without the password.
  void computeX() {
    Bytes inner = _Hash({userName, _Span(":"), password});
    x = _FromBytes(_Hash({salt, inner}));
    _Wipe(&inner);
  }

  // u = H(PAD(A) | PAD(B)); false when it is zero.
  bool computeU() {
    u = _FromBytes(_Hash({_Pad(A.get(), nLength), _Pad(B.get(), nLength)}));
    // With u zero the password would drop out of the key: the server's v^u would be 1 and the
    // client's exponent just a.
    return u && !BN_is_zero(u.get());
  }

  // K and both evidence messages from S.
  void finishKey() {
    // Keeps the premaster secret at nLength bytes even when S begins with zero bytes; the key is
    // the hash of this padded form.
    premaster = _Pad(S.get(), nLength);
    key = _Hash({premaster});
    // N and g are hashed in their shortest form here, unlike the padded g in k. The two 20-byte
    // digests are then combined by XOR.
    Bytes hN = _Hash({_ToBytes(N.get())});
    Bytes hg = _Hash({_ToBytes(g.get())});
    for (size_t i = 0; i < hN.size(); ++i) hN[i] ^= hg[i];
    Bytes paddedA = _Pad(A.get(), nLength);
    // The client's evidence covers group, user, salt, both public values and the key, so a
    // difference in one of them shows up as a mismatch. The server's evidence hashes this one in
    // turn and must come after it.
    clientEvidence = _Hash({hN, _Hash({userName}), salt, paddedA, _Pad(B.get(), nLength), key});
    serverEvidence = _Hash({paddedA, clientEvidence, key});
  }

  // Accepts a peer's public value: fits the modulus and is not 0 mod N.
  MXPStatus takePeerValue(std::span<const uint8_t> bytes, BN* out) {
    // The length limit is what lets _Pad hold the value later.
    if (bytes.empty() || bytes.size() > nLength) return kMXPStatus_UnusableValue;
    BN value = _FromBytes(bytes);
    BN reduced = _NewBN();
    if (!value || !reduced) return kMXPStatus_NoMemory;
    // The length check lets N itself through, which is 0 mod N and as A would make the server's S
    // zero whatever the password. The remainder serves only this test; the value is kept as sent,
    // since u and the evidence hash it.
    BN_mod(reduced.get(), value.get(), N.get(), ctx.get());
    if (BN_is_zero(reduced.get())) return kMXPStatus_UnusableValue;
    *out = std::move(value);
    return kMXPStatus_NoError;
  }

  // A given value is used as it is, which makes a run repeatable; an empty span asks for a random
  // one. Null on failure, which the callers check.
  BN randomOrGiven(std::span<const uint8_t> given) {
    if (!given.empty()) return _FromBytes(given);
    BN value = _NewBN();
    if (value && BN_priv_rand_ex(value.get(), kPrivateValueBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY, 0,
                                 ctx.get()) != 1) {
      value.reset();
    }
    return value;
  }
};

}  // namespace

// The outputs are written only on success; a size outside the switch returns false and leaves them
// alone. The generator is 5 unless a case sets another.
bool SRP_GetGroup(int bits, Bytes* outModulus, Bytes* outGenerator) {
  BN modulus;
  BN_ULONG generator = 5;
  switch (bits) {
    case 2048: {
      // BN_hex2bn allocates the number because raw is null; modulus then takes ownership.
      BIGNUM* raw = nullptr;
      BN_hex2bn(&raw, kGroup2048);
      modulus.reset(raw);
      generator = 2;
      break;
    }
    case 3072: modulus.reset(BN_get_rfc3526_prime_3072(nullptr)); break;
    case 4096: modulus.reset(BN_get_rfc3526_prime_4096(nullptr)); break;
    case 6144: modulus.reset(BN_get_rfc3526_prime_6144(nullptr)); break;
    case 8192:
      modulus.reset(BN_get_rfc3526_prime_8192(nullptr));
      generator = 19;
      break;
    default: return false;
  }
  if (!modulus) return false;
  *outModulus = _ToBytes(modulus.get());
  *outGenerator = {static_cast<uint8_t>(generator)};
  return true;
}

bool SRP_IsKnownGroup(std::span<const uint8_t> modulus, std::span<const uint8_t> generator) {
  while (!generator.empty() && generator[0] == 0) generator = generator.subspan(1);
  while (!modulus.empty() && modulus[0] == 0) modulus = modulus.subspan(1);
  // Both inputs have lost their leading zeros by now, to match the shortest form SRP_GetGroup
  // gives: 00 05 counts as 05. Modulus and generator must match as a pair, so a listed prime with
  // another generator is not known.
  for (int bits : {2048, 3072, 4096, 6144, 8192}) {
    Bytes n, g;
    if (!SRP_GetGroup(bits, &n, &g)) continue;
    if (n.size() == modulus.size() && std::memcmp(n.data(), modulus.data(), n.size()) == 0 &&
        g.size() == generator.size() && std::memcmp(g.data(), generator.data(), g.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Client

struct SRPClient::State : Common {
  // Private exponent, drawn with A and needed again in computeKey.
  BN a;
};

SRPClient::SRPClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here because the unique_ptr can destroy State only where its type is complete.
SRPClient::~SRPClient() = default;

std::unique_ptr<SRPClient> SRPClient::create() {
  auto state = std::make_unique<State>();
  if (!state->ctx) return nullptr;
  return std::unique_ptr<SRPClient>(new SRPClient(std::move(state)));
}

// Enters both x and the client's evidence, so it has to be the name the server uses, byte for
// byte.
void SRPClient::setUserName(std::string_view userName) { m_state->userName.assign(userName.begin(), userName.end()); }

MXPStatus SRPClient::setParameters(std::span<const uint8_t> modulus, std::span<const uint8_t> generator,
                                   std::span<const uint8_t> salt, SRPGroupPolicy policy) {
  State& s = *m_state;
  if (salt.empty() || salt.size() > kMaxSaltBytes || generator.empty() || generator.size() > modulus.size()) {
    return kMXPStatus_UnusableValue;
  }
  if (policy == SRPGroupPolicy::KnownGroupsOnly) {
    if (!SRP_IsKnownGroup(modulus, generator)) return kMXPStatus_UnusableValue;
  } else if (modulus.size() > kMaxGroupBits / 8) {
    // 8192 / 8 = 1024 bytes, checked on the raw input before big-number work is spent on it.
    return kMXPStatus_UnusableValue;
  }
  MXPStatus status = s.setGroup(modulus, generator);
  if (status != kMXPStatus_NoError) return status;
  // Measured again on the number itself, because leading zero bytes can make a short modulus look
  // long. An even modulus cannot be a prime of this size.
  const int bits = BN_num_bits(s.N.get());
  if (bits < kMinAnyGroupBits || bits > kMaxGroupBits || !BN_is_odd(s.N.get())) return kMXPStatus_UnusableValue;
  s.salt.assign(salt.begin(), salt.end());
  return kMXPStatus_NoError;
}

MXPStatus SRPClient::generatePublicValue(Bytes* outPublicValue, std::span<const uint8_t> privateValue) {
  State& s = *m_state;
  if (!s.N) return kMXPStatus_NotReady;
  s.a = s.randomOrGiven(privateValue);
  s.A = _NewBN();
  // A = g^a mod N.
  if (!s.a || !s.A || BN_mod_exp(s.A.get(), s.g.get(), s.a.get(), s.N.get(), s.ctx.get()) != 1) {
    return kMXPStatus_SRPFailed;
  }
  *outPublicValue = _Pad(s.A.get(), s.nLength);
  return kMXPStatus_NoError;
}

void SRPClient::setPassword(std::string_view password) {
  // Wiped first, since assigning a longer password may move to a new buffer and free the old one
  // with its contents.
  _Wipe(&m_state->password);
  m_state->password.assign(password.begin(), password.end());
}

MXPStatus SRPClient::computeKey(std::span<const uint8_t> serverPublicValue) {
  State& s = *m_state;
  if (!s.A) return kMXPStatus_NotReady;
  MXPStatus status = s.takePeerValue(serverPublicValue, &s.B);
  if (status != kMXPStatus_NoError) return status;
  if (!s.computeU()) return kMXPStatus_UnusableValue;
  s.computeX();
  BN gx = _NewBN(), kgx = _NewBN(), base = _NewBN(), exponent = _NewBN();
  s.S = _NewBN();
  BN_CTX* ctx = s.ctx.get();
  // S = (B - k * g^x)^(a + u * x) mod N. BN_mod_sub keeps the base from going negative: with N 23,
  // 3 - 10 gives 16. The exponent is not reduced mod N, as that would change the power. The chain
  // stops at the first operation that fails.
  const bool ok = gx && kgx && base && exponent && s.S && s.x &&
                  BN_mod_exp(gx.get(), s.g.get(), s.x.get(), s.N.get(), ctx) == 1 &&
                  BN_mod_mul(kgx.get(), s.k.get(), gx.get(), s.N.get(), ctx) == 1 &&
                  BN_mod_sub(base.get(), s.B.get(), kgx.get(), s.N.get(), ctx) == 1 &&
                  BN_mul(exponent.get(), s.u.get(), s.x.get(), ctx) == 1 &&
                  BN_add(exponent.get(), exponent.get(), s.a.get()) == 1 &&
                  BN_mod_exp(s.S.get(), base.get(), exponent.get(), s.N.get(), ctx) == 1;
  if (!ok) return kMXPStatus_SRPFailed;
  s.finishKey();
  return kMXPStatus_NoError;
}

MXPStatus SRPClient::respond(Bytes* outClientEvidence) {
  // Empty until a computeKey has succeeded.
  if (m_state->clientEvidence.empty()) return kMXPStatus_NotReady;
  *outClientEvidence = m_state->clientEvidence;
  return kMXPStatus_NoError;
}

MXPStatus SRPClient::verify(std::span<const uint8_t> serverEvidence) {
  const Bytes& expected = m_state->serverEvidence;
  if (expected.empty()) return kMXPStatus_NotReady;
  // Lengths are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides.
  // Its running time does not depend on where the bytes differ.
  if (serverEvidence.size() != expected.size() ||
      CRYPTO_memcmp(serverEvidence.data(), expected.data(), expected.size()) != 0) {
    return kMXPStatus_LoginFailed;
  }
  return kMXPStatus_NoError;
}

const Bytes& SRPClient::sessionKey() const { return m_state->key; }
const Bytes& SRPClient::premasterSecret() const { return m_state->premaster; }

// Server

struct SRPServer::State : Common {
  BN b, v;
  // A byte copy of v, so that verifier() can return a reference.
  Bytes verifierBytes;
};

SRPServer::SRPServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SRPServer::~SRPServer() = default;

std::unique_ptr<SRPServer> SRPServer::create(std::span<const uint8_t> modulus, std::span<const uint8_t> generator) {
  auto state = std::make_unique<State>();
  if (!state->ctx || state->setGroup(modulus, generator) != kMXPStatus_NoError) return nullptr;
  return std::unique_ptr<SRPServer>(new SRPServer(std::move(state)));
}

MXPStatus SRPServer::setPassword(std::string_view userName, std::string_view password,
                                 std::span<const uint8_t> salt) {
  State& s = *m_state;
  s.userName.assign(userName.begin(), userName.end());
  _Wipe(&s.password);
  s.password.assign(password.begin(), password.end());
  if (salt.empty()) {
    // No salt given: a new user record gets 16 random bytes, to be read back through salt().
    s.salt.resize(kSaltBytes);
    if (RAND_bytes(s.salt.data(), static_cast<int>(s.salt.size())) != 1) return kMXPStatus_SRPFailed;
  } else {
    s.salt.assign(salt.begin(), salt.end());
  }
  // Has to follow the salt, which is part of x.
  s.computeX();
  s.v = _NewBN();
  if (!s.x || !s.v || BN_mod_exp(s.v.get(), s.g.get(), s.x.get(), s.N.get(), s.ctx.get()) != 1) {
    return kMXPStatus_SRPFailed;
  }
  // From here on the verifier g^x mod N is enough; the password is not needed for the login.
  _Wipe(&s.password);
  s.verifierBytes = _ToBytes(s.v.get());
  return kMXPStatus_NoError;
}

MXPStatus SRPServer::setVerifier(std::string_view userName, std::span<const uint8_t> salt,
                                 std::span<const uint8_t> verifier) {
  State& s = *m_state;
  if (salt.empty() || verifier.empty()) return kMXPStatus_BadArgument;
  BN v = _FromBytes(verifier);
  if (!v) return kMXPStatus_NoMemory;
  // A verifier is a power mod N, so it lies between 1 and N - 1. The state is changed only after
  // these checks, and a refused call leaves the earlier record in place.
  if (BN_is_zero(v.get()) || BN_cmp(v.get(), s.N.get()) >= 0) return kMXPStatus_UnusableValue;
  s.userName.assign(userName.begin(), userName.end());
  s.salt.assign(salt.begin(), salt.end());
  s.v = std::move(v);
  s.verifierBytes = _ToBytes(s.v.get());
  return kMXPStatus_NoError;
}

const Bytes& SRPServer::salt() const { return m_state->salt; }

const Bytes& SRPServer::verifier() const { return m_state->verifierBytes; }

MXPStatus SRPServer::generatePublicValue(Bytes* outPublicValue, std::span<const uint8_t> privateValue) {
  State& s = *m_state;
  if (!s.v) return kMXPStatus_NotReady;
  s.b = s.randomOrGiven(privateValue);
  BN gb = _NewBN(), kv = _NewBN();
  s.B = _NewBN();
  BN_CTX* ctx = s.ctx.get();
  // B = k * v + g^b mod N. The client can take k * v off again only by knowing x, since v is g^x.
  const bool ok = s.b && gb && kv && s.B && BN_mod_exp(gb.get(), s.g.get(), s.b.get(), s.N.get(), ctx) == 1 &&
                  BN_mod_mul(kv.get(), s.k.get(), s.v.get(), s.N.get(), ctx) == 1 &&
                  BN_mod_add(s.B.get(), kv.get(), gb.get(), s.N.get(), ctx) == 1;
  if (!ok) return kMXPStatus_SRPFailed;
  *outPublicValue = _Pad(s.B.get(), s.nLength);
  return kMXPStatus_NoError;
}

MXPStatus SRPServer::computeKey(std::span<const uint8_t> clientPublicValue) {
  State& s = *m_state;
  if (!s.B) return kMXPStatus_NotReady;
  MXPStatus status = s.takePeerValue(clientPublicValue, &s.A);
  if (status != kMXPStatus_NoError) return status;
  if (!s.computeU()) return kMXPStatus_UnusableValue;
  BN vu = _NewBN(), base = _NewBN();
  s.S = _NewBN();
  BN_CTX* ctx = s.ctx.get();
  // S = (A * v^u)^b mod N. As A is g^a and v is g^x, this is g^(b * (a + u * x)), the same number
  // the client reaches from g^b. A wrong password is no error here; it gives another S and fails
  // in verifyClient.
  const bool ok = vu && base && s.S && BN_mod_exp(vu.get(), s.v.get(), s.u.get(), s.N.get(), ctx) == 1 &&
                  BN_mod_mul(base.get(), s.A.get(), vu.get(), s.N.get(), ctx) == 1 &&
                  BN_mod_exp(s.S.get(), base.get(), s.b.get(), s.N.get(), ctx) == 1;
  if (!ok) return kMXPStatus_SRPFailed;
  s.finishKey();
  return kMXPStatus_NoError;
}

MXPStatus SRPServer::verifyClient(std::span<const uint8_t> clientEvidence, Bytes* outServerEvidence) {
  const Bytes& expected = m_state->clientEvidence;
  if (expected.empty()) return kMXPStatus_NotReady;
  if (clientEvidence.size() != expected.size() ||
      CRYPTO_memcmp(clientEvidence.data(), expected.data(), expected.size()) != 0) {
    return kMXPStatus_LoginFailed;
  }
  // The server's evidence is handed out only after the client's has matched; a null pointer means
  // the caller does not want it.
  if (outServerEvidence) *outServerEvidence = m_state->serverEvidence;
  return kMXPStatus_NoError;
}

// Filled by computeKey, so a key being present does not mean that verifyClient has accepted the
// client.
const Bytes& SRPServer::sessionKey() const { return m_state->key; }
const Bytes& SRPServer::premasterSecret() const { return m_state->premaster; }

}  // namespace wb
