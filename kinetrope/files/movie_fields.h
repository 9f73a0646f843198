// The fields of the movie file's objects, each written once: for every kind of object (the movie,
// a track, an area, ...) one table of its keys in the file's order, each with whether it must be
// there, how its value is read and how it is written. The reader, the writer and the message for
// an unknown key all go through these tables (kinetrope/files/movie_fields.cpp); the format is
// described in docs/movie-format.md.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kinetrope/files/json_values.h"
#include "kinetrope/movie/movie.h"

namespace kt::movie_file {

enum class Presence {
  kOptional,
  kRequired,
  kFirst,  // required, and read before anything else of its object is looked at (format, version)
  kLast,   // optional, and read after every other field: its default comes from them
};

// One key of an object of kind T.
template <class T>
struct Field {
  const char* key;
  Presence presence;
  // Reads the key's value (at `path`) into `into`; throws FormatError.
  void (*read)(const ValueReader& reader, const Json& value, const std::string& path, T& into);
  // The key's value as saved, or nothing to leave the key out (a default, or a form that is read
  // but never written).
  std::optional<Json> (*write)(const T& from);
};

// The fields of one kind of object, in the order a saved file has them, and what is checked once
// they have been read.
template <class T>
struct ObjectKind {
  std::span<const Field<T>> fields;
  // After the unknown keys and before any field: what the object as a whole must be. May be null.
  void (*start)(const ValueReader& reader, const Json& object, const std::string& path) = nullptr;
  // After every field that is there has been read: what ties fields together. May be null.
  void (*finish)(const ValueReader& reader, const Json& object, const std::string& path, T& into) = nullptr;
};

// "id, name, type, ...": the keys an object of this kind may have, as the unknown-key message
// lists them.
template <class T>
std::string KeyList(const ObjectKind<T>& kind) {
  std::string list;
  for (const Field<T>& f : kind.fields) list += (list.empty() ? "" : ", ") + std::string(f.key);
  return list;
}

// Reads an object of this kind: the first fields, then the check for unknown keys and the kind's
// start, then the required and optional fields in the table's order (a required one that is
// missing is an error there), then the last ones, then the kind's finish. A field may rely on
// what the fields read before it have set.
template <class T>
void ReadObject(const ValueReader& reader, const ObjectKind<T>& kind, const Json& v, const std::string& path,
                T& into) {
  reader.Object(v, path);
  for (const Field<T>& f : kind.fields)
    if (f.presence == Presence::kFirst) f.read(reader, reader.Required(v, path, f.key), Member(path, f.key), into);
  for (auto it = v.begin(); it != v.end(); ++it) {
    bool known = false;
    for (const Field<T>& f : kind.fields) known = known || it.key() == f.key;
    if (!known) reader.Fail(Member(path, it.key().c_str()), "unknown key; expected one of: " + KeyList(kind));
  }
  if (kind.start) kind.start(reader, v, path);
  for (const Field<T>& f : kind.fields) {
    if (f.presence == Presence::kRequired)
      f.read(reader, reader.Required(v, path, f.key), Member(path, f.key), into);
    else if (f.presence == Presence::kOptional)
      if (const Json* x = reader.Optional(v, f.key)) f.read(reader, *x, Member(path, f.key), into);
  }
  for (const Field<T>& f : kind.fields)
    if (f.presence == Presence::kLast)
      if (const Json* x = reader.Optional(v, f.key)) f.read(reader, *x, Member(path, f.key), into);
  if (kind.finish) kind.finish(reader, v, path, into);
}

// The object as saved: every field that writes a value, in the table's order.
template <class T>
Json WriteObject(const ObjectKind<T>& kind, const T& from) {
  Json j = Json::object();
  for (const Field<T>& f : kind.fields)
    if (std::optional<Json> value = f.write(from)) j[f.key] = std::move(*value);
  return j;
}

// The whole document. ReadMovie throws FormatError (and std::bad_alloc).
MovieDocument ReadMovie(const ValueReader& reader, const Json& document);
Json MovieJson(const MovieDocument& document);

}  // namespace kt::movie_file
