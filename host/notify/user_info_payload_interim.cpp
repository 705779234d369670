// Interim payload encoding: a tagged QDataStream form of the value tree. The
// XML property-list format replaces it once that format is in host/values.
#include "host/notify/user_info_payload.h"

#include <QDataStream>
#include <QIODevice>

namespace wb {
namespace {

// Opens each non-empty payload as the bytes 57 42 4E 31, since QDataStream writes integers
// big-endian by default.
constexpr quint32 kMagic = 0x57424e31;  // "WBN1"
// Bounds the recursion of _Read: the root is at depth 0, a value at depth 64 is still read, and
// one at 65 fails the payload.
constexpr int kMaxDepth = 64;
// The most entries _Read accepts in one container: 65536 pass, 65537 do not.
constexpr quint32 kMaxCount = 1 << 16;

// Writes a value as its kind byte followed by its contents, containers as a count and then their
// children in order. An array holding only `true` takes 7 bytes: kind, four count bytes 00 00 00
// 01, the Boolean's kind, 01. _Read must take the same types in the same order, and renumbering
// ValueKind would change the format.
void _Write(QDataStream& out, const Value& value) {
  out << static_cast<quint8>(value.kind());
  switch (value.kind()) {
    case ValueKind::Dictionary: {
      const Dictionary& d = *value.asDictionary();
      out << static_cast<quint32>(d.count());
      for (const Dictionary::Entry& e : d) {
        _Write(out, *e.key);
        _Write(out, *e.value);
      }
      break;
    }
    case ValueKind::Array: {
      const Array& a = *value.asArray();
      out << static_cast<quint32>(a.count());
      for (const ValuePtr& item : a) _Write(out, *item);
      break;
    }
    case ValueKind::String:
      // fromRawData wraps the string's storage without copying, which is enough because the value
      // outlives this statement. The stream writes a length before the bytes, so embedded zeros
      // survive.
      out << QByteArray::fromRawData(value.asString()->view().data(), qsizetype(value.asString()->size()));
      break;
    case ValueKind::Number: {
      const Number& n = *value.asNumber();
      // The representation goes first because both integer forms are 64 bits wide: UINT64_MAX read
      // back as signed would become -1.
      out << static_cast<quint8>(n.representation());
      if (n.isReal()) out << n.doubleValue();
      else if (n.representation() == Number::Representation::Unsigned) out << static_cast<quint64>(n.uint64Value());
      else out << static_cast<qint64>(n.int64Value());
      break;
    }
    case ValueKind::Boolean:
      out << value.asBoolean()->value();
      break;
    case ValueKind::Data:
      out << QByteArray::fromRawData(reinterpret_cast<const char*>(value.asData()->bytes()),
                                     qsizetype(value.asData()->size()));
      break;
    case ValueKind::Date:
      out << value.asDate()->secondsSince2001();
      break;
  }
}

// Reads one value written by _Write. Null means failure, and each container passes it up, so one
// bad value rejects the whole payload instead of yielding a partial tree.
ValuePtr _Read(QDataStream& in, int depth) {
  if (depth > kMaxDepth) return nullptr;
  quint8 kind = 0;
  in >> kind;
  if (in.status() != QDataStream::Ok) return nullptr;
  switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Dictionary: {
      quint32 count = 0;
      in >> count;
      // The count comes from the payload, so it is checked before the loop. If fewer entries
      // follow than it promises, the first missing child ends the loop.
      if (in.status() != QDataStream::Ok || count > kMaxCount) return nullptr;
      Ref<Dictionary> d = Dictionary::create(true, 0);
      for (quint32 i = 0; i < count; ++i) {
        ValuePtr key = _Read(in, depth + 1);
        // The item is read only if its key was, so the single check below covers a failure of
        // either.
        ValuePtr item = key ? _Read(in, depth + 1) : nullptr;
        if (!item) return nullptr;
        d->set(key, item);
      }
      // Filled while mutable, then frozen. Children are complete before they are added, so nested
      // containers are already frozen and the whole tree is immutable.
      d->freeze();
      return d;
    }
    case ValueKind::Array: {
      quint32 count = 0;
      in >> count;
      if (in.status() != QDataStream::Ok || count > kMaxCount) return nullptr;
      Ref<Array> a = Array::create(true, 0);
      for (quint32 i = 0; i < count; ++i) {
        ValuePtr item = _Read(in, depth + 1);
        if (!item) return nullptr;
        a->append(item);
      }
      a->freeze();
      return a;
    }
    case ValueKind::String:
    // Both kinds have the same layout, a length and raw bytes; the kind byte alone decides which
    // value is built.
    case ValueKind::Data: {
      QByteArray bytes;
      in >> bytes;
      if (in.status() != QDataStream::Ok) return nullptr;
      if (static_cast<ValueKind>(kind) == ValueKind::String) return String::create({bytes.constData(), size_t(bytes.size())});
      return Data::create(bytes.constData(), size_t(bytes.size()));
    }
    case ValueKind::Number: {
      // A failed read here needs no check of its own: QDataStream keeps its error status, so the
      // check after the number catches it.
      quint8 rep = 0;
      in >> rep;
      if (rep == quint8(Number::Representation::Real)) {
        double v = 0;
        in >> v;
        return in.status() == QDataStream::Ok ? ValuePtr(Number::createReal(v)) : nullptr;
      }
      if (rep == quint8(Number::Representation::Unsigned)) {
        quint64 v = 0;
        in >> v;
        return in.status() == QDataStream::Ok ? ValuePtr(Number::createUnsigned(v)) : nullptr;
      }
      qint64 v = 0;
      in >> v;
      return in.status() == QDataStream::Ok ? ValuePtr(Number::create(v)) : nullptr;
    }
    case ValueKind::Boolean: {
      bool v = false;
      in >> v;
      return in.status() == QDataStream::Ok ? ValuePtr(Boolean::get(v)) : nullptr;
    }
    case ValueKind::Date: {
      double v = 0;
      in >> v;
      return in.status() == QDataStream::Ok ? ValuePtr(Date::create(v)) : nullptr;
    }
  }
  // Reached by a kind byte that matches no ValueKind case.
  return nullptr;
}

}  // namespace

MXPStatus UserInfoPayload_Encode(const Dictionary* userInfo, QByteArray* outBytes) {
  outBytes->clear();
  if (!userInfo) return kMXPStatus_NoError;
  QDataStream out(outBytes, QIODevice::WriteOnly);
  out << kMagic;
  _Write(out, *userInfo);
  // The stream writes straight into outBytes, so the size is known only once the whole tree is
  // written, and an oversized result has to be cleared again.
  if (outBytes->size() > kUserInfoPayload_MaxBytes) {
    outBytes->clear();
    return kMXPStatus_TooLarge;
  }
  return kMXPStatus_NoError;
}

MXPStatus UserInfoPayload_Decode(const QByteArray& bytes, Ref<Dictionary>* outUserInfo) {
  outUserInfo->reset();
  if (bytes.isEmpty()) return kMXPStatus_NoError;
  if (bytes.size() > kUserInfoPayload_MaxBytes) return kMXPStatus_TooLarge;
  QDataStream in(bytes);
  quint32 magic = 0;
  in >> magic;
  // A payload shorter than four bytes also ends here, because the failed read leaves magic at 0.
  if (magic != kMagic) return kMXPStatus_BadMagic;
  ValuePtr value = _Read(in, 0);
  // atEnd refuses bytes left over after a complete root value.
  if (!value || !value->isDictionary() || !in.atEnd()) return kMXPStatus_Malformed;
  *outUserInfo = Ref<Dictionary>::retain(value->asDictionary());
  return kMXPStatus_NoError;
}

}  // namespace wb
