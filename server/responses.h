// The avatar service as a function from a request's header to a whole response, with
// no sockets, clocks or files: the connection layer (http_server.h) only reads requests,
// hands them here and writes what comes back.
//
// Pictures are the bytes of EncodeIdenticon, the same as quiltmark-render's files, with
// a strong ETag made of the value, the size, the format and a fingerprint of the
// library (its version and a few pictures rendered at start), so that it changes when
// the bytes could. They are cached for a year by anybody. If-None-Match with that tag
// (or "*") is answered 304 before anything is rendered; HEAD gets the headers of GET,
// Content-Length included, without the body.
//
// Errors are plain text, one line: 400 for a target that does not read (routes.h), 404
// for an unknown path, 405 with Allow for another method than GET and HEAD, 500 should
// the rendering fail. The caller sets keep-alive; Handle never throws but for
// std::bad_alloc.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <string_view>

#include "routes.h"

namespace quiltmark {

// Only the header is read: no route takes a body.
using THttpRequest = boost::beast::http::request_header<>;
using THttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

constexpr int DefaultMaxPictureSize = 1024;

struct TServiceSettings {
  int MaxSize = DefaultMaxPictureSize;  // the largest ?size=
};

class TAvatarService {
public:
  explicit TAvatarService(const TServiceSettings& Settings);

  THttpResponse Handle(const THttpRequest& Request) const;

  // The strong ETag of a picture, quotes included.
  std::string PictureEtag(const TPictureRequest& Picture) const;

private:
  int FMaxSize;
  std::string FFingerprint;  // eight hexadecimal digits
  std::string FPage;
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
