/*
 * Tells observers when the value at the end of a key path changes, also when an object in the
 * middle of the path is replaced or destroyed. An observation is a Subscription with one Link per
 * key, and the registry finds links by their object. A NOTIFY signal or an explicit announcement
 * thus reaches _LinkChanged, which binds the path past the changed link anew and delivers the
 * change. Key paths named in class info are bound as dependent subscriptions that report to their
 * owner's link. A list change needs KeyValue_WillChange before KeyValue_DidChange, since the old
 * items are taken in the first call.
 */
#include "document/models/key_value_observing.h"

#include "document/models/key_value_coding.h"
#include "document/models/key_value_observing_internal.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Subscription;

// One step of a path: the object that holds `key`, while the path reaches it.
struct Link {
  QObject* object = nullptr;
  int propertyIndex = -1;  // the key's property in the object's class, or -1 (a dynamic property)
  int notifyIndex = -1;    // the key's NOTIFY signal, or -1
  // Observations of the key paths that the key's value follows.
  std::vector<std::shared_ptr<Subscription>> dependents;
  QVariantList itemsBeforeChange;  // the list at KeyValue_WillChange
};

// The registry owns the observers' subscriptions and a Link owns its dependents; the other
// references, `owner` and LinkRef, are weak. It must therefore be made with make_shared, or
// weak_from_this would give nothing to find it by.
struct Subscription : std::enable_shared_from_this<Subscription> {
  QObject* root = nullptr;
  KeyValueObserving* observer = nullptr;  // null for a dependent key path
  void* context = nullptr;
  QString keyPath;
  QList<QByteArray> keys;
  uint32_t options = 0;
  // A dependent key path tells its owner's link instead of an observer.
  std::weak_ptr<Subscription> owner;
  size_t ownerLink = 0;
  std::vector<Link> links;
  // The value last seen at the end of the path, for the Old option; an
  // object is held weakly, so that one destroyed since reads as none.
  QVariant lastValue;
  QPointer<QObject> lastObject;
  // Tells an object that has since been destroyed from a value that was not an object to begin
  // with; `lastObject` is null in both cases.
  bool lastHeldObject = false;
  // Cleared once by _Kill. A dispatch holds subscriptions strongly, so one that an observer
  // removes meanwhile still exists, and this flag is what keeps it from being told.
  bool alive = true;
};

void _Remember(Subscription& subscription, const QVariant& value) {
  subscription.lastValue = value;
  subscription.lastObject = KeyValue_ObjectOfValue(value);
  subscription.lastHeldObject = subscription.lastObject != nullptr;
}

QVariant _Remembered(const Subscription& subscription) {
  // The stored QVariant would still carry the address of the destroyed object, so it must not be
  // handed out.
  if (subscription.lastHeldObject && !subscription.lastObject) return {};
  return subscription.lastValue;
}

// Where a bound link lives, looked up by its object.
struct LinkRef {
  std::weak_ptr<Subscription> subscription;
  size_t index = 0;
  int notifyIndex = -1;  // the link's, so that a signal passes over the others unlocked
};

struct Registry {
  std::vector<std::shared_ptr<Subscription>> observations;  // the observers' own, oldest first
  QHash<QObject*, std::vector<LinkRef>> linksByObject;
  // Index -1 is counted as well, for links without a signal: they too need the connection to
  // `destroyed`.
  QHash<QObject*, QHash<int, int>> notifyConnections;  // object -> signal index -> links using it
  KeyValueSignalRelay* relay = nullptr;  // destructions
  std::array<KeyValueSignalRelay*, 64> notifyRelays{};
};

Registry& _Registry() {
  // Not deleted, so destructors that run while the process exits can still remove their
  // observations.
  static auto* registry = new Registry();
  if (!registry->relay) registry->relay = new KeyValueSignalRelay();
  return *registry;
}

void _BindFrom(Subscription& subscription, size_t first);
void _UnbindFrom(Subscription& subscription, size_t first);

QMetaMethod _RelaySlot(const char* signature) {
  const QMetaObject* meta = &KeyValueSignalRelay::staticMetaObject;
  return meta->method(meta->indexOfSlot(signature));
}

// The relay of an object's NOTIFY signals: one of a fixed few by address.
KeyValueSignalRelay* _NotifyRelayOf(const QObject* object) {
  Registry& registry = _Registry();
  // The choice depends only on the address, so disconnecting finds the same relay that connecting
  // used. Objects may share a relay; the slot tells them apart by its sender.
  KeyValueSignalRelay*& relay = registry.notifyRelays[qHash(object) % registry.notifyRelays.size()];
  if (!relay) relay = new KeyValueSignalRelay();
  return relay;
}

void _ConnectNotify(QObject* object, int notifyIndex) {
  Registry& registry = _Registry();
  const bool firstOfObject = !registry.notifyConnections.contains(object);
  int& count = registry.notifyConnections[object][notifyIndex];
  // One connection per object and signal, however many links use it, so one emission starts one
  // dispatch. The count starts at 0 when the entry is made.
  if (notifyIndex >= 0 && count == 0) {
    QObject::connect(object, object->metaObject()->method(notifyIndex), _NotifyRelayOf(object),
                     _RelaySlot("propertyChanged()"));
  }
  ++count;
  if (firstOfObject) {
    QObject::connect(object, &QObject::destroyed, registry.relay, &KeyValueSignalRelay::objectDestroyed);
  }
}

void _DisconnectNotify(QObject* object, int notifyIndex) {
  Registry& registry = _Registry();
  auto found = registry.notifyConnections.find(object);
  // For an object being destroyed the entry has already been removed by objectDestroyed, so
  // unbinding its links ends here without calling into it.
  if (found == registry.notifyConnections.end()) return;
  int& count = (*found)[notifyIndex];
  if (--count > 0) return;
  found->remove(notifyIndex);
  if (notifyIndex >= 0) {
    QObject::disconnect(object, object->metaObject()->method(notifyIndex), _NotifyRelayOf(object),
                        _RelaySlot("propertyChanged()"));
  }
  // The last link of the object is gone, with or without a signal, so its destruction no longer
  // matters.
  if (found->isEmpty()) {
    registry.notifyConnections.erase(found);
    QObject::disconnect(object, &QObject::destroyed, registry.relay, &KeyValueSignalRelay::objectDestroyed);
  }
}

std::shared_ptr<Subscription> _MakeSubscription(QObject* root, const QString& keyPath, uint32_t options) {
  auto subscription = std::make_shared<Subscription>();
  subscription->root = root;
  subscription->keyPath = keyPath;
  subscription->keys = KeyValue_KeysOfPath(keyPath);
  subscription->options = options;
  subscription->links.resize(static_cast<size_t>(subscription->keys.size()));
  return subscription;
}

void _Kill(Subscription& subscription) {
  if (!subscription.alive) return;
  // Cleared before unbinding, so that a second call returns at once.
  subscription.alive = false;
  _UnbindFrom(subscription, 0);
}

void _BindLink(Subscription& subscription, size_t index, QObject* object) {
  Link& link = subscription.links[index];
  link.object = object;
  const QByteArray& key = subscription.keys[static_cast<qsizetype>(index)];
  const QMetaObject* meta = object->metaObject();
  link.propertyIndex = meta->indexOfProperty(key.constData());
  // A dynamic property has no signal: its changes are noticed only through KeyValue_WillChange and
  // KeyValue_DidChange.
  link.notifyIndex = link.propertyIndex >= 0 ? meta->property(link.propertyIndex).notifySignalIndex() : -1;
  _ConnectNotify(object, link.notifyIndex);
  _Registry().linksByObject[object].push_back(LinkRef{subscription.weak_from_this(), index, link.notifyIndex});

  QByteArray infoName = "keyPathsForValuesAffecting" + key;
  // The fixed part of the name is 26 characters long, so index 26 is the first letter of the key:
  // "name" looks up "keyPathsForValuesAffectingName". Keys are not empty, because
  // KeyValue_KeysOfPath drops empty parts.
  infoName[26] = static_cast<char>(QChar::toUpper(static_cast<char32_t>(infoName[26])));
  const int infoIndex = meta->indexOfClassInfo(infoName.constData());
  if (infoIndex < 0) return;
  const QString paths = QString::fromUtf8(meta->classInfo(infoIndex).value());
  // The class info is a comma-separated list of paths that start at this same object. A dependent
  // is bound like any other path, so class info for its own keys is followed in turn.
  for (const QString& path : paths.split(u',', Qt::SkipEmptyParts)) {
    auto dependent = _MakeSubscription(object, path.trimmed(), 0);
    if (dependent->keys.isEmpty()) continue;
    dependent->owner = subscription.weak_from_this();
    dependent->ownerLink = index;
    link.dependents.push_back(dependent);
    _BindFrom(*dependent, 0);
  }
}

// The value of the link's key on its object.
QVariant _ValueAt(const Subscription& subscription, size_t index) {
  const Link& link = subscription.links[index];
  if (!link.object) return {};
  if (link.propertyIndex >= 0) return link.object->metaObject()->property(link.propertyIndex).read(link.object);
  return link.object->property(subscription.keys[static_cast<qsizetype>(index)].constData());
}

void _BindFrom(Subscription& subscription, size_t first) {
  for (size_t i = first; i < subscription.links.size(); ++i) {
    QObject* object = i == 0 ? subscription.root : KeyValue_ObjectOfValue(_ValueAt(subscription, i - 1));
    // The path breaks here. The later links keep a null object, so the value at its end reads as
    // invalid until a change further up binds them.
    if (!object) return;
    _BindLink(subscription, i, object);
  }
}

void _UnbindFrom(Subscription& subscription, size_t first) {
  Registry& registry = _Registry();
  for (size_t i = first; i < subscription.links.size(); ++i) {
    Link& link = subscription.links[i];
    if (!link.object) continue;
    // Dependents belong to the object being left; the next _BindLink makes new ones for the new
    // object.
    for (auto& dependent : link.dependents) _Kill(*dependent);
    link.dependents.clear();
    auto found = registry.linksByObject.find(link.object);
    if (found != registry.linksByObject.end()) {
      std::erase_if(*found, [&](const LinkRef& ref) {
        auto held = ref.subscription.lock();
        // References whose subscription no longer exists are swept out along the way.
        return !held || (held.get() == &subscription && ref.index == i);
      });
      if (found->empty()) registry.linksByObject.erase(found);
    }
    _DisconnectNotify(link.object, link.notifyIndex);
    // Has to come last: the steps above still need the link's object and signal index.
    link = Link();
  }
}

// Needs at least one link. Paths without keys are turned away before they are bound, in
// KeyValue_AddObserver and in _BindLink.
QVariant _LeafValue(const Subscription& subscription) { return _ValueAt(subscription, subscription.links.size() - 1); }

QVariantList _ItemsAt(const QVariant& list, const QList<int>& indexes) {
  const QVariantList items = list.toList();
  QVariantList picked;
  for (int index : indexes) {
    // Indexes outside the list are passed over, so the result can be shorter than `indexes`: 1 and
    // 5 on three items pick just the second.
    if (index >= 0 && index < items.size()) picked.append(items[index]);
  }
  return picked;
}

void _Deliver(Subscription& subscription, const KeyValueChange& change);

// The value behind link `index` changed (or, before a change, will).
// `rebind`: the path past the link is bound anew (false when it ends there).
void _LinkChanged(Subscription& subscription, size_t index, KeyValueChangeKind kind, const QList<int>& indexes,
                  bool prior, bool rebind = true) {
  if (!subscription.alive) return;
  const size_t leaf = subscription.links.size() - 1;
  const bool atLeaf = index == leaf;
  // A list change at an earlier link means that whatever lies behind it may be wholly different,
  // so the observer is told of a plain Setting without indexes.
  const KeyValueChangeKind reported = atLeaf ? kind : KeyValueChangeKind::Setting;
  const bool listChange = reported != KeyValueChangeKind::Setting;
  if (prior) {
    // Taken even when the observer did not ask for Prior, because the call after the change needs
    // these items for its old value.
    if (atLeaf && listChange) subscription.links[leaf].itemsBeforeChange = _LeafValue(subscription).toList();
    // Dependent subscriptions have no options and stop here, so their owner hears of a change only
    // after it happened.
    if (!(subscription.options & kKeyValueObservingOption_Prior)) return;
    KeyValueChange change;
    change.kind = reported;
    change.isPrior = true;
    change.indexes = listChange ? indexes : QList<int>();
    if (subscription.options & kKeyValueObservingOption_Old) {
      change.hasOld = true;
      change.oldValue = listChange ? QVariant(_ItemsAt(_LeafValue(subscription), indexes)) : _LeafValue(subscription);
    }
    _Deliver(subscription, change);
    return;
  }
  if (!atLeaf) {
    // The old links go first: _BindLink overwrites the link's object, and its signal count and
    // registry entry could then no longer be released.
    _UnbindFrom(subscription, index + 1);
    // When an object on the path is being destroyed, the property before it may still return its
    // address, so the path is not followed again.
    if (rebind) _BindFrom(subscription, index + 1);
  }
  // Without New or Old nothing needs the value (dependent key paths).
  const bool wantsValues = subscription.options & (kKeyValueObservingOption_New | kKeyValueObservingOption_Old);
  const QVariant newValue = wantsValues ? _LeafValue(subscription) : QVariant();
  KeyValueChange change;
  change.kind = reported;
  if (listChange) change.indexes = indexes;
  if (subscription.options & kKeyValueObservingOption_New) {
    change.hasNew = true;
    // A removal has no new items and an insertion no old ones; the flag is set, but the value
    // stays invalid. Removing index 1 from a, b, c gives the old items [b].
    change.newValue =
        listChange ? (reported == KeyValueChangeKind::Removal ? QVariant() : QVariant(_ItemsAt(newValue, indexes)))
                   : newValue;
  }
  if (subscription.options & kKeyValueObservingOption_Old) {
    change.hasOld = true;
    if (listChange) {
      Link& leafLink = subscription.links[leaf];
      change.oldValue = reported == KeyValueChangeKind::Insertion
                            ? QVariant()
                            : QVariant(_ItemsAt(QVariant(leafLink.itemsBeforeChange), indexes));
    } else {
      // The property already holds the new value by now, so the old one can only come from what
      // was remembered at the previous delivery or when the observer was added.
      change.oldValue = _Remembered(subscription);
    }
  }
  subscription.links[leaf].itemsBeforeChange.clear();
  // Remembered before the delivery, so that a further change the observer makes from its callback
  // finds the right old value.
  if (wantsValues) _Remember(subscription, newValue);
  _Deliver(subscription, change);
}

void _Deliver(Subscription& subscription, const KeyValueChange& change) {
  if (subscription.observer) {
    subscription.observer->observeValueForKeyPath(subscription.keyPath, subscription.root, change,
                                                  subscription.context);
    return;
  }
  // The owner sees a Setting of its own key, and passes it on in turn if it is itself a dependent.
  // An owner that is gone ends the chain.
  if (auto owner = subscription.owner.lock()) {
    _LinkChanged(*owner, subscription.ownerLink, KeyValueChangeKind::Setting, {}, change.isPrior);
  }
}

// The links bound to `object` that `matches` accepts, held for the duration
// of a dispatch.
// With a signal index only the links of that signal are looked at.
template <class Match>
std::vector<std::pair<std::shared_ptr<Subscription>, size_t>> _LinksOf(QObject* object, Match matches,
                                                                       std::optional<int> signalIndex = {}) {
  // A separate list is needed because delivering a change unbinds and binds links, which alters
  // the registry's vector while the caller is still going through them.
  std::vector<std::pair<std::shared_ptr<Subscription>, size_t>> found;
  Registry& registry = _Registry();
  auto refs = registry.linksByObject.find(object);
  if (refs == registry.linksByObject.end()) return found;
  for (const LinkRef& ref : *refs) {
    if (signalIndex && ref.notifyIndex != *signalIndex) continue;
    auto subscription = ref.subscription.lock();
    if (subscription && subscription->alive && matches(*subscription, ref.index)) {
      found.emplace_back(std::move(subscription), ref.index);
    }
  }
  return found;
}

void _Announce(QObject* object, const char* key, KeyValueChangeKind kind, const QList<int>& indexes, bool prior) {
  if (!object || !key) return;
  const QByteArray name(key);
  auto links = _LinksOf(object, [&](const Subscription& subscription, size_t index) {
    return subscription.keys[static_cast<qsizetype>(index)] == name;
  });
  for (auto& [subscription, index] : links) {
    // An earlier delivery in this loop may have ended the subscription or bound the link to
    // another object, so both are checked again just before the call. The signal slot does the
    // same.
    if (subscription->alive && subscription->links[index].object == object) {
      _LinkChanged(*subscription, index, kind, indexes, prior);
    }
  }
}

}  // namespace

void KeyValueSignalRelay::propertyChanged() {
  QObject* object = sender();
  // Properties that share one NOTIFY signal are all reported when it fires, and no comparison with
  // the last value is made: an emission without a real change is still delivered.
  const int signalIndex = senderSignalIndex();
  if (!object) return;
  auto links = _LinksOf(
      object,
      [&](const Subscription& subscription, size_t index) {
        return subscription.links[index].notifyIndex == signalIndex;
      },
      signalIndex);
  for (auto& [subscription, index] : links) {
    if (subscription->alive && subscription->links[index].object == object) {
      _LinkChanged(*subscription, index, KeyValueChangeKind::Setting, {}, false);
    }
  }
}

void KeyValueSignalRelay::objectDestroyed(QObject* object) {
  Registry& registry = _Registry();
  // Collected while the registry still lists the object; its entry is removed at the end.
  auto links = _LinksOf(object, [](const Subscription&, size_t) { return true; });
  // The dying object drops its own connections; only the bookkeeping goes.
  registry.notifyConnections.remove(object);
  for (auto& [subscription, index] : links) {
    if (!subscription->alive) continue;
    // When the root dies the observation ends without a word to the observer. Further along, the
    // death counts as a change of the link before it: for "device.name" the destroyed device sits
    // at index 1, so link 0 is reported, with an invalid new value if New was asked for.
    if (index == 0 && subscription->root == object) {
      _Kill(*subscription);
      continue;
    }
    // An object along the path went away: the path now ends before it.
    _LinkChanged(*subscription, index - 1, KeyValueChangeKind::Setting, {}, false, false);
  }
  std::erase_if(registry.observations, [](const std::shared_ptr<Subscription>& held) { return !held->alive; });
  registry.linksByObject.remove(object);
}

// An observer may thus be destroyed without removing its observations first.
KeyValueObserving::~KeyValueObserving() { KeyValue_RemoveAllObservations(this); }

QList<QByteArray> KeyValue_KeysOfPath(const QString& keyPath) {
  QList<QByteArray> keys;
  for (const QString& part : keyPath.split(u'.', Qt::SkipEmptyParts)) {
    // "self" and empty parts add nothing, so "self.device..name" gives device and name, and "self"
    // alone gives no keys.
    if (part != u"self") keys.append(part.toUtf8());
  }
  return keys;
}

void KeyValue_AddObserver(QObject* object, KeyValueObserving* observer, const QString& keyPath, uint32_t options,
                          void* context) {
  if (!object || !observer) return;
  auto subscription = _MakeSubscription(object, keyPath, options);
  // A path without keys, such as "self", is not observed at all.
  if (subscription->keys.isEmpty()) return;
  subscription->observer = observer;
  subscription->context = context;
  // Duplicates are not looked for: adding the same observer and path twice makes two observations,
  // each delivered and removed on its own.
  _Registry().observations.push_back(subscription);
  _BindFrom(*subscription, 0);
  // Gives the first change an old value to report, and has to come before the Initial delivery,
  // which reads it.
  _Remember(*subscription, _LeafValue(*subscription));
  if (options & kKeyValueObservingOption_Initial) {
    KeyValueChange change;
    if (options & kKeyValueObservingOption_New) {
      change.hasNew = true;
      change.newValue = subscription->lastValue;
    }
    _Deliver(*subscription, change);
  }
}

bool KeyValue_RemoveObserver(QObject* object, KeyValueObserving* observer, const QString& keyPath, void* context) {
  auto& observations = _Registry().observations;
  // Goes from the newest to the oldest and removes one match per call. A null `context` matches
  // any context.
  for (auto it = observations.rbegin(); it != observations.rend(); ++it) {
    Subscription& subscription = **it;
    if (subscription.alive && subscription.root == object && subscription.observer == observer &&
        subscription.keyPath == keyPath && (!context || subscription.context == context)) {
      // `subscription` is only a reference into the vector, so this copy keeps the object alive
      // until the erase is done.
      auto held = *it;
      _Kill(subscription);
      // A reverse iterator's base points one element further on; taking the base of the next one
      // gives the forward position of this very element.
      observations.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void KeyValue_RemoveAllObservations(KeyValueObserving* observer) {
  auto& observations = _Registry().observations;
  std::vector<std::shared_ptr<Subscription>> removed;
  for (auto& subscription : observations) {
    if (subscription->observer == observer) removed.push_back(subscription);
  }
  for (auto& subscription : removed) _Kill(*subscription);
  std::erase_if(observations, [](const std::shared_ptr<Subscription>& held) { return !held->alive; });
}

// A null `observer` counts the observations of all observers on the object; only those rooted
// there count, not paths that merely pass through it.
size_t KeyValue_ObservationCount(const QObject* object, const KeyValueObserving* observer) {
  const auto& observations = _Registry().observations;
  return static_cast<size_t>(std::count_if(observations.begin(), observations.end(), [&](const auto& held) {
    return held->alive && held->root == object && (!observer || held->observer == observer);
  }));
}

// Has to be called while the list still holds its old items, with the same key and indexes as the
// KeyValue_DidChange that follows.
void KeyValue_WillChange(QObject* object, const char* key, KeyValueChangeKind kind, const QList<int>& indexes) {
  _Announce(object, key, kind, indexes, true);
}

void KeyValue_DidChange(QObject* object, const char* key, KeyValueChangeKind kind, const QList<int>& indexes) {
  // For a key with a NOTIFY signal, the emission starts a dispatch of its own, so announcing the
  // same change here as well tells the observer twice.
  _Announce(object, key, kind, indexes, false);
}
