// Media handlers: each media has one, a component instance of type 'mhlr' whose subtype is the
// media's type, which belongs to the media (HostMediaHandler hands it out without a reference;
// HostCloseComponent refuses it). It is made the first time it is asked for, as though it had
// been made with the media, and ends with the movie.
//
// Every handler keeps the track's transfer mode and its 16-bit RGB colour, as the framework's base
// media handler does for all media (only media that draw use them): what 0x511 sets (handler,
// mode, colour) and 0x512 reads (handler, mode out, colour out; either may be null). Its type
// (HostMediaHandlerType) is the media's.
#include <new>

#include "kinetrope/components.h"
#include "kinetrope/ledger.h"
#include "kinetrope/movie.h"
#include "kinetrope/registry.h"
#include "kinetrope/statuses.h"

namespace kt {
namespace {

using abi::FourCC4;
using abi::Status;

constexpr abi::FourCC kMediaHandlerType = FourCC4("mhlr");

Status Dispatch(abi::ParameterBlock* block, void* storage) {
  auto lock = LockMovies();
  Media* media = MediaFromHandle(Handle(static_cast<Media*>(storage)));
  if (!media) return kBadComponentInstance;
  const uintptr_t* p = block->params;
  if (Status failure = CheckFailure(MediaHandlerCallSelector(block->selector))) return failure;
  TransferMode& transfer = media->track->info.transfer;
  switch (block->selector) {
    case abi::kSelectorCanDo: {
      int16_t selector = int16_t(p[0]);
      bool graphics = selector == abi::kSelectorMediaSetTransferMode ||
                      selector == abi::kSelectorMediaGetTransferMode;
      return selector == abi::kSelectorCanDo || selector == abi::kSelectorVersion || graphics;
    }
    case abi::kSelectorVersion:
      return 0x00020000;
    case abi::kSelectorMediaSetTransferMode: {
      const auto* color = reinterpret_cast<const abi::RGBColor16*>(p[1]);
      if (!color) return abi::kParamErr;
      transfer.mode = uint32_t(p[0]);
      transfer.red = color->red;
      transfer.green = color->green;
      transfer.blue = color->blue;
      return 0;
    }
    case abi::kSelectorMediaGetTransferMode: {
      if (auto* mode = reinterpret_cast<int32_t*>(p[0])) *mode = int32_t(transfer.mode);
      if (auto* color = reinterpret_cast<abi::RGBColor16*>(p[1]))
        *color = {transfer.red, transfer.green, transfer.blue};
      return 0;
    }
    default:
      return kSelectorNotImplemented;
  }
}

abi::ComponentInstance OpMediaHandler(abi::Media handle) {
  if (Status injected = CheckFailure(abi::sel::HostMediaHandler)) {
    SetMovieError(abi::Status16(injected));
    return nullptr;
  }
  auto lock = LockMovies();
  Media* media = MediaFromHandle(handle);
  if (!media) {
    SetMovieError(abi::Status16(kNoSuchObject));
    return nullptr;
  }
  if (!media->handler) {
    try {
      media->handler = NewOwnedInstance(kMediaHandlerType, media->track->info.type, &Dispatch, media);
    } catch (const std::bad_alloc&) {
      SetMovieError(abi::Status16(abi::kMemFullErr));
      return nullptr;
    }
  }
  SetMovieError(0);
  return media->handler;
}

// The handler's type, the media's type ('soun' for sound), and the stand-in as its manufacturer;
// the name is not modelled and stays as the caller left it.
void OpMediaHandlerType(abi::Media handle, abi::FourCC* typeOut, void*, abi::FourCC* manufacturerOut) {
  if (Status injected = CheckFailure(abi::sel::HostMediaHandlerType))
    return SetMovieError(abi::Status16(injected));
  auto lock = LockMovies();
  Media* media = MediaFromHandle(handle);
  if (!media) return SetMovieError(abi::Status16(kNoSuchObject));
  if (typeOut) *typeOut = media->track->info.type;
  if (manufacturerOut) *manufacturerOut = FourCC4("ktrp");
  SetMovieError(0);
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostMediaHandler, &kt::OpMediaHandler);
KT_HANDLER(HostMediaHandlerType, &kt::OpMediaHandlerType);
