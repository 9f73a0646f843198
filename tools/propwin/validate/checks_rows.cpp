// The validator's checks of the property rows: table, frame, read-all, random-sets.
#include "tools/propwin/validate/harness.h"

namespace propwin::validate {

// ---- the property rows' invariants --------------------------------------------------------------

bool IsObjectType(FourCC type) {
  // These three types carry a reference to an object. TypeSize gives them the size of a pointer,
  // and RowProblems demands flag 0x40 on them and on no other type.
  return type == FourCC4("obst") || type == FourCC4("obmd") || type == FourCC4("obma");
}

// The size a value of `type` takes; 0 for a type outside the protocol.
uint32_t TypeSize(FourCC type) {
  if (type == FourCC4("ui32") || type == FourCC4("fixd") || type == FourCC4("sing") ||
      type == FourCC4("code"))
    return 4;
  if (type == FourCC4("ui16")) return 2;
  if (type == FourCC4("bool")) return 1;
  // Pictures and objects are passed as a handle or reference, so their size follows the build: 8
  // bytes in a 64-bit process, 4 in a 32-bit one.
  if (type == FourCC4("pict") || IsObjectType(type)) return uint32_t(sizeof(void*));
  // Callers take 0 as the sign of an unknown type, so no type of the protocol may be given size 0
  // here.
  return 0;
}

namespace {

bool FlagWordInUse(uint32_t flags) {
  // Compares whole words, not single bits: a combination such as 0x0B or 0x40 alone is refused
  // even where each of its bits occurs in a listed word.
  switch (flags) {
    case 0x0A: case 0x08: case 0x02: case 0x42: case 0x48: case 0x4A:
      return true;
    default:
      return false;
  }
}

// What is wrong with a row of this type, size and flags; empty when nothing is.
std::vector<std::string> RowProblems(FourCC type, uint32_t size, uint32_t flags) {
  // Collects every problem instead of stopping at the first. A ui16 row of size 4 with flags 0x4A
  // yields two: the size should be 2, and flag 0x40 does not belong on that type; the word 0x4A
  // itself is in the list.
  std::vector<std::string> problems;
  uint32_t expected = TypeSize(type);
  // For an unknown type there is no expected size, so only the type is reported and not the size
  // as well.
  if (expected == 0) problems.push_back("type " + hostkit::PrintableCodeText(type) + " is not a value type of the protocol");
  else if (size != expected)
    problems.push_back("size " + std::to_string(size) + ", expected " + std::to_string(expected) +
                       " for " + hostkit::PrintableCodeText(type));
  bool object = (flags & plugin_abi::kPropertyIsObject) != 0;
  if (object && !IsObjectType(type)) problems.push_back("flag 0x40 on a " + hostkit::PrintableCodeText(type) + " row");
  if (!object && IsObjectType(type)) problems.push_back("no flag 0x40 on a " + hostkit::PrintableCodeText(type) + " row");
  if (!FlagWordInUse(flags))
    problems.push_back("flags " + FlagsHex(flags) + " are not a flag word in use (0x0A 0x08 0x02 0x42 0x48 0x4A)");
  return problems;
}

// ---- a small random source, the same on every platform ------------------------------------------

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n = 0 it answers 0 without dividing by zero and without drawing, so the
  // sequence does not advance.
  uint32_t Below(size_t n) { return n ? uint32_t(Next() % n) : 0; }
  // Chance(15) holds when the draw is 0 to 14, that is in 15 of 100 cases.
  bool Chance(int percent) { return Below(100) < uint32_t(percent); }

 private:
  uint64_t state_;
};

uint64_t SeedFor(uint32_t seed, const std::string& component) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a of the subtype: each component its own sequence
  // The cast keeps characters above 0x7F from being sign-extended, which would make the hash
  // depend on whether char is signed on the platform.
  for (char c : component) h = (h ^ uint8_t(c)) * 1099511628211ull;
  // The seed is widened before the shift, as shifting a 32-bit value by 32 is undefined. It
  // changes the upper half of the state, while the hash tells components apart under the same
  // seed.
  return (uint64_t(seed) << 32) ^ h;
}

}  // namespace

// ---- table --------------------------------------------------------------------------------------

Result CheckTable(Env& env, const PanelLayout& panel) {
  // Works in three stages: the window's own table is checked without the component, then the
  // component's info for each row is held against that table, and last the ids outside the table
  // against a base helper opened alone.
  Findings f;
  // The window's own rows first: each once, each of a value type of the protocol.
  for (size_t i = 0; i < panel.rows.size(); ++i) {
    const ShownRow& row = panel.rows[i];
    // Looks only at earlier rows, so a row is not compared with itself and a pair is reported
    // once. Class and id together make the key; the same id under another class is no duplicate.
    for (size_t j = 0; j < i; ++j)
      if (panel.rows[j].propertyClass == row.propertyClass && panel.rows[j].id == row.id)
        f.Fail("the window's rows hold " + RowName(row.propertyClass, row.id) + " twice");
    if (TypeSize(row.type) == 0)
      f.Fail("the window's row " + RowName(row.propertyClass, row.id) + ": type " + hostkit::PrintableCodeText(row.type) +
             " is not a value type of the protocol");
  }
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.NaturalTarget(panel), f))
    return Conclude(env.check.name, panel.subtype, f, "");
  // Each row's info: the type the window expects, and a size and flags that the protocol allows
  // for that type.
  for (const ShownRow& row : panel.rows) {
    std::string name = RowName(row.propertyClass, row.id);
    // Poisoned beforehand, so that an output the component forgets to write shows up as a wrong
    // type, size or flag word instead of passing by chance.
    FourCC type = kPoisonWord;
    uint32_t size = kPoisonWord, flags = kPoisonWord;
    Status status = env.Info(instance.get(), row.propertyClass, row.id, &type, &size, &flags);
    if (status != 0) {
      f.Fail(name + ": info answered " + hostkit::StatusText(status) + ", expected 0 (a row of the table)");
      // The outputs mean nothing after a refusal, so the row's remaining checks are skipped.
      continue;
    }
    if (type != row.type)
      f.Fail(name + ": info answered " + hostkit::PrintableCodeText(type) + " " + std::to_string(size) + " " + FlagsHex(flags) +
             ", expected a " + hostkit::PrintableCodeText(row.type) + " row");
    for (const auto& p : RowProblems(type, size, flags)) f.Fail(name + ": " + p);
    // Each output is optional to the caller: the component has to answer 0 without writing through
    // the null pointers.
    status = env.Info(instance.get(), row.propertyClass, row.id, nullptr, nullptr, nullptr);
    if (status != 0) f.Fail(name + ": info with no outputs answered " + hostkit::StatusText(status) + ", expected 0");
  }
  // Ids outside the table are the base helper's: the component's answer is the one the base
  // helper gives itself, and it is asked for it.
  hostkit::Instance base;
  if (Status status = base.Open(env.kt, FourCC4("brnd"), FourCC4("base"))) {
    f.Fail("cannot open a base helper to compare with: " + hostkit::StatusText(status));
  } else {
    std::vector<std::pair<FourCC, FourCC>> probes = {{FourCC4("zzzz"), FourCC4("zzzz")},
                                                     {plugin_abi::kTargetTokenClass, plugin_abi::kTargetTokenId}};
    // A known id under a foreign class catches a component that looks up its rows by id and
    // ignores the class.
    if (!panel.rows.empty()) probes.emplace_back(FourCC4("zzzz"), panel.rows[0].id);
    for (auto [c, id] : probes) {
      // A probe that the window's table happens to contain is the component's own to answer, so
      // the comparison with the base helper does not apply.
      if (FindShownRow(panel, c, id)) continue;
      FourCC t1 = kPoisonWord, t2 = kPoisonWord;
      uint32_t s1 = kPoisonWord, s2 = kPoisonWord, f1 = kPoisonWord, f2 = kPoisonWord;
      Status expected = base.Info(c, id, &t2, &s2, &f2);
      // The direct question to the base helper comes first and the log is cleared after it, so
      // that the base calls counted below stem from the component passing the question on.
      env.kt.ClearLog();
      Status got = env.Info(instance.get(), c, id, &t1, &s1, &f1);
      if (env.BaseCalls(plugin_abi::kSelectorGetPropertyInfo) == 0)
        f.Fail(RowName(c, id) + " (not in the table): the base helper was not asked");
      // Both sets of outputs start from the same poison, so a base helper that leaves them
      // unwritten is matched only by a component that leaves them unwritten too.
      if (got != expected || t1 != t2 || s1 != s2 || f1 != f2)
        f.Fail(RowName(c, id) + " (not in the table): info answered " + hostkit::StatusText(got) + " " + hostkit::PrintableCodeText(t1) +
               " " + std::to_string(s1) + ", expected the base helper's " + hostkit::StatusText(expected) + " " +
               hostkit::PrintableCodeText(t2) + " " + std::to_string(s2));
    }
    base.Close();
  }
  return Conclude(env.check.name, panel.subtype, f,
                  Plural(panel.rows.size(), "row answers", "rows answer") +
                      " as the window knows it; other ids go to the base helper");
}

// ---- frame --------------------------------------------------------------------------------------

Result CheckFrame(Env& env, const PanelLayout& panel) {
  // Sends each row requests that must be refused, each wrong in a chosen way, and verifies both
  // the status and that nothing was written. The order of the protocol's tests shows in the
  // expected statuses: a null value, then the size, then the access flags.
  Findings f;
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.NaturalTarget(panel), f))
    return Conclude(env.check.name, panel.subtype, f, "");
  ComponentInstance i = instance.get();
  const std::vector<RowInfo> rows = env.Rows(i, panel);
  auto expect = [&](const std::string& what, Status got, Status expected) {
    if (got != expected) f.Fail(what + " answered " + hostkit::StatusText(got) + ", expected " + hostkit::StatusText(expected));
  };
  // The value of a row that can be both read and set, to see that the refused sets left it alone.
  // Pictures are new each time; a value that changes by itself (one that a thread of the
  // component updates) reads differently twice in a row and is not compared.
  auto read = [&](const RowInfo& row, std::vector<uint8_t>* out) {
    // A failed read leaves the vector empty, so two refused reads count as equal and a stale value
    // is never compared.
    out->clear();
    Poisoned b;
    if (env.Get(i, row.propertyClass, row.id, row.size, b.bytes, nullptr) == 0) out->assign(b.bytes, b.bytes + row.size);
  };
  auto comparable = [](const RowInfo& row) {
    return (row.flags & plugin_abi::kPropertyGettable) && (row.flags & plugin_abi::kPropertySettable) &&
           row.type != FourCC4("pict");
  };
  // Even for an id that no row has, the null value is to be answered with kParamErr, before the id
  // matters.
  expect("a set of zzzz/zzzz with a null value", env.Set(i, FourCC4("zzzz"), FourCC4("zzzz"), 4, nullptr), plugin_abi::kParamErr);
  for (const RowInfo& row : rows) {
    std::string name = RowName(row);
    const bool gettable = row.flags & plugin_abi::kPropertyGettable, settable = row.flags & plugin_abi::kPropertySettable;
    std::vector<uint8_t> was, now, again;
    // Read before the first refused set of this row, as the reference for the comparison further
    // down.
    if (comparable(row)) read(row, &was);

    expect(name + ": a set with a null value", env.Set(i, row.propertyClass, row.id, row.size, nullptr), plugin_abi::kParamErr);
    // A row of size 0 has no shorter size; size - 1 would wrap around to the largest 32-bit
    // number.
    if (row.size > 0) {
      Poisoned buffer;
      uint32_t used = kPoisonWord;
      expect(name + ": a get with a " + std::to_string(row.size - 1) + "-byte buffer" +
                 (gettable ? "" : " (the size comes before the flags)"),
             env.Get(i, row.propertyClass, row.id, row.size - 1, buffer.bytes, &used), plugin_abi::kSizeErr);
      // A refused get has to leave both the buffer and size-used alone, as the caller may go on
      // using what they held.
      if (!buffer.Untouched() || used != kPoisonWord) f.Fail(name + ": the refused short get wrote to the caller");
      Poisoned value;
      expect(name + ": a set of " + std::to_string(row.size - 1) + " bytes" +
                 (settable ? "" : " (the size comes before the flags)"),
             env.Set(i, row.propertyClass, row.id, row.size - 1, value.bytes), plugin_abi::kSizeErr);
      if (!value.Untouched()) f.Fail(name + ": the refused short set wrote into the caller's value");
    }
    if (!gettable) {
      // The size is right and the buffer is present, so the missing flag is the one reason left to
      // refuse. The two directions differ: a get answers kParamErr here, a set of a get-only row
      // kNotSettableErr.
      Poisoned buffer;
      uint32_t used = kPoisonWord;
      expect(name + ": a get of a set-only row", env.Get(i, row.propertyClass, row.id, row.size, buffer.bytes, &used),
             plugin_abi::kParamErr);
      if (!buffer.Untouched() || used != kPoisonWord) f.Fail(name + ": the refused get wrote to the caller");
    }
    if (!settable) {
      Poisoned value;
      expect(name + ": a set of a get-only row", env.Set(i, row.propertyClass, row.id, row.size, value.bytes),
             plugin_abi::kNotSettableErr);
      if (!value.Untouched()) f.Fail(name + ": the refused set wrote into the caller's value");
    }
    if (comparable(row)) {
      read(row, &now);
      read(row, &again);
      // Reading twice separates a set that took effect from a value in motion: A, then B and B, is
      // a failure; A, then B and C, is left alone.
      if (was != now && now == again) f.Fail(name + ": the value changed although every set was refused");
    }
    if (gettable) {
      // With room to spare: the value fills the row's size, size-used says so, the rest stays.
      Poisoned buffer;
      uint32_t used = kPoisonWord;
      int32_t pictures = env.kt.LiveCount(kLivePicture);
      // The buffer is announced as 8 bytes larger than needed. A 4-byte row is offered 12 and must
      // still report 4 used and leave the bytes from the fifth on poisoned.
      Status status = env.Get(i, row.propertyClass, row.id, row.size + 8, buffer.bytes, &used);
      if (IsPending(status)) {
        f.Pending(name);
      } else if (!IsFrameworkStatus(status)) {
        ++f.answered;
        f.Fail(name + ": a get answered " + hostkit::StatusText(status) + ", not a framework status");
      } else if (status == 0) {
        ++f.answered;
        if (used != row.size)
          f.Fail(name + ": a get with a " + std::to_string(row.size + 8) + "-byte buffer gave size-used " +
                 std::to_string(used) + ", expected " + std::to_string(row.size));
        if (!buffer.Untouched(row.size)) f.Fail(name + ": a get wrote beyond the row's " + std::to_string(row.size) + " bytes");
        env.CheckValue(row, buffer.bytes, pictures, name, f, false);
      } else {
        ++f.answered;
        // A framework status other than 0 is acceptable here, as the target may not suit the row,
        // but size-used must then stay unwritten.
        if (used != kPoisonWord) f.Fail(name + ": a get that answered " + hostkit::StatusText(status) + " wrote size-used");
      }
    }
  }
  return Conclude(env.check.name, panel.subtype, f,
                  "every row refuses null values, short sizes and the wrong access in the protocol's order, writing nothing");
}

// ---- read-all -----------------------------------------------------------------------------------

// Reads every gettable row into a buffer of the row's size, with poisoned bytes behind it to see
// that nothing is written beyond.
void ReadRows(Env& env, ComponentInstance i, const std::vector<RowInfo>& rows, const std::string& on,
              Findings& f) {
  // Shared by several checks: the caller supplies the findings, so it can keep or drop them, and
  // the text in `on` says under which circumstances the row was read.
  for (const RowInfo& row : rows) {
    if (!row.Gettable()) continue;
    std::string where = RowName(row) + on;
    Poisoned buffer;
    uint32_t used = kPoisonWord;
    // Taken before the get, so that CheckValue can compare the number of live pictures with the
    // one before this call.
    int32_t pictures = env.kt.LiveCount(kLivePicture);
    Status status = env.Get(i, row.propertyClass, row.id, row.size, buffer.bytes, &used);
    // A pending value is noted and not counted as answered; there is nothing in the buffer to
    // judge yet.
    if (IsPending(status)) {
      f.Pending(RowName(row));
      continue;
    }
    ++f.answered;
    if (!IsFrameworkStatus(status)) {
      f.Fail(where + ": answered " + hostkit::StatusText(status) + ", not a framework status");
      continue;
    }
    // Comes before the test for a refusal, so that a get that fails is held to the buffer's limit
    // as well.
    if (!buffer.Untouched(row.size)) f.Fail(where + ": wrote beyond the caller's " + std::to_string(row.size) + "-byte buffer");
    if (status != 0) continue;  // a refusal the component may have reasons for (a target of another kind)
    if (used != row.size) f.Fail(where + ": size-used " + std::to_string(used) + ", expected " + std::to_string(row.size));
    env.CheckValue(row, buffer.bytes, pictures, where, f);
  }
}

Result CheckReadAll(Env& env, const PanelLayout& panel) {
  Findings f;
  std::vector<Token> targets = env.AllTargets();
  size_t gettable = 0;
  for (Token target : targets) {
    std::string on = " on " + env.Describe(target);
    // The baseline is taken anew for each target, so that something left alive is reported with
    // the target that caused it and does not spoil the next one.
    int threads = ThreadCount();
    Live before = env.TakeLive();
    {
      Instance instance(env);
      if (OpenOn(env, instance, panel, target, f)) {
        std::vector<RowInfo> rows = env.Rows(instance.get(), panel);
        gettable = CountGettable(rows);
        ReadRows(env, instance.get(), rows, on, f);
        instance.Close();
      }
    }
    // Runs after the block has ended, when the instance object no longer exists, and also when
    // opening on the target did not succeed.
    std::string left = LiveDifference(before, env.SettledLive(before, threads));
    if (!left.empty()) f.Fail("after Close" + on + ": " + left + " than before Open");
  }
  return Conclude(env.check.name, panel.subtype, f,
                  GettableRowsText(gettable) + " read on " + std::to_string(targets.size()) +
                      " targets: valid values, nothing left alive");
}

// ---- random-sets --------------------------------------------------------------------------------

Result CheckRandomSets(Env& env, const PanelLayout& panel) {
  Findings f;
  uint32_t seed = env.run.seed;
  std::string reproduce = " (seed " + std::to_string(seed) + ": reproduce with --include '^random-sets$' --seed " +
                          std::to_string(seed) + ")";
  // All choices below come from this one generator, so the seed and subtype fix the whole run as
  // long as the rows stay the same. Adding, removing or reordering a draw changes every later step
  // for a given seed.
  Random random(SeedFor(seed, panel.subtype));
  int threads = ThreadCount();
  Live before = env.TakeLive();
  {
    Instance instance(env);
    if (OpenOn(env, instance, panel, env.NaturalTarget(panel), f)) {
      ComponentInstance i = instance.get();
      const std::vector<RowInfo> rows = env.Rows(i, panel);
      auto made_up = [](FourCC c, FourCC id, FourCC type, uint32_t size, uint32_t flags) {
        RowInfo row;
        row.propertyClass = c;
        row.id = id;
        row.type = row.expectedType = type;
        row.size = size;
        row.flags = flags;
        return row;
      };
      auto randomCode = [&] {
        uint32_t c = 0;
        // Puts the first letter drawn in the highest byte. The result is four lower-case letters,
        // which can happen to match a real code.
        for (int k = 0; k < 4; ++k) c = (c << 8) | uint32_t('a' + random.Below(26));
        return c;
      };
      // Ten failures are enough to show a broken component, so the run stops there instead of
      // filling the report.
      for (int step = 1; step <= kRandomSteps && f.failures.size() < 10; ++step) {
        RowInfo row;
        // Of 100 draws, 70 take a real row, 8 the target token, 6 the pcmd/cler row, 8 a real id
        // under a random class and 8 a wholly random row. Without rows, 0 to 69 fall through to
        // the target token and 84 to 91 to the random row.
        uint32_t pick = random.Below(100);
        if (pick < 70 && !rows.empty()) row = rows[random.Below(rows.size())];
        else if (pick < 78) row = made_up(plugin_abi::kTargetTokenClass, plugin_abi::kTargetTokenId, FourCC4("ui32"), 4, 0x0A);
        else if (pick < 84) row = made_up(FourCC4("pcmd"), FourCC4("cler"), FourCC4("bool"), 1, 0x02);
        else if (pick < 92 && !rows.empty()) {
          row = rows[random.Below(rows.size())];
          row.propertyClass = randomCode();  // one of its ids under another class
        } else {
          // Two draws written as arguments of one call could be evaluated in either order,
          // depending on the compiler; separate declarators are evaluated left to right.
          FourCC c = randomCode(), id = randomCode();  // in this order, for the seed's sake
          row = made_up(c, id, 0, random.Below(9), 0);
        }
        uint32_t size;
        // One byte short, exact, 1 to 8 bytes too long, or anything from 0 to 32. For a 4-byte row
        // these are 3, 4, 5 to 12, and 0 to 32.
        switch (random.Below(4)) {
          case 0: size = row.size > 0 ? row.size - 1 : 0; break;
          case 1: size = row.size; break;
          case 2: size = row.size + 1 + random.Below(8); break;
          default: size = random.Below(33); break;
        }
        // Aligned to 8 so that the start can be read as a word or a pointer. The array is filled
        // whole in every step, and the cases below overwrite part or all of it.
        alignas(8) uint8_t value[64];
        for (auto& b : value) b = uint8_t(random.Next());
        std::string valueText = "random bytes";
        ObjectRef made = nullptr;
        // An object, zeros and a small word each come up once in six; the other three cases keep
        // the random bytes.
        switch (random.Below(6)) {
          case 0: {  // an object, most often of the wrong kind for the row
            int32_t number = int32_t(random.Next());
            switch (random.Below(4)) {
              case 0:
                made = env.s.Op<plugin_abi::sig::ObStringCreateWithBytes>(plugin_abi::sel::ObStringCreateWithBytes)(
                    nullptr, reinterpret_cast<const uint8_t*>("abc"), 3, plugin_abi::kEncodingUTF8, 0);
                valueText = "a string";
                break;
              case 1:
                made = env.s.Op<plugin_abi::sig::ObNumberCreate>(plugin_abi::sel::ObNumberCreate)(nullptr, plugin_abi::kNumberLong, &number);
                valueText = "a number";
                break;
              case 2:
                made = env.s.Op<plugin_abi::sig::ObArrayCreateMutable>(plugin_abi::sel::ObArrayCreateMutable)(nullptr, 0, nullptr);
                valueText = "an array";
                break;
              default:
                made = env.s.Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(nullptr, 0, nullptr, nullptr);
                valueText = "a dictionary";
                break;
            }
            // Only the reference is written, at the start of the value; the bytes behind it stay
            // random, which matters when the size drawn is larger than a pointer.
            std::memcpy(value, &made, sizeof made);
            break;
          }
          case 1:
            std::memset(value, 0, sizeof value);
            valueText = "zeros";
            break;
          case 2: {
            uint32_t small = random.Below(4);
            std::memcpy(value, &small, sizeof small);
            valueText = "the word " + std::to_string(small);
            break;
          }
          default:
            break;
        }
        Status status = env.Set(i, row.propertyClass, row.id, size, value);
        if (!IsFrameworkStatus(status))
          f.Fail("step " + std::to_string(step) + ": a set of " + RowName(row) + " with " + std::to_string(size) +
                 " bytes (" + valueText + ") answered " + hostkit::StatusText(status) + ", not a framework status");
        // Gives up the check's own reference once the set has returned. A component that wants to
        // keep the object has to hold a reference of its own, and must drop it by Close.
        if (made) env.s.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(made);
        if (random.Chance(15)) {  // and now and then a read: the component still answers soundly
          Findings reads;
          ReadRows(env, i, rows, " after step " + std::to_string(step), reads);
          // Only failures are carried over to the result. They count towards the limit of ten, so
          // a bad read can end the run as well.
          for (auto& text : reads.failures) f.Fail(text);
        }
        // The calls logged in this step are not examined here, so the log is emptied instead of
        // growing over all steps.
        env.kt.ClearLog();
      }
      instance.Close();
    }
  }
  // Covers all steps at once: an object kept from any of the sets and not released by Close shows
  // up here.
  std::string left = LiveDifference(before, env.SettledLive(before, threads));
  if (!left.empty()) f.Fail("after Close: " + left + " than before Open");
  Result r = Conclude(env.check.name, panel.subtype, f,
                      std::to_string(kRandomSteps) + " random sets (seed " + std::to_string(seed) +
                          "): framework statuses only, nothing left alive");
  // The command to repeat the run is added only to a failed result; a passing one already names
  // its seed.
  if (r.verdict == Verdict::kFailed) r.detail += reproduce;
  return r;
}

}  // namespace propwin::validate
