// What the annotations and resources panels meet in stored items: bytes that the movie format
// allows but the metadata read cannot turn into a string, and data-reference names and paths with
// a zero character in them.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

class StoredItemsTest : public PanelTest {
 protected:
  // The two parallel arrays of a panel dictionary, as text; keys under `numbers` are read as
  // numbers holding four characters.
  std::vector<std::pair<std::string, std::string>> Rows(plugin_abi::ObjectRef dict, const char* first,
                                                        const char* second, bool numbers) {
    auto get = host->Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet);
    auto constant = host->Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant);
    auto count = host->Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
    auto at = host->Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    auto a = static_cast<plugin_abi::ObjectRef>(get(dict, constant(first)));
    auto b = static_cast<plugin_abi::ObjectRef>(get(dict, constant(second)));
    EXPECT_EQ(count(a), count(b)) << "the arrays are parallel";
    std::vector<std::pair<std::string, std::string>> rows;
    for (int32_t i = 0; i < count(a) && i < count(b); ++i) {
      std::string left;
      if (numbers) {
        int32_t v = 0;
        host->Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(
            static_cast<plugin_abi::ObjectRef>(at(a, i)), plugin_abi::kNumberLong, &v);
        left = CodeText(uint32_t(v));
      } else {
        left = Text(at(a, i));
      }
      rows.push_back({left, Text(at(b, i))});
    }
    return rows;
  }
};

// The movie format keeps bytes that are not text in their encoding as "hex" (docs/movie-format.md),
// so a target may carry such an item. Reading the target's annotations must still list the
// readable ones, and nothing ran out of memory: -108 would tell the window something false.

TEST_F(StoredItemsTest, AnUnreadableStoredItemDoesNotHideTheOtherAnnotationsOrReportNoMemory) {
  struct Case {
    const char* what;
    const char* item;
  };
  const Case cases[] = {
      {"a byte above 0x7F in ASCII", R"({"form": "userData", "key": "\u00a9cmt", "encoding": "ascii", "hex": "ff"})"},
      {"malformed UTF-8", R"({"form": "metadata", "key": "cmmt", "encoding": "utf8", "hex": "c3"})"},
      {"an odd UTF-16 byte count", R"({"form": "metadata", "key": "desc", "encoding": "utf16", "hex": "41"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(
        std::string(R"({"format": "kinetrope-movie", "version": 1, "tracks": [], "annotations": [)") +
        R"({"form": "metadata", "key": "name", "text": "The title"}, )" + c.item + "]}");
    plugin_abi::ComponentInstance instance = Open("anno");
    ASSERT_STATUS(SetTarget(instance, movie), 0);
    plugin_abi::ObjectRef dict = nullptr;
    plugin_abi::Status status = Get(instance, Code("cust"), Code("anno"), sizeof dict, &dict);
    EXPECT_NE(status, plugin_abi::kMemFullErr) << "no allocation failed";
    ASSERT_NE(dict, nullptr);
    auto rows = Rows(dict, "anno", "valu", true);
    EXPECT_FALSE(rows.empty()) << "the readable title is not listed";
    if (!rows.empty()) {
      EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"name", "The title"}));
    }
    Close(instance);
  }
}

// A data reference's name and path are JSON strings, which may hold U+0000. The stand-in packs
// them into the reference's bytes as zero-terminated texts, so a zero in the name moves the path
// (the resources panel then lists a path the movie does not hold) and a zero in a path cuts it.
TEST_F(StoredItemsTest, ADataReferenceListsTheNameAndPathItWasLoadedWith) {
  struct Case {
    const char* what;
    const char* name;  // JSON string bodies
    const char* path;
    std::pair<std::string, std::string> row;
  };
  const Case cases[] = {
      {"a zero in the name", R"(a\u0000b)", "/m/a.mov", {std::string("a\0b", 3), "/m/a.mov"}},
      {"a zero in the path", "a.mov", R"(/m/a\u0000.mov)", {"a.mov", std::string("/m/a\0.mov", 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string json = std::string(R"({"format": "kinetrope-movie", "version": 1, "tracks": [)") +
                       R"({"id": 1, "type": "vide", "dataReferences": [{"name": ")" + c.name +
                       R"(", "path": ")" + c.path + R"("}]}]})";
    plugin_abi::Token token = -1;
    char error[512] = "";
    if (kt->LoadMovieText(json.c_str(), "zero.json", &token, error, sizeof error) != 0) {
      // Refusing such a file with a named error is sound too.
      SUCCEED() << error;
      continue;
    }
    plugin_abi::ComponentInstance instance = Open("rsrc");
    ASSERT_STATUS(SetTarget(instance, token), 0);
    plugin_abi::ObjectRef dict = nullptr;
    ASSERT_STATUS(Get(instance, Code("cust"), Code("rsrc"), sizeof dict, &dict), 0);
    auto rows = Rows(dict, "name", "srce", false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], c.row);
    Close(instance);
    kt->DisposeMovie(token);
  }
}

}  // namespace
}  // namespace testhost
