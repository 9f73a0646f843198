/*
 * Gives the words for what a row accepts, from general to particular. TypeTakes describes the type
 * alone, RowTakes looks up the rows of kTakes that are stricter than their type, and RowIsFilePath
 * picks out the one whose text is a path. The functions keep no state and only look things up.
 */
#include "tools/propwin/format/takes.h"

#include <cstring>

namespace propwin {
namespace {

using plugin_abi::FourCC4;

// One row's key, which is the panel's subtype with the property's class and id, and its
// description. The pointers are to string literals, so nothing is owned.
struct Takes {
  const char* subtype;
  plugin_abi::FourCC propertyClass, id;
  const char* text;
};

// Found by trying each settable row: a size outside what the stand-in's display geometry holds is
// refused with -50, so is a visual mode the panel does not offer, and a track's row set on the movie.
constexpr Takes kTakes[] = {
    {"visl", FourCC4("cust"), FourCC4("widt"),
     "a width of 1 to 32767 whole pixels (rounded to the nearest), or with unit pcnt a percentage of the "
     "default width that comes to that; under the aspect lock (paro) the height follows and must fit too"},
    {"visl", FourCC4("cust"), FourCC4("hght"),
     "a height of 1 to 32767 whole pixels (rounded to the nearest), or with unit pcnt a percentage of the "
     "default height that comes to that; under the aspect lock (paro) the width follows and must fit too"},
    {"visl", FourCC4("cust"), FourCC4("unit"), "pcnt for sizes in percent of the default size; any other value means pixels"},
    {"visl", FourCC4("cust"), FourCC4("trnl"), "a level from 0 to 65535, used in transfer mode 32"},
    {"visl", FourCC4("cust"), FourCC4("mskf"), "the path of an image file (PNG, BMP, GIF) on a video track"},
    {"misc", FourCC4("cust"), FourCC4("apmd"),
     "one of the visual modes: clas (Classic), clea (Clean aperture), prod (Production aperture), enco (Encoded "
     "pixels), on the movie"},
    {"misc", FourCC4("cust"), FourCC4("altt"),
     "the token of a track of the movie, set on a track (--track N); by number or name: propwin set FILE misc "
     "alternate TRACK --track N"},
    {"misc", FourCC4("cust"), FourCC4("chpt"),
     "the token of a track of the movie, set on a track (--track N); by number or name: propwin set FILE misc "
     "chapter TRACK --track N"},
};

}  // namespace

// These texts describe what ParseValue in values.cpp reads, so a change to the forms or limits
// there needs one here. The number forms follow its base detection, where 0x2A is 42. The top of
// fixd is the largest 16.16 value, 32768 - 1/65536. The last text answers the types that
// ParseValue has no branch for, such as pict, obma and obmd.
std::string TypeTakes(plugin_abi::FourCC type) {
  if (type == FourCC4("ui32")) return "a whole number from 0 to 4294967295 (42, 0x2A) or four characters";
  if (type == FourCC4("ui16")) return "a whole number from 0 to 65535";
  if (type == FourCC4("fixd")) return "a number from -32768 to 32767.99998 (160, 12.5)";
  if (type == FourCC4("sing")) return "a number (0.5, 1e3)";
  if (type == FourCC4("bool")) return "true or false (also 1, 0, on, off)";
  if (type == FourCC4("code")) return "four characters (clea, play)";
  if (type == FourCC4("obst")) return "text";
  return "a value the command line cannot type";
}

// All three parts must match, since the same class and id may mean something else on another
// panel. The subtype is compared by its characters, not by pointer.
std::optional<std::string> RowTakes(const std::string& subtype, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id) {
  for (const auto& t : kTakes)
    if (subtype == t.subtype && propertyClass == t.propertyClass && id == t.id)
      return std::string(t.text);
  return std::nullopt;
}

// Names the same row as the mskf entry of kTakes; the two must change together.
bool RowIsFilePath(const std::string& subtype, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id) {
  return subtype == "visl" && propertyClass == FourCC4("cust") && id == FourCC4("mskf");
}

}  // namespace propwin
