// The arguments that the panels pass as 0 to the framework's typed-property services: the
// reserved word and the trailing words of every get and set, checked in the call log over the
// panels' reads and edits. Only an annotation store carries flags and attributes.
#include <string>

#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

class ReservedArgumentsTest : public PanelTest {};

TEST_F(ReservedArgumentsTest, TypedPropertyCallsPassTheirReservedAndTrailingArgumentsAsZero) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "name": "zeros",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": 320, "naturalHeight": 240},
                "annotations": [{"form": "metadata", "key": "albm", "text": "album"}],
                "dataReferences": [{"name": "a.mov", "path": "/m/a.mov"}]}]})");
  plugin_abi::Token track = Track(movie, 1);
  auto openOn = [&](const char* subtype) {
    plugin_abi::ComponentInstance instance = Open(subtype);
    EXPECT_EQ(SetTarget(instance, track), 0);
    return instance;
  };
  plugin_abi::ComponentInstance visual = openOn("visl");
  plugin_abi::ComponentInstance transform = openOn("xfrm");
  plugin_abi::ComponentInstance notes = openOn("anno");
  plugin_abi::ComponentInstance resources = openOn("rsrc");
  kt->ClearLog();

  // Reads and edits of every panel that reaches its target.
  uint32_t word = 0;
  plugin_abi::Fixed size = 160 << 16;
  EXPECT_EQ(Get(visual, Code("cust"), Code("aszw"), 4, &word), 0);
  EXPECT_EQ(Get(visual, Code("cust"), Code("widt"), 4, &word), 0);
  EXPECT_EQ(Set(visual, Code("cust"), Code("widt"), 4, &size), 0);
  for (const char* command : {"roCW", "flpH", "flpV", "rset"})
    EXPECT_EQ(Set(visual, Code("cust"), Code(command), 4, &word), 0) << command;
  uint32_t percent = Code("pcnt");
  EXPECT_EQ(Set(visual, Code("cust"), Code("unit"), 4, &percent), 0);
  EXPECT_EQ(Get(visual, Code("cust"), Code("hght"), 4, &word), 0);
  EXPECT_EQ(Set(transform, Code("cust"), Code("rocw"), 4, &word), 0);
  plugin_abi::ObjectRef dict = nullptr;
  EXPECT_EQ(Get(notes, Code("cust"), Code("anno"), sizeof dict, &dict), 0);
  plugin_abi::ObjectRef request = Keep(host->Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(
      nullptr, 0,
      host->Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant)("kOBTypeDictionaryKeyCallBacks"),
      host->Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant)("kOBTypeDictionaryValueCallBacks")));
  auto dictSet = host->Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet);
  dictSet(request, Str("anno"), Array({Num(Code("name"))}));
  dictSet(request, Str("valu"), Array({Str("title")}));
  EXPECT_EQ(Set(notes, Code("cust"), Code("anno"), sizeof request, &request), 0);
  EXPECT_EQ(Get(resources, Code("cust"), Code("rsrc"), sizeof dict, &dict), 0);

  int seen[4] = {};  // typed get, typed set, object get, object set
  for (const LogRecord& r : LogOf(kLogHostCall)) {
    SCOPED_TRACE(CodeText(r.a) + "/" + CodeText(r.b));
    if (r.selector == plugin_abi::sel::HostGetTypedProperty) {
      ++seen[0];
      EXPECT_EQ(r.args[0], 0);
      EXPECT_EQ(r.args[1], 0);
      EXPECT_EQ(r.args[2], 0);
    } else if (r.selector == plugin_abi::sel::HostSetTypedProperty) {
      ++seen[1];
      const bool store = r.a == Code("meta");  // flags 0x60 and three attributes
      EXPECT_EQ(r.args[0], store ? 0x60 : 0);
      EXPECT_EQ(r.args[1], store ? 1 : 0);
      EXPECT_EQ(r.args[2], store ? 3 : 0);
    } else if (r.selector == plugin_abi::sel::HostGetObjectProperty) {
      ++seen[2];
      for (int i = 0; i < 4; ++i) EXPECT_EQ(r.args[i], 0) << "argument " << i;
    } else if (r.selector == plugin_abi::sel::HostSetObjectProperty) {
      ++seen[3];
      EXPECT_EQ(r.args[0], 0);
      EXPECT_EQ(r.args[1], 0);
    }
  }
  // Every kind of call was made, the annotation stores among the sets.
  for (int n : seen) EXPECT_GT(n, 0);
  int stores = 0;
  for (const LogRecord& r : LogOf(kLogHostCall))
    stores += r.selector == plugin_abi::sel::HostSetTypedProperty && r.a == Code("meta");
  EXPECT_EQ(stores, 2);
}

}  // namespace
}  // namespace testhost
