#include "responses.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "identicon_file.h"
#include "page.h"
#include "quiltmark/quiltmark.h"
#include "value_from_text.h"

namespace quiltmark {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view PictureCaching = "public, max-age=31536000, immutable";
// The page changes with the program: a browser asks again each time, with its ETag.
constexpr std::string_view PageCaching = "no-cache";
constexpr std::string_view NoCaching = "no-store";
constexpr std::string_view PlainText = "text/plain; charset=utf-8";
// The page is the program's own: nothing from elsewhere, no frames around it.
constexpr std::string_view PageSecurity =
    "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
    "script-src 'unsafe-inline'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

std::string Hex32(std::uint32_t Bits) {
  char Text[9];
  std::snprintf(Text, sizeof Text, "%08x", unsigned(Bits));
  return Text;
}

// Eight hexadecimal digits that change with the library's version and with the bytes of
// a few pictures of every format, so that a renderer or a writer that draws otherwise
// gives new tags even where nobody raised the version.
std::string LibraryFingerprint() {
  std::string Sample(quiltmark_version());
  for (std::int32_t Value : {0, -1, 123456789, -939469233})
    for (int Size : {1, 13, 64})
      for (TOutputFormat Format : {TOutputFormat::Png, TOutputFormat::Svg, TOutputFormat::Bmp})
        Sample += EncodeIdenticon(Value, Size, Format);
  return Hex32(std::uint32_t(ValueFromText(Sample)));
}

THttpResponse Response(http::status Status, std::string_view ContentType, std::string Body) {
  THttpResponse Result(Status, 11);
  Result.set(http::field::content_type, ContentType);
  Result.set("X-Content-Type-Options", "nosniff");
  Result.body() = std::move(Body);
  Result.prepare_payload();
  return Result;
}

// The headers that a 200 and a 304 for the same resource share.
void SetValidators(THttpResponse& Result, std::string_view Etag, std::string_view Caching) {
  Result.set(http::field::etag, Etag);
  Result.set(http::field::cache_control, Caching);
}

THttpResponse NotModified(std::string_view Etag, std::string_view Caching) {
  THttpResponse Result(http::status::not_modified, 11);
  SetValidators(Result, Etag, Caching);
  return Result;
}

bool IsSafeMethod(http::verb Method) {
  return Method == http::verb::get || Method == http::verb::head;
}

}  // namespace

bool IfNoneMatchNames(std::string_view HeaderValue, std::string_view Etag) {
  constexpr std::string_view Blanks = " \t";
  while (!HeaderValue.empty()) {
    const std::size_t Comma = HeaderValue.find(',');
    std::string_view Tag = HeaderValue.substr(0, Comma);
    HeaderValue =
        Comma == std::string_view::npos ? std::string_view() : HeaderValue.substr(Comma + 1);
    const std::size_t First = Tag.find_first_not_of(Blanks);
    if (First == std::string_view::npos)
      continue;
    Tag = Tag.substr(First, Tag.find_last_not_of(Blanks) - First + 1);
    if (Tag == "*")
      return true;
    if (Tag.starts_with("W/"))
      Tag.remove_prefix(2);
    if (Tag == Etag)
      return true;
  }
  return false;
}

std::string_view ContentTypeOf(TOutputFormat Format) {
  switch (Format) {
    case TOutputFormat::Png:
      return "image/png";
    case TOutputFormat::Svg:
      return "image/svg+xml";
    case TOutputFormat::Bmp:
      return "image/bmp";
  }
  return "application/octet-stream";
}

THttpResponse ErrorResponse(http::status Status, std::string_view Reason) {
  THttpResponse Result = Response(Status, PlainText, std::string(Reason) + "\n");
  Result.set(http::field::cache_control, NoCaching);
  return Result;
}

TAvatarService::TAvatarService(const TServiceSettings& Settings)
    : FMaxSize(Settings.MaxSize),
      FFingerprint(LibraryFingerprint()),
      FPage(PageHtml(Settings.MaxSize)),
      FPageEtag('"' + FFingerprint + "-page-" + Hex32(std::uint32_t(ValueFromText(FPage))) + '"') {}

std::string TAvatarService::PictureEtag(const TPictureRequest& Picture) const {
  return '"' + FFingerprint + '-' + Hex32(std::uint32_t(Picture.Value)) + '-' +
         std::to_string(Picture.Size) + '.' + std::string(ExtensionOf(Picture.Format)) + '"';
}

THttpResponse TAvatarService::Handle(const THttpRequest& Request) const {
  const TRoute Route = RouteTarget(Request.target(), FMaxSize);
  THttpResponse Result;
  if (Route.Kind == TRouteKind::NotFound) {
    Result = ErrorResponse(http::status::not_found, "not found");
  } else if (!IsSafeMethod(Request.method())) {
    Result = ErrorResponse(http::status::method_not_allowed, "method not allowed: use GET or HEAD");
    Result.set(http::field::allow, "GET, HEAD");
  } else if (Route.Kind == TRouteKind::BadRequest) {
    Result = ErrorResponse(http::status::bad_request, Route.Reason);
  } else if (Route.Kind == TRouteKind::Health) {
    Result = Response(http::status::ok, PlainText, "ok\n");
    Result.set(http::field::cache_control, NoCaching);
  } else {
    const bool IsPage = Route.Kind == TRouteKind::Page;
    const std::string Etag = IsPage ? FPageEtag : PictureEtag(Route.Picture);
    const std::string_view Caching = IsPage ? PageCaching : PictureCaching;
    const auto Condition = Request.find(http::field::if_none_match);
    if (Condition != Request.end() && IfNoneMatchNames(Condition->value(), Etag)) {
      Result = NotModified(Etag, Caching);
    } else if (IsPage) {
      Result = Response(http::status::ok, "text/html; charset=utf-8", FPage);
      Result.set("Content-Security-Policy", PageSecurity);
      SetValidators(Result, Etag, Caching);
    } else {
      const TPictureRequest& Picture = Route.Picture;
      std::optional<std::string> Bytes;
      try {
        Bytes = EncodeIdenticon(Picture.Value, Picture.Size, Picture.Format);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
      }
      if (Bytes) {
        Result = Response(http::status::ok, ContentTypeOf(Picture.Format), std::move(*Bytes));
        SetValidators(Result, Etag, Caching);
        // Sites may draw the pictures into their own canvases.
        Result.set(http::field::access_control_allow_origin, "*");
      } else {
        Result =
            ErrorResponse(http::status::internal_server_error, "the picture could not be made");
      }
    }
  }
  Result.version(Request.version());
  if (Request.method() == http::verb::head && Result.result() != http::status::not_modified) {
    // The length of the body that GET would get, without the body.
    Result.content_length(Result.body().size());
    Result.body().clear();
  }
  return Result;
}

}  // namespace quiltmark
