#include "responses.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <cstdio>
#include <iterator>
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
// A 400 or 404 that the URL alone decides: a cache in front keeps it for a moment, so that
// a flood of one bad URL does not reach the copies, while a mended route shows soon.
constexpr std::string_view AnswerCaching = "public, max-age=60";
constexpr std::string_view PlainText = "text/plain; charset=utf-8";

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
      for (TOutputFormat Format :
           {TOutputFormat::Png, TOutputFormat::Svg, TOutputFormat::Bmp, TOutputFormat::Webp})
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

// Why a proxy could take the request's end or its host otherwise than the service does.
std::optional<std::string_view> AmbiguousFraming(const THttpRequest& Request) {
  const auto Codings = Request.equal_range(http::field::transfer_encoding);
  if (Codings.first != Codings.second) {
    std::string_view Last;
    for (auto Field = Codings.first; Field != Codings.second; ++Field)
      for (const auto Coding : http::token_list(Field->value()))
        Last = Coding;
    // Anything else leaves the body's end to the closing of the connection.
    if (!boost::beast::iequals(Last, "chunked"))
      return "a Transfer-Encoding must end in chunked";
    // HTTP/1.0 has no transfer codings: a proxy may take the body as the next request.
    if (Request.version() < 11)
      return "an HTTP/1.0 request may not have a Transfer-Encoding";
  }
  const auto Hosts = Request.equal_range(http::field::host);
  const auto HostCount = std::distance(Hosts.first, Hosts.second);
  if (HostCount > 1)
    return "more than one Host header";
  if (HostCount == 0 && Request.version() >= 11)
    return "an HTTP/1.1 request needs a Host header";
  return std::nullopt;
}

// If-None-Match over any number of field lines, which together are one list.
bool AnyIfNoneMatchNames(const THttpRequest& Request, std::string_view Etag) {
  const auto Lines = Request.equal_range(http::field::if_none_match);
  for (auto Line = Lines.first; Line != Lines.second; ++Line)
    if (IfNoneMatchNames(Line->value(), Etag))
      return true;
  return false;
}

void SetBusy(THttpResponse& Reply) {
  Reply = ErrorResponse(http::status::service_unavailable, "busy: try again in a moment");
  Reply.set(http::field::retry_after, "1");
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
    case TOutputFormat::Webp:
      return "image/webp";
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
      FPictureMemory(Settings.PictureMemory),
      FCompression(Settings.Compression),
      FFingerprint(LibraryFingerprint()),
      FPage(PageHtml(Settings.MaxSize)),
      FPageSecurity(PageSecurityPolicy()),
      FPageEtag('"' + FFingerprint + "-page-" + Hex32(std::uint32_t(ValueFromText(FPage))) + '"') {}

std::string TAvatarService::PictureEtag(const TPictureRequest& Picture) const {
  std::string Tag = '"' + FFingerprint + '-' + Hex32(std::uint32_t(Picture.Value)) + '-' +
                    std::to_string(Picture.Size) + '.' + std::string(ExtensionOf(Picture.Format));
  if (Picture.Format == TOutputFormat::Png || Picture.Format == TOutputFormat::Webp)
    Tag += '.' + std::string(NameOf(FCompression));
  return Tag + '"';
}

TAnswer TAvatarService::Answer(const THttpRequest& Request, const TServiceLoad& Load) const {
  TAnswer Result;
  THttpResponse& Reply = Result.Response;
  const std::optional<std::string_view> Ambiguous = AmbiguousFraming(Request);
  const TRoute Route = RouteTarget(Request.target(), FMaxSize);
  if (Ambiguous) {
    Reply = ErrorResponse(http::status::bad_request, *Ambiguous);
  } else if (Request.target().size() > MaxTargetLength) {
    Reply = ErrorResponse(http::status::uri_too_long, "the request target is too long");
  } else if (Route.Kind == TRouteKind::NotFound) {
    Reply = ErrorResponse(http::status::not_found, "not found");
    Reply.set(http::field::cache_control, AnswerCaching);
  } else if (!IsSafeMethod(Request.method())) {
    Reply = ErrorResponse(http::status::method_not_allowed, "method not allowed: use GET or HEAD");
    Reply.set(http::field::allow, "GET, HEAD");
  } else if (Route.Kind == TRouteKind::BadRequest) {
    Reply = ErrorResponse(http::status::bad_request, Route.Reason);
    Reply.set(http::field::cache_control, AnswerCaching);
  } else if (Route.Kind == TRouteKind::Health) {
    Reply = Response(http::status::ok, PlainText, "ok\n");
    Reply.set(http::field::cache_control, NoCaching);
  } else {
    const bool IsPage = Route.Kind == TRouteKind::Page;
    const std::string Etag = IsPage ? FPageEtag : PictureEtag(Route.Picture);
    const std::string_view Caching = IsPage ? PageCaching : PictureCaching;
    const std::size_t Memory = IsPage ? 0 : PictureMemory(Route.Picture, FCompression);
    if (AnyIfNoneMatchNames(Request, Etag)) {
      Reply = NotModified(Etag, Caching);
    } else if (IsPage) {
      Reply = Response(http::status::ok, "text/html; charset=utf-8", FPage);
      Reply.set("Content-Security-Policy", FPageSecurity);
      SetValidators(Reply, Etag, Caching);
    } else if (!PictureFits(Memory, Load)) {
      SetBusy(Reply);
    } else {
      Reply = Response(http::status::ok, ContentTypeOf(Route.Picture.Format), "");
      SetValidators(Reply, Etag, Caching);
      // Sites may draw the pictures into their own canvases, and show them on pages that
      // take only what is marked for other origins (Cross-Origin-Embedder-Policy).
      Reply.set(http::field::access_control_allow_origin, "*");
      Reply.set("Cross-Origin-Resource-Policy", "cross-origin");
      Result.Picture = Route.Picture;
      Result.HeadOnly = Request.method() == http::verb::head;
      Result.Memory = Memory;
      Result.Compression = FCompression;
    }
  }
  Reply.version(Request.version());
  Result.Close = Ambiguous.has_value();
  if (Request.method() == http::verb::head && !Result.Picture &&
      Reply.result() != http::status::not_modified) {
    // The length of the body that GET would get, without the body.
    Reply.content_length(Reply.body().size());
    Reply.body().clear();
  }
  return Result;
}

void TAvatarService::RefuseAsBusy(TAnswer& Answer) {
  const unsigned Version = Answer.Response.version();
  const bool HeadOnly = Answer.HeadOnly;
  Answer = {};
  SetBusy(Answer.Response);
  Answer.Response.version(Version);
  if (HeadOnly) {
    Answer.Response.content_length(Answer.Response.body().size());
    Answer.Response.body().clear();
  }
}

void TAvatarService::MakePicture(TAnswer& Answer, TRenderContext& Context) {
  const TPictureRequest& Picture = *Answer.Picture;
  THttpResponse& Response = Answer.Response;
  Response.body() = Context.Encode(Picture.Value, Picture.Size, Picture.Format, Answer.Compression);
  Response.prepare_payload();
  if (Answer.HeadOnly) {
    Response.content_length(Response.body().size());
    Response.body().clear();
  }
  Answer.Picture.reset();
  Answer.Memory = Response.body().size();
}

THttpResponse TAvatarService::Handle(const THttpRequest& Request) const {
  TAnswer Result = Answer(Request, {});
  if (Result.Picture) {
    TRenderContext Context;
    MakePicture(Result, Context);
  }
  return std::move(Result.Response);
}

}  // namespace quiltmark
