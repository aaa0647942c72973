// Hands arbitrary request targets, queries included, and conditional headers to the
// service and checks what any response must hold: a known status, a Content-Length that
// is the body's, one line of text for an error, and a picture only for a route that
// reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "responses.h"

using namespace quiltmark;
namespace http = boost::beast::http;

namespace {

void Check(bool Condition) {
  if (!Condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Small pictures keep the runs quick; the routes are the same at any size.
  static const TAvatarService Service(TServiceSettings{48});
  std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  // The first byte picks the method and whether a tag is sent; the rest, up to a
  // newline, is the target and after it the If-None-Match header.
  const unsigned Choice = Input.empty() ? 0 : std::uint8_t(Input.front());
  if (!Input.empty())
    Input.remove_prefix(1);
  const std::size_t Newline = Input.find('\n');
  const std::string_view Target = Input.substr(0, Newline);
  const std::string_view Tags = Newline == std::string_view::npos ? "" : Input.substr(Newline + 1);

  THttpRequest Request;
  Request.method((Choice & 3) == 0   ? http::verb::head
                 : (Choice & 3) == 3 ? http::verb::post
                                     : http::verb::get);
  Request.target(Target);
  Request.version(Choice & 4 ? 10 : 11);
  // HTTP/1.1 needs a Host; without one every request is a 400 and the routes go unfuzzed.
  Request.set(http::field::host, "localhost");
  if (Choice & 8)
    Request.set(http::field::if_none_match, Tags);

  const THttpResponse Response = Service.Handle(Request);
  const TRoute Route = RouteTarget(Target, 48);
  const unsigned Status = Response.result_int();
  Check(Status == 200 || Status == 304 || Status == 400 || Status == 404 || Status == 405 ||
        Status == 414);
  Check((Status == 414) == (Target.size() > MaxTargetLength));
  Check(Response.version() == Request.version());
  if (Status == 304) {
    Check(Response.body().empty() && Response[http::field::content_length].empty());
    return 0;
  }
  const std::string_view Length = Response[http::field::content_length];
  Check(!Length.empty());
  if (Request.method() == http::verb::head)
    Check(Response.body().empty());
  else
    Check(Length == std::to_string(Response.body().size()));
  if (Status == 200) {
    Check(Route.Kind != TRouteKind::NotFound && Route.Kind != TRouteKind::BadRequest);
    Check(Route.Kind != TRouteKind::Picture ||
          (Route.Picture.Size >= 1 && Route.Picture.Size <= 48));
  } else if (Request.method() != http::verb::head) {
    const std::string& Body = Response.body();
    Check(!Body.empty() && Body.find('\n') == Body.size() - 1);
  }
  Check(Status == 414 || (Status == 404) == (Route.Kind == TRouteKind::NotFound));
  return 0;
}
