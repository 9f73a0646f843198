// The movie file's reader. It is strict: every key is known, every value of the kind and range its
// key takes (kinetrope/files/movie_fields.cpp), so that a mistyped fixture fails loudly with the
// place of the mistake instead of loading as something else.
#include "kinetrope/files/movie_file.h"

#include <atomic>
#include <new>
#include <set>
#include <type_traits>
#include <vector>

#include "kinetrope/core/statuses.h"
#include "kinetrope/core/file_read.h"
#include "kinetrope/files/json_values.h"
#include "kinetrope/files/movie_fields.h"

namespace kt {

using movie_file::Index;
using movie_file::Json;
using movie_file::kMaxDepth;
using movie_file::Member;
using movie_file::ValueReader;

namespace {

// Checks a document, in a first pass over its text, for what the JSON library accepts but a
// movie file must not have: a key given twice in one object (the library would keep one silently)
// and nesting beyond kMaxDepth. The library's own syntax errors are thrown as its parse would
// throw them, so that the first fault in the text is the one reported, whichever kind it is. (A
// parse that builds the document with a callback would do the same in one pass, but it looks
// through a container's elements again at the end of each object in it: a movie with many tracks
// would take a time that grows with the square of their number.)
class ParseCheck {
 public:
  explicit ParseCheck(const ValueReader& reader) : reader_(reader) {}

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(Json::number_integer_t) { return Value(); }
  bool number_unsigned(Json::number_unsigned_t) { return Value(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Value(); }
  bool string(Json::string_t&) { return Value(); }
  bool binary(Json::binary_t&) { return Value(); }
  bool start_object(std::size_t) { return Start(false); }
  bool start_array(std::size_t) { return Start(true); }
  bool end_object() { return End(); }
  bool end_array() { return End(); }
  bool key(Json::string_t& key) {
    Frame& f = frames_.back();
    f.key = key;
    if (!f.keys.insert(f.key).second) reader_.Fail(Path(), "key given twice");
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string& token, const Exception& error) {
    // A number beyond the range of a double ("1e999") is named by its place, as any other value
    // out of range; the library's own text has none.
    if constexpr (std::is_same_v<Exception, Json::out_of_range>) {
      Advance();
      reader_.Fail(Path(), "expected a number from -1.7976931348623157e308 to 1.7976931348623157e308; got " + token);
    }
    throw error;
  }

 private:
  struct Frame {
    bool array;
    size_t next;  // arrays: index of the next element
    std::string key;  // objects: the key being read
    std::set<std::string> keys;
  };
  bool Value() {
    Advance();
    return true;
  }
  bool Start(bool array) {
    Advance();
    if (frames_.size() >= size_t(kMaxDepth))
      reader_.Fail(Path(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    frames_.push_back({array, 0, {}, {}});
    return true;
  }
  bool End() {
    frames_.pop_back();
    return true;
  }
  void Advance() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().next;
  }
  std::string Path() const {
    std::string p;
    for (const Frame& f : frames_) {
      if (f.array) p = Index(p, f.next ? f.next - 1 : 0);
      else p = Member(p, f.key.c_str());
    }
    return p;
  }

  const ValueReader& reader_;
  std::vector<Frame> frames_;
};

// "not valid JSON: a zero byte at line 2, column 7", lines and columns counted from 1 as the
// library counts them.
plugin_abi::Status ZeroByte(std::string_view text, size_t at, const std::string& source, std::string* message) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  if (message)
    *message = source + ": not valid JSON: a zero byte at line " + std::to_string(line) + ", column " +
               std::to_string(at - lineStart + 1);
  return kMovieFormatErr;
}

}  // namespace

plugin_abi::Status ParseMovieDocument(std::string_view text, const std::string& source,
                               MovieDocument* out, std::string* message) {
  try {
    ValueReader reader(source);
    if (int64_t(text.size()) > MovieSizeLimit()) {
      if (message)
        *message = source + ": too large: " + std::to_string(text.size()) + " bytes, more than the limit of " +
                   std::to_string(MovieSizeLimit()) + " bytes for a movie";
      return kMovieFormatErr;
    }
    Json json;
    // The library takes a zero byte for the end of its input: what follows it would not be read
    // at all. JSON text never holds one, so the document is read up to it and the zero byte is the
    // fault, unless the text before it has one of its own.
    const size_t zero = text.find('\0');
    const std::string_view body = text.substr(0, zero);
    try {
      ParseCheck check(reader);
      Json::sax_parse(body.begin(), body.end(), &check);
      if (zero != std::string_view::npos) return ZeroByte(text, zero, source, message);
      json = Json::parse(body.begin(), body.end());
    } catch (const Json::parse_error& e) {
      // An end of input where the zero byte is: the zero byte's fault.
      if (zero != std::string_view::npos && e.byte > zero) return ZeroByte(text, zero, source, message);
      // The library's text is "[json.exception.parse_error.101] parse error at line 1, ...".
      std::string what = e.what();
      size_t cut = what.find("] ");
      if (message) *message = source + ": not valid JSON: " + (cut == std::string::npos ? what : what.substr(cut + 2));
      return kMovieFormatErr;
    }
    MovieDocument document = ReadMovie(reader, json);
    if (out) *out = std::move(document);
    return 0;
  } catch (const movie_file::FormatError& e) {
    if (message) *message = e.message;
    return kMovieFormatErr;
  } catch (const std::bad_alloc&) {
    if (message) *message = source + ": out of memory";
    return plugin_abi::kMemFullErr;
  } catch (const std::exception& e) {
    if (message) *message = source + ": " + e.what();
    return kMovieFormatErr;
  }
}

plugin_abi::Status ReadMovieFile(const std::string& path, MovieDocument* out, std::string* message) {
  try {
    std::string text, detail;
    int64_t size = 0, limit = MovieSizeLimit();
    FileRead read = ReadRegularFile(path, limit, &text, &detail, &size);
    if (read == FileRead::kNoMemory) {
      if (message) *message = path + ": out of memory";
      return plugin_abi::kMemFullErr;
    }
    if (read != FileRead::kRead) {
      if (message) *message = FileReadMessage(read, path, detail, size, limit, "a movie file");
      return kMovieFileErr;
    }
    return ParseMovieDocument(text, path, out, message);
  } catch (const std::bad_alloc&) {
    if (message) *message = path + ": out of memory";
    return plugin_abi::kMemFullErr;
  }
}

namespace {
std::atomic<int64_t> movieSizeLimit{kDefaultMovieSizeLimit};
}  // namespace

int64_t MovieSizeLimit() { return movieSizeLimit.load(); }
int64_t SetMovieSizeLimit(int64_t bytes) { return movieSizeLimit.exchange(bytes > 0 ? bytes : kDefaultMovieSizeLimit); }

}  // namespace kt
