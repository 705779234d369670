// Key-path observation as the settings document uses it: a load that sets
// every tracked property of a pane model (against the anchor, the same sets
// on an object whose signals reach a slot directly), and the swap of a
// model in the document's container while the document and the other
// models follow paths through it.
#include "document/models/wb_base_model.h"
#include "document/models/wb_data_model.h"

#include <benchmark/benchmark.h>

#include <QObject>

#include <memory>

// One int property with its NOTIFY signal.
#define WB_BENCH_PROPERTY(NAME)                                        \
  Q_PROPERTY(int NAME READ NAME WRITE set_##NAME NOTIFY NAME##Changed) \
 public:                                                               \
  int NAME() const { return m_##NAME; }                                \
  void set_##NAME(int value) {                                         \
    m_##NAME = value;                                                  \
    emit NAME##Changed();                                              \
  }                                                                    \
  Q_SIGNAL void NAME##Changed();                                       \
                                                                       \
 private:                                                              \
  int m_##NAME = 0;
// Eight properties, p0 to p7. The list is repeated by hand in _SetAll, in the signals and paths
// below and in the factor 8 of the item counts, so a change here has to be made there too. The
// expansion ends in a private section, so a class that adds public members after it must say so.
#define WB_BENCH_PROPERTIES \
  WB_BENCH_PROPERTY(p0)     \
  WB_BENCH_PROPERTY(p1)     \
  WB_BENCH_PROPERTY(p2)     \
  WB_BENCH_PROPERTY(p3)     \
  WB_BENCH_PROPERTY(p4)     \
  WB_BENCH_PROPERTY(p5)     \
  WB_BENCH_PROPERTY(p6)     \
  WB_BENCH_PROPERTY(p7)

// The anchor's object: the same properties as the pane model, on a bare QObject without change
// tracking.
class BenchPlainObject : public QObject {
  Q_OBJECT
  WB_BENCH_PROPERTIES
};

class BenchPaneModel : public WBDataModel {
  Q_OBJECT
  WB_BENCH_PROPERTIES
 public:
  // The ignore list is empty, so none of the eight properties is exempted from tracking.
  BenchPaneModel() { startObservingModelChangePropertiesWithIgnoreList({}); }
};

// The document as the models see it: the container and the count of edits.
class BenchDocument : public QObject, public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(WBBaseModel* baseModel READ baseModel CONSTANT)
 public:
  // The container is made with the document and stays the same for its life, as CONSTANT promises;
  // the swap benchmark replaces the model inside it.
  WBBaseModel* baseModel() const { return m_base.get(); }
  // Only counts the call and looks at none of its arguments, so the observer's own work adds next
  // to nothing to the times.
  void observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void*) override { ++heard; }
  std::unique_ptr<WBBaseModel> m_base = std::make_unique<WBBaseModel>();
  long heard = 0;
};

namespace {

// A template, so that the plain object and the pane model go through the same eight calls. The
// setters emit without comparing values, so each call sends a signal.
template <class Object>
void _SetAll(Object& object, int value) {
  object.set_p0(value);
  object.set_p1(value);
  object.set_p2(value);
  object.set_p3(value);
  object.set_p4(value);
  object.set_p5(value);
  object.set_p6(value);
  object.set_p7(value);
}

void BM_LoadAnchorDirectSignals(benchmark::State& state) {
  BenchPlainObject object;
  long heard = 0;
  auto count = [&] { ++heard; };
  for (auto signal : {&BenchPlainObject::p0Changed, &BenchPlainObject::p1Changed, &BenchPlainObject::p2Changed,
                      &BenchPlainObject::p3Changed, &BenchPlainObject::p4Changed, &BenchPlainObject::p5Changed,
                      &BenchPlainObject::p6Changed, &BenchPlainObject::p7Changed}) {
    // The object is its own context and lives on this thread, so the connection is direct: the
    // counter has gone up before the setter returns.
    QObject::connect(&object, signal, &object, count);
  }
  int value = 0;
  for (auto _ : state) _SetAll(object, ++value);
  benchmark::DoNotOptimize(heard);
  // An item is one property set, eight to an iteration: 1000 iterations give 8000 items, here and
  // in the tracked benchmark, so their rates compare directly.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
}
BENCHMARK(BM_LoadAnchorDirectSignals);

void BM_LoadTrackedPaneModel(benchmark::State& state) {
  BenchDocument document;
  BenchPaneModel model;
  // The document follows "modelChanged" alone, not the eight properties, and the options of 0
  // request neither old nor new values.
  KeyValue_AddObserver(&model, &document, "modelChanged", 0);
  model.setDataLoaded(true);
  int value = 0;
  for (auto _ : state) _SetAll(model, ++value);
  benchmark::DoNotOptimize(document.heard);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
}
BENCHMARK(BM_LoadTrackedPaneModel);

// Both models keep 0 in all eight properties, so a swap changes the object the paths run through
// but not the values at their ends.
void BM_SwapModelUnderObservedPaths(benchmark::State& state) {
  BenchDocument document;
  BenchPaneModel first, second;
  // Set before the observers are added, so that each path already leads to a model when it is
  // registered.
  document.baseModel()->setWireless(&first);
  for (const char* path : {"self.baseModel.wireless.p0", "self.baseModel.wireless.p1", "self.baseModel.wireless.p2",
                           "self.baseModel.wireless.p3", "self.baseModel.wireless.p4", "self.baseModel.wireless.p5",
                           "self.baseModel.wireless.p6", "self.baseModel.wireless.p7"}) {
    // The document is both the observed object and the observer: its paths start at itself and
    // pass through the container to the model. Old and new values are both requested, unlike in
    // the load above.
    KeyValue_AddObserver(&document, &document, path, kKeyValueObservingOption_New | kKeyValueObservingOption_Old);
  }
  // False picks the second model first, as the first is already in place. The turns then
  // alternate, second, first, second, so no iteration sets the model that is already there.
  bool flip = false;
  for (auto _ : state) {
    document.baseModel()->setWireless(flip ? &first : &second);
    flip = !flip;
  }
  benchmark::DoNotOptimize(document.heard);
  // An item here is one swap, although eight observed paths pass through it.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SwapModelUnderObservedPaths);

}  // namespace

#include "key_value_observing_bench.moc"
