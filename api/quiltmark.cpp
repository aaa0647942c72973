// The C interface: each function turns its arguments into the library's own types,
// calls the same function the command and the service call, and turns an exception
// into a status and a message. No exception leaves this file.
#include "quiltmark/quiltmark.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bitmap32.h"
#include "bitmap_file.h"
#include "escaped_text.h"
#include "identicon.h"
#include "identicon_file.h"
#include "stream_errors.h"
#include "value_from_text.h"
#include "webp_encoder.h"

// Callers hold it by pointer and read it through the functions below. A new one reads as a success
// until a call reports into it.
struct quiltmark_error {
  quiltmark_status Status = QUILTMARK_OK;
  int Errno = 0;
  std::string Message;
};

// Gives the C++ context a name that C can point to; the caller owns it from create to destroy.
struct quiltmark_context {
  quiltmark::TRenderContext Context;
};

// One number comes from the public header, the other from the build; a mismatch stops the
// compilation.
static_assert(QUILTMARK_VERSION_NUM == QUILTMARK_LIBRARY_VERSION_NUM,
              "quiltmark.h and the project disagree on the version");

namespace quiltmark {

namespace {

// Returns the status it was given, so a caller can report and leave in one statement. Without an
// error object the status is the whole report. Errno is written on each failure, so a number from
// an earlier call does not linger.
quiltmark_status Fail(quiltmark_error* Error, quiltmark_status Status, std::string Message,
                      int Errno = 0) {
  if (Error != nullptr) {
    Error->Status = Status;
    Error->Errno = Errno;
    // A file's name may hold line breaks and control characters; the message stays
    // one line that is safe to print. Out of memory for it: the status still tells.
    try {
      // The escaping may run out of memory itself. Most calls come from a handler inside Guarded,
      // which is noexcept, so an exception let out from here would end the program.
      Error->Message = EscapedForTerminal(Message);
    } catch (...) {
      Error->Message.clear();
    }
  }
  return Status;
}

// The status of a library error of this kind.
quiltmark_status StatusOf(TErrorKind Kind) {
  switch (Kind) {
    case TErrorKind::CannotCreate:
      return QUILTMARK_ERROR_CREATE;
    case TErrorKind::WriteFailed:
      return QUILTMARK_ERROR_WRITE;
    case TErrorKind::TooLarge:
      return QUILTMARK_ERROR_TOO_LARGE;
    // A picture too small is the caller's choice of size, so it counts as a bad argument.
    case TErrorKind::TooSmall:
      return QUILTMARK_ERROR_ARGUMENT;
  }
  // Reached just for a kind outside the enumerators above.
  return QUILTMARK_ERROR_INTERNAL;
}

// Resets all three fields, so an object reused after a failure does not show the old one.
quiltmark_status Succeed(quiltmark_error* Error) {
  if (Error != nullptr) {
    Error->Status = QUILTMARK_OK;
    Error->Errno = 0;
    Error->Message.clear();
  }
  return QUILTMARK_OK;
}

// Runs Work, which returns nothing and throws on a failure, and reports its outcome.
template <class TWork>
quiltmark_status Guarded(quiltmark_error* Error, TWork Work) noexcept {
  // The specific handlers stand before std::exception, which would otherwise take bad_alloc and
  // invalid_argument as internal failures. Just EStreamError brings a system error number along;
  // the other outcomes store 0.
  try {
    Work();
    return Succeed(Error);
  } catch (const std::bad_alloc&) {
    return Fail(Error, QUILTMARK_ERROR_MEMORY, "not enough memory");
  } catch (const std::invalid_argument& E) {
    return Fail(Error, QUILTMARK_ERROR_ARGUMENT, E.what());
  } catch (const EStreamError& E) {
    return Fail(Error, StatusOf(E.Kind()), E.what(), E.ErrorCode());
  } catch (const std::exception& E) {
    // Nothing the caller gave can lead here: every such cause is checked or typed above.
    return Fail(Error, QUILTMARK_ERROR_INTERNAL, std::string("internal failure: ") + E.what());
  } catch (...) {
    // Catches what is not derived from std::exception, which must not cross into C either.
    return Fail(Error, QUILTMARK_ERROR_INTERNAL, "internal failure");
  }
}

// For length 0 the pointer is ignored, so a null one is not passed on to the reader.
std::string_view Text(const char* Data, std::size_t Length) {
  return Length == 0 ? std::string_view() : std::string_view(Data, Length);
}

// Null is accepted together with length 0, which means an empty text; whether that has a value is
// for the reader to say.
bool ValidText(const char* Data, std::size_t Length) { return Data != nullptr || Length == 0; }

// The value of a text read as Kind, by the reading the command and the service use.
quiltmark_status ReadValueInto(TValueKind Kind, const char* Data, std::size_t Length,
                               int32_t* Value, quiltmark_error* Error, const char* Missing) {
  // Missing is one message for both causes, a missing text and a missing place for the value.
  if (Value == nullptr || !ValidText(Data, Length))
    return Fail(Error, QUILTMARK_ERROR_ARGUMENT, Missing);
  // Declared outside the lambda because Guarded passes on a status and no result.
  TValueReading Reading;
  // QUILTMARK_OK is 0, so the branch is taken when the reading threw, and the error object is
  // already filled then.
  if (const quiltmark_status Status =
          Guarded(Error, [&] { Reading = ReadValue(Kind, Text(Data, Length)); }))
    return Status;
  // A text without a value is an ordinary result here, not an exception. Guarded has therefore
  // just reported success, and Fail overwrites that; *Value keeps what the caller had in it.
  if (!Reading.Failure.empty())
    return Fail(Error, QUILTMARK_ERROR_UNREADABLE, std::string(Reading.Failure));
  *Value = Reading.Value;
  return QUILTMARK_OK;
}

// Splits a public format into the library's format and a level. False means that the number is
// unknown or that this build lacks the format, and the caller then must not use Result.
bool ToFormat(quiltmark_format Format, TOutputFormat& Result, TDeflateLevel& Compression) {
  // Set first, so just the two smallest formats below have to change it.
  Compression = TDeflateLevel::Fastest;
  switch (Format) {
    case QUILTMARK_FORMAT_BMP:
      Result = TOutputFormat::Bmp;
      return true;
    case QUILTMARK_FORMAT_PNG:
      Result = TOutputFormat::Png;
      return true;
    case QUILTMARK_FORMAT_PNG_SMALLEST:
      // Refused like an unknown format, instead of quietly giving the larger file of the other
      // level.
      if (!SmallestLevelBuilt)
        return false;
      Result = TOutputFormat::Png;
      Compression = TDeflateLevel::Smallest;
      return true;
    case QUILTMARK_FORMAT_SVG:
      Result = TOutputFormat::Svg;
      return true;
    case QUILTMARK_FORMAT_WEBP:
      Result = TOutputFormat::Webp;
      return WebpBuilt;
    case QUILTMARK_FORMAT_WEBP_SMALLEST:
      if (!WebpBuilt)
        return false;
      Result = TOutputFormat::Webp;
      Compression = TDeflateLevel::Smallest;
      return true;
  }
  // C can pass any integer as the enum, so a number without a case arrives here.
  return false;
}

// Checks what encode and save share; returns QUILTMARK_OK or the failure.
quiltmark_status CheckPicture(int Size, quiltmark_format Format, TOutputFormat& Result,
                              TDeflateLevel& Compression, quiltmark_error* Error) {
  // The format comes first, since the limits checked further down depend on it.
  if (!ToFormat(Format, Result, Compression))
    return Fail(Error, QUILTMARK_ERROR_ARGUMENT,
                "unknown picture format " + std::to_string(int(Format)));
  if (Size < 1)
    return Fail(Error, QUILTMARK_ERROR_ARGUMENT,
                "the picture size must be at least 1, not " + std::to_string(Size));
  // Told apart from a failed write here, before anything is rendered.
  try {
    // A BMP of side 23170 has 2147395600 bytes of pixels and passes; 23171 would need 2147580964
    // and is refused without a raster having been made.
    if (Result == TOutputFormat::Bmp)
      CheckBitmapFileFits(Size, Size);
    if (Result == TOutputFormat::Webp)
      CheckWebpFits(Size, Size);
  } catch (const EWriteError& E) {
    // No system call has failed, so the error number stays at its default of 0.
    return Fail(Error, StatusOf(E.Kind()), E.what());
  }
  return QUILTMARK_OK;
}

// The caller's context, or a fresh one for this call alone.
template <class TWork>
void WithContext(quiltmark_context* Context, TWork Work) {
  // Work returns nothing and hands its result out through what it captured. It must not keep a
  // reference to the context, since the local one is gone when this function returns.
  if (Context != nullptr) {
    Work(Context->Context);
  } else {
    TRenderContext Own;
    Work(Own);
  }
}

}  // namespace

}  // namespace quiltmark

using namespace quiltmark;

extern "C" {

// Null when there is no memory: an exception must not reach a C caller, and the other functions
// accept null as no error object.
quiltmark_error* quiltmark_error_new(void) { return new (std::nothrow) quiltmark_error; }

void quiltmark_error_free(quiltmark_error* error) { delete error; }

// Null is itself answered as a bad argument, not as a success.
quiltmark_status quiltmark_error_status(const quiltmark_error* error) {
  return error != nullptr ? error->Status : QUILTMARK_ERROR_ARGUMENT;
}

int quiltmark_error_errno(const quiltmark_error* error) {
  return error != nullptr ? error->Errno : 0;
}

// The text belongs to the error object: it holds until the next call that reports into it or until
// it is freed. For null the answer is an empty string, so the result can be printed without a
// check.
const char* quiltmark_error_message(const quiltmark_error* error) {
  return error != nullptr ? error->Message.c_str() : "";
}

// The texts are literals, so the caller frees nothing and may keep the pointer.
const char* quiltmark_status_text(quiltmark_status status) {
  switch (status) {
    case QUILTMARK_OK:
      return "success";
    case QUILTMARK_ERROR_ARGUMENT:
      return "invalid argument";
    case QUILTMARK_ERROR_MEMORY:
      return "not enough memory";
    case QUILTMARK_ERROR_UNREADABLE:
      return "text gives no value";
    case QUILTMARK_ERROR_TOO_LARGE:
      return "picture too large for its format";
    case QUILTMARK_ERROR_CREATE:
      return "file cannot be created";
    case QUILTMARK_ERROR_WRITE:
      return "file cannot be written";
    case QUILTMARK_ERROR_INTERNAL:
      return "internal failure of the library";
  }
  return "unknown status";
}

const char* quiltmark_version(void) { return QUILTMARK_LIBRARY_VERSION; }

unsigned long quiltmark_version_num(void) { return QUILTMARK_LIBRARY_VERSION_NUM; }

quiltmark_context* quiltmark_context_create(void) { return new (std::nothrow) quiltmark_context; }

void quiltmark_context_destroy(quiltmark_context* context) { delete context; }

// A null context makes the call below use one of its own and free it on return.
quiltmark_status quiltmark_render(int32_t value, uint32_t* pixels, int width, int height,
                                  size_t stride, quiltmark_error* error) {
  return quiltmark_context_render(nullptr, value, pixels, width, height, stride, error);
}

quiltmark_status quiltmark_context_render(quiltmark_context* context, int32_t value,
                                          uint32_t* pixels, int width, int height, size_t stride,
                                          quiltmark_error* error) {
  // Checked before the conversions to size_t further down, where -1 would become a huge width.
  if (width < 0 || height < 0)
    return Fail(error, QUILTMARK_ERROR_ARGUMENT, "the sides must not be negative");
  // Decided before the pixels and the stride are looked at, so an empty picture may come with a
  // null pointer and a stride of 0.
  if (width == 0 || height == 0)
    return Succeed(error);
  if (pixels == nullptr)
    return Fail(error, QUILTMARK_ERROR_ARGUMENT, "no pixels to render into");
  // Dividing the stride avoids a product that could overflow. For width 2 a stride of 4 gives 1,
  // less than 2, and is refused; 8 is the smallest accepted.
  if (stride % sizeof(uint32_t) != 0 || stride / sizeof(uint32_t) < std::size_t(width))
    return Fail(error, QUILTMARK_ERROR_ARGUMENT,
                "the stride must be a multiple of 4 and at least 4 x width");
  // The last row needs only its own width; the rows above it a whole stride each.
  const std::size_t RowBytes = std::size_t(width) * sizeof(uint32_t);
  // Compared by division, as the product itself could wrap. Width 1, height 3 and a stride of
  // SIZE_MAX / 2 + 1 would need two strides and 4 bytes; (SIZE_MAX - 4) / 2 is below that stride,
  // so the call is refused. The test for height > 1 also keeps the divisor from being 0.
  if (height > 1 && stride > (SIZE_MAX - RowBytes) / std::size_t(height - 1))
    return Fail(error, QUILTMARK_ERROR_ARGUMENT, "the rows at that stride exceed the memory");
  return Guarded(error, [&] {
    // Made for this call to borrow the caller's memory, with the stride turned from bytes into
    // pixels. The drawing goes straight there, even when a context is given: its own raster is for
    // encoding.
    TBitmap32 Raster;
    Raster.UsePixels(pixels, width, height, stride / sizeof(uint32_t));
    WithContext(context, [&](TRenderContext& Context) { Context.Render(value, Raster); });
  });
}

quiltmark_status quiltmark_colors(int32_t value, uint32_t* foreground, uint32_t* background,
                                  quiltmark_error* error) {
  // Both places are checked before either is written, so a refused call changes nothing.
  if (foreground == nullptr || background == nullptr)
    return Fail(error, QUILTMARK_ERROR_ARGUMENT, "no place for the colours");
  const TIdenticonDesign Design = DecodeIdenticon(value);
  *foreground = Design.Foreground;
  *background = Design.Background;
  return Succeed(error);
}

quiltmark_status quiltmark_encode(int32_t value, int size, quiltmark_format format,
                                  unsigned char** data, size_t* length, quiltmark_error* error) {
  return quiltmark_context_encode(nullptr, value, size, format, data, length, error);
}

quiltmark_status quiltmark_context_encode(quiltmark_context* context, int32_t value, int size,
                                          quiltmark_format format, unsigned char** data,
                                          size_t* length, quiltmark_error* error) {
  // Without both outputs the caller could not use or free the picture, so nothing is drawn.
  if (data == nullptr || length == nullptr)
    return Fail(error, QUILTMARK_ERROR_ARGUMENT, "no place for the encoded picture");
  TOutputFormat Format;
  TDeflateLevel Compression;
  if (const quiltmark_status Status = CheckPicture(size, format, Format, Compression, error))
    return Status;
  return Guarded(error, [&] {
    // Lives outside the inner lambda, so the bytes outlast a context made for this call.
    std::string Bytes;
    WithContext(context, [&](TRenderContext& Context) {
      Bytes = Context.Encode(value, size, Format, Compression);
    });
    // The copy comes from malloc to match the free in quiltmark_free. The outputs are set after it
    // is filled, so on a failure the caller's pointer and length stay untouched.
    auto* Copy = static_cast<unsigned char*>(std::malloc(Bytes.size()));
    if (Copy == nullptr)
      throw std::bad_alloc();
    std::memcpy(Copy, Bytes.data(), Bytes.size());
    *data = Copy;
    *length = Bytes.size();
  });
}

// The counterpart of the malloc in quiltmark_context_encode; null is allowed, as free ignores it.
void quiltmark_free(void* data) { std::free(data); }

quiltmark_status quiltmark_save(int32_t value, int size, quiltmark_format format, const char* path,
                                quiltmark_error* error) {
  return quiltmark_context_save(nullptr, value, size, format, path, error);
}

quiltmark_status quiltmark_context_save(quiltmark_context* context, int32_t value, int size,
                                        quiltmark_format format, const char* path,
                                        quiltmark_error* error) {
  // Checked here because a std::string must not be made from a null pointer.
  if (path == nullptr)
    return Fail(error, QUILTMARK_ERROR_ARGUMENT, "no file name");
  TOutputFormat Format;
  TDeflateLevel Compression;
  if (const quiltmark_status Status = CheckPicture(size, format, Format, Compression, error))
    return Status;
  return Guarded(error, [&] {
    WithContext(context, [&](TRenderContext& Context) {
      // The path becomes a std::string inside Guarded, so running out of memory for it is reported
      // as well.
      Context.Save(value, size, Format, path, Compression);
    });
  });
}

quiltmark_status quiltmark_parse_value(const char* text, size_t length, int32_t* value,
                                       quiltmark_error* error) {
  return ReadValueInto(TValueKind::Number, text, length, value, error,
                       "no text or no place for the value");
}

quiltmark_status quiltmark_value_from_text(const char* text, size_t length, int32_t* value,
                                           quiltmark_error* error) {
  // Differs from quiltmark_parse_value in its kind alone: the text is hashed instead of read as a
  // number, so an empty one has a value too.
  return ReadValueInto(TValueKind::Text, text, length, value, error,
                       "no text or no place for the value");
}

quiltmark_status quiltmark_value_from_email(const char* address, size_t length, int32_t* value,
                                            quiltmark_error* error) {
  // An address of nothing but blanks comes back as QUILTMARK_ERROR_UNREADABLE, unlike an empty
  // text above.
  return ReadValueInto(TValueKind::Email, address, length, value, error,
                       "no address or no place for the value");
}

quiltmark_status quiltmark_value_from_digest(const char* hex, size_t length, int32_t* value,
                                             quiltmark_error* error) {
  // Takes a finished SHA-256 digest in hexadecimal, in either letter case. The first eight of its
  // 64 digits alone are too short and are refused.
  return ReadValueInto(TValueKind::Digest, hex, length, value, error,
                       "no digest or no place for the value");
}

}  // extern "C"
