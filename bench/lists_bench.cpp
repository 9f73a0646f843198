// The panels whose work grows with a list, through their entry points, at several lengths n of
// the list (`items` of the case). What n is for each:
//
//   anno/get    the metadata items of the target track (the ten kinds and n - 10 other keys)
//   anno/set    the entries of the anno and valu arrays that the set passes (the ten kinds in
//               turn, so that every entry is written in both forms)
//   misc/alts   the tracks of the movie listed in the alternate menu of its first track
//   misc/chps   the same for the chapter menu (every other track is a text track)
//   hint/build  the records of the hint track's hinf item, built on a set of the target token
//   rsrc/get    the distinct data references of the movie's one track: each path is compared
//               with every path listed before it
//   taud/chas   the channels of a sound track, each assigned its own discrete role: each
//               assigned role is compared with the roles offered before it
//
// The movies are made once per process and stay loaded; each case opens its own instance.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "abi/host_operations.h"
#include "bench/harness.h"
#include "bench/host.h"

namespace bench {
namespace {

using plugin_abi::ObjectRef;
using plugin_abi::Token;

const char* const kKinds[] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) key,
#include "abi/annotation_kinds.def"
};

std::string MovieText(const std::string& tracks) {
  return R"({"format": "kinetrope-movie", "version": 1, "tracks": [)" + tracks + "]}";
}

// A key of four characters that is none of the ten kinds' keys: 'x' and three of 62 characters.
std::string OtherKey(int64_t i) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string key = "x";
  for (int d = 0; d < 3; ++d, i /= 62) key += kAlphabet[i % 62];
  return key;
}

// A track carrying the ten kinds and n - 10 items under other keys, all in the metadata form.
Token AnnotatedMovie(int64_t items) {
  std::string list;
  list.reserve(size_t(items) * 64);
  for (int64_t i = 0; i < items; ++i) {
    std::string key = i < 10 ? kKinds[i] : OtherKey(i - 10);
    list += i ? ", " : "";
    list += R"({"form": "metadata", "key": ")" + key + R"(", "text": "value )" + std::to_string(i) + R"("})";
  }
  return TheHost().Load(MovieText(R"({"id": 1, "type": "vide", "annotations": [)" + list + "]}"));
}

// A request of n entries, the ten kinds' common keys in turn, each with its own value. Lives as
// long as the process.
ObjectRef AnnotationRequest(int64_t entries) {
  auto lookup = Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant);
  auto createArray = Op<plugin_abi::sig::ObArrayCreateMutable>(plugin_abi::sel::ObArrayCreateMutable);
  auto append = Op<plugin_abi::sig::ObArrayAppend>(plugin_abi::sel::ObArrayAppend);
  auto number = Op<plugin_abi::sig::ObNumberCreate>(plugin_abi::sel::ObNumberCreate);
  auto string = Op<plugin_abi::sig::ObStringCreateWithBytes>(plugin_abi::sel::ObStringCreateWithBytes);
  auto release = Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
  auto createDict = Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable);
  auto set = Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet);
  auto constant = Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant);
  const void* arrayCallbacks = lookup("kOBTypeArrayCallBacks");
  ObjectRef keys = createArray(nullptr, 0, arrayCallbacks);
  ObjectRef values = createArray(nullptr, 0, arrayCallbacks);
  for (int64_t i = 0; i < entries; ++i) {
    int32_t key = int32_t(Code(kKinds[i % 10]));
    ObjectRef k = number(nullptr, plugin_abi::kNumberLong, &key);
    std::string text = "value " + std::to_string(i);
    ObjectRef v = string(nullptr, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                         plugin_abi::kEncodingUTF8, 0);
    append(keys, k);
    append(values, v);
    release(k);
    release(v);
  }
  ObjectRef dict = createDict(nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"),
                              lookup("kOBTypeDictionaryValueCallBacks"));
  set(dict, constant("anno"), keys);
  set(dict, constant("valu"), values);
  release(keys);
  release(values);
  return dict;
}

// n tracks; every other one (from the second) a text track. Shared by the two menus of one n.
Token ManyTracksMovie(int64_t tracks) {
  static std::map<int64_t, Token> movies;
  auto found = movies.find(tracks);
  if (found != movies.end()) return found->second;
  std::string list;
  list.reserve(size_t(tracks) * 56);
  for (int64_t i = 1; i <= tracks; ++i) {
    list += i > 1 ? ", " : "";
    list += R"({"id": )" + std::to_string(i) + R"(, "name": "Track )" + std::to_string(i) +
            R"(", "type": ")" + (i % 2 ? "vide" : "text") + R"("})";
  }
  return movies[tracks] = TheHost().Load(MovieText(list));
}

void PutBigEndian(std::vector<uint8_t>* bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(uint8_t(value >> shift));
}

// A hint track whose hinf item holds n records, of the six types the panel reads, in turn.
Token HintMovie(int64_t records) {
  std::vector<uint8_t> item;
  item.reserve(size_t(records) * 16);
  for (int64_t i = 0; i < records; ++i) {
    uint32_t value = uint32_t(i * 7 + 1);
    switch (i % 6) {
      case 0: PutBigEndian(&item, 12), PutBigEndian(&item, Code("totl")), PutBigEndian(&item, value); break;
      case 1:
        PutBigEndian(&item, 16), PutBigEndian(&item, Code("maxr")), PutBigEndian(&item, 1000);
        PutBigEndian(&item, value);
        break;
      case 2: PutBigEndian(&item, 12), PutBigEndian(&item, Code("npck")), PutBigEndian(&item, value); break;
      case 3: {
        const char text[] = "RTP";
        PutBigEndian(&item, 16), PutBigEndian(&item, Code("payt")), PutBigEndian(&item, 96);
        item.push_back(3);
        item.insert(item.end(), text, text + 3);
        break;
      }
      case 4: PutBigEndian(&item, 12), PutBigEndian(&item, Code("pmax")), PutBigEndian(&item, value); break;
      default: PutBigEndian(&item, 12), PutBigEndian(&item, Code("dmax")), PutBigEndian(&item, value); break;
    }
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(item.size() * 2);
  for (uint8_t b : item) hex += kDigits[b >> 4], hex += kDigits[b & 15];
  return TheHost().Load(MovieText(R"({"id": 1, "type": "hint", "duration": 6000, "userData": [{"type": "hinf", "hex": ")" +
                                  hex + R"("}]})"));
}

// One track with n data references to n different files.
Token SourcesMovie(int64_t references) {
  std::string list;
  for (int64_t i = 0; i < references; ++i) {
    list += i ? ", " : "";
    list += R"({"name": "clip )" + std::to_string(i) + R"(.mov", "path": "/media/project/clips/clip )" +
            std::to_string(i) + R"(.mov"})";
  }
  return TheHost().Load(MovieText(R"({"id": 1, "type": "vide", "dataReferences": [)" + list + "]}"));
}

// A sound track of n channels, channel k assigned the discrete role k: every role it lists is on
// offer, found after the named ones and the discrete ones before it.
Token ChannelsMovie(int64_t channels) {
  std::string labels;
  for (int64_t k = 0; k < channels; ++k) labels += (k ? ", " : "") + std::to_string(0x00010000 + k);
  return TheHost().Load(MovieText(R"({"id": 1, "type": "soun", "sound": {"channels": )" +
                                  std::to_string(channels) + R"(, "channelLayout": {"tag": 0, "labels": [)" +
                                  labels + "]}}}"));
}

// The body of a case: `block` through the entry point of `instance`, n times.
struct ListCall {
  Host::Instance instance;
  plugin_abi::ParameterBlock block{};
  ObjectRef object = nullptr;  // the value slot of a get, or the dictionary a set passes
  Token token = -1;            // the value of a ttkn set
  uint32_t used = 0;
};

// The stand-in logs every call it serves; a list's call logs thousands, so that the log is
// emptied after each call, or it would grow by megabytes per call for the whole run.
Body Repeat(ListCall* c) {
  return [c, clearLog = TheHost().kt.ClearLog](int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      plugin_abi::Status status = c->instance(&c->block);
      benchmark::DoNotOptimize(status);
      clearLog();
    }
  };
}

// A get of cust/<id> on an instance of `subtype` with the target `target(n)`.
template <Token (*Target)(int64_t)>
Body GetCase(const char* subtype, const char* id, int64_t items) {
  auto* c = new ListCall;  // lives as long as the process: the body refers to it
  c->instance = TheHost().Open(subtype, Target(items));
  c->block = GetBlock(Code("cust"), Code(id), sizeof c->object, &c->object, &c->used);
  return Repeat(c);
}

Token FirstTrackOf(Token movie) { return TheHost().kt.MovieTrackToken(movie, 1); }
Token AnnotatedTrack(int64_t n) { return FirstTrackOf(AnnotatedMovie(n)); }
Token ManyTracksFirst(int64_t n) { return FirstTrackOf(ManyTracksMovie(n)); }
Token ChannelsTrack(int64_t n) { return FirstTrackOf(ChannelsMovie(n)); }

void Add(const char* component, const char* what, int64_t items, int64_t calls,
         std::function<Body(int64_t)> make) {
  std::string name = std::string(component) + "/" + what + "/items:" + std::to_string(items);
  AddCase({component, "list", name, items, calls}, [make, items](CaseInfo&) { return make(items); });
}

void RegisterLists() {
  // Two calls per count run, one for the longest lists: callgrind then stays within minutes.
  auto callsFor = [](int64_t n) -> int64_t { return n >= 100000 ? 1 : 2; };
  for (int64_t n : {1000, 10000, 100000}) {
    Add("anno", "get", n, callsFor(n), [](int64_t items) { return GetCase<&AnnotatedTrack>("anno", "anno", items); });
    Add("anno", "set", n, callsFor(n), [](int64_t items) {
      auto* c = new ListCall;
      c->instance = TheHost().Open("anno", AnnotatedTrack(10));
      c->object = AnnotationRequest(items);
      c->block = SetBlock(Code("cust"), Code("anno"), sizeof c->object, &c->object);
      return Repeat(c);
    });
    Add("misc", "alts", n, callsFor(n), [](int64_t items) { return GetCase<&ManyTracksFirst>("misc", "alts", items); });
    Add("misc", "chps", n, callsFor(n), [](int64_t items) { return GetCase<&ManyTracksFirst>("misc", "chps", items); });
    Add("hint", "build", n, callsFor(n), [](int64_t items) {
      auto* c = new ListCall;
      c->token = FirstTrackOf(HintMovie(items));
      c->instance = TheHost().Open("hint", c->token);
      c->block = SetBlock(Code("pprp"), Code("ttkn"), sizeof c->token, &c->token);
      return Repeat(c);
    });
  }
  for (int64_t n : {10, 100, 1000}) {
    Add("rsrc", "get", n, 2, [](int64_t items) {
      auto* c = new ListCall;
      c->instance = TheHost().Open("rsrc", SourcesMovie(items));
      c->block = GetBlock(Code("cust"), Code("rsrc"), sizeof c->object, &c->object, &c->used);
      return Repeat(c);
    });
    Add("taud", "chas", n, 2, [](int64_t items) { return GetCase<&ChannelsTrack>("taud", "chas", items); });
  }
}

const Registrar kRegistrar(&RegisterLists);

}  // namespace
}  // namespace bench
