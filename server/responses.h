// The avatar service as a function from a request's header to a whole response, with
// no sockets, clocks or files: the connection layer (http_server.h) only reads requests,
// hands them here and writes what comes back.
//
// Pictures are the bytes of EncodeIdenticon, the same as quiltmark-render's files, with
// a strong ETag made of the value, the size, the format (with the compression, for
// PNG) and a fingerprint of the library (its version and a few pictures rendered at
// start), so that it changes when the bytes could. They are cached for a year by
// anybody, and may be shown by pages of any origin (Access-Control-Allow-Origin,
// Cross-Origin-Resource-Policy). If-None-Match with that tag (or "*") on any of its
// field lines is answered 304 before anything is rendered; HEAD gets the headers of GET,
// Content-Length included, without the body.
//
// Errors are plain text, one line: 400 for a target that does not read (routes.h) and
// 404 for an unknown path, both cached for a minute since the URL alone decides them;
// 405 with Allow for another method than GET and HEAD, 414 for a target over 8 KiB,
// 500 should the rendering fail, none of them cached. A request whose framing a proxy
// could read otherwise (RFC 9112: a Transfer-Encoding that does not end in chunked, or
// any in HTTP/1.0; an HTTP/1.1 request without a Host, or any with two) gets 400, and
// the connection must close (TAnswer::Close). The caller sets keep-alive.
//
// Memory: a picture takes its raster and its file while it is made and sent. Pictures in
// hand may take TServiceSettings::PictureMemory together, by the rules of
// picture_memory.h: one that does not fit beside those in hand (TServiceLoad) is answered
// 503 with Retry-After. A picture that waits for a thread to make it holds no memory
// yet: its caller counts it when it starts (PictureFits), waiting a moment for room, and
// answers it with RefuseAsBusy if none comes.
//
// Answer decides the response without rendering; MakePicture renders what it left to
// render, on whichever thread the caller likes, through that thread's render context.
// Answer throws only std::bad_alloc; MakePicture what rendering throws, which the
// caller answers with 500 and tells on standard error.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "deflate_level.h"
#include "identicon_file.h"
#include "picture_memory.h"
#include "routes.h"

namespace quiltmark {

// Only the header is read: no route takes a body.
using THttpRequest = boost::beast::http::request_header<>;
using THttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

constexpr int DefaultMaxPictureSize = 1024;
constexpr std::size_t DefaultPictureMemory = std::size_t(64) << 20;
constexpr std::size_t MaxTargetLength = 8 * 1024;

struct TServiceSettings {
  int MaxSize = DefaultMaxPictureSize;  // the largest ?size=
  std::size_t PictureMemory = DefaultPictureMemory;
  TDeflateLevel Compression = TDeflateLevel::Fastest;  // of PNG pictures
};

// What the response depends on beside the request.
struct TServiceLoad {
  TPictureLoad PictureMemoryInUse;  // by the pictures in hand to weigh it against
};

// A response, whole or with a picture still to be made into its body.
struct TAnswer {
  THttpResponse Response;
  std::optional<TPictureRequest> Picture;
  bool HeadOnly = false;   // the picture's length without its bytes
  std::size_t Memory = 0;  // to count as in use until the response is sent
  bool Close = false;      // the connection must end after the response
  TDeflateLevel Compression = TDeflateLevel::Fastest;
};

class TAvatarService {
public:
  explicit TAvatarService(const TServiceSettings& Settings);

  TAnswer Answer(const THttpRequest& Request, const TServiceLoad& Load) const;
  // Puts the picture's bytes into the response, and lowers Memory to what the body takes.
  static void MakePicture(TAnswer& Answer, TRenderContext& Context);
  // Whether a picture of Memory fits beside the pictures in hand.
  bool PictureFits(std::size_t Memory, const TServiceLoad& Load) const {
    return PictureFitsInBudget(Memory, Load.PictureMemoryInUse, FPictureMemory);
  }
  // The memory that pictures in hand may take together.
  std::size_t PictureBudget() const { return FPictureMemory; }
  // Turns an answer whose picture is still to be made into the 503 that Answer gives
  // when there is no room for it.
  static void RefuseAsBusy(TAnswer& Answer);
  // Answer with nothing else in hand, and MakePicture.
  THttpResponse Handle(const THttpRequest& Request) const;

  // The strong ETag of a picture, quotes included.
  std::string PictureEtag(const TPictureRequest& Picture) const;

private:
  int FMaxSize;
  std::size_t FPictureMemory;
  TDeflateLevel FCompression;
  std::string FFingerprint;  // eight hexadecimal digits
  std::string FPage;
  std::string FPageSecurity;
  std::string FPageEtag;
};

// A plain-text error response (Reason is one line, without its end) for the HTTP/1.1
// request Handle would have got, had it been readable; the connection layer sends it
// for requests too large or malformed to be handled.
THttpResponse ErrorResponse(boost::beast::http::status Status, std::string_view Reason);

// Whether an If-None-Match header value names Etag (weak comparison, as the header asks)
// or is "*".
bool IfNoneMatchNames(std::string_view HeaderValue, std::string_view Etag);

// The media type of a picture format.
std::string_view ContentTypeOf(TOutputFormat Format);

}  // namespace quiltmark
