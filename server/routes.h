// The service's URL scheme: what a request target asks for, read without touching the
// network or rendering anything.
//
//   /                          the page
//   /healthz                   the health check
//   /{value}.{ext}             a value as the window reads it: /-42.png, /0x1F.svg
//   /text/{text}.{ext}         the value of a percent-encoded UTF-8 text (--text)
//   /email/{address}.{ext}     the value of an e-mail address (--email)
//   /hash/{64 hex digits}.{ext} the value of a SHA-256 digest that a site already has
//
// {ext} is png, svg or bmp in any case; it is the text after the last "." of the path,
// which is why a dot in a text or an address needs no escape (/text/J.R.png is "J.R").
// What comes before it is percent-decoded; "+" stays "+". The query may hold
// size=N (1 to the largest size; default 256, or the largest size where that is less);
// other parameters are ignored. A target
// in absolute form (http://host/path) is read by its path.
//
// A path of none of these shapes is not found; one of these shapes with a part that does
// not read is a bad request, with a one-line reason for the client. So is any path that
// nginx refuses: a "%" without two hexadecimal digits, %00, or a decoded path that climbs
// above the root with ".." (/text/..%2F..%2Fx.png); a decoded "/" is otherwise a byte
// of the text like any other (/text/a%2Fb.png is "a/b", and /text/../x.png is "../x").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output_format.h"

namespace quiltmark {

constexpr int DefaultPictureSize = 256;

struct TPictureRequest {
  std::int32_t Value = 0;
  int Size = DefaultPictureSize;
  TOutputFormat Format = TOutputFormat::Png;

  friend bool operator==(const TPictureRequest&, const TPictureRequest&) = default;
};

enum class TRouteKind { Page, Health, Picture, NotFound, BadRequest };

struct TRoute {
  TRouteKind Kind = TRouteKind::NotFound;
  TPictureRequest Picture;  // for TRouteKind::Picture
  std::string Reason;       // for TRouteKind::BadRequest: one line, no input echoed
};

// Never fails otherwise; MaxSize >= 1.
TRoute RouteTarget(std::string_view Target, int MaxSize);

}  // namespace quiltmark
