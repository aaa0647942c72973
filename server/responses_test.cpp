/*
 * Drives the service in process, without sockets: the tests build request headers, pass them to
 * Handle or Answer and compare status, headers and body with the rules. Expected pictures come
 * from EncodeIdenticon and expected tags from PictureEtag, so no picture bytes are stored here and
 * a change of drawing needs no new data. The fixture's service allows sizes up to 1024; tests of
 * compression, memory or another largest size build a second service beside it. Answer is called
 * directly where the load, Close or Memory matters, since Handle assumes no load and returns the
 * response alone.
 */
#include "responses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "identicon_file.h"
#include "sha256.h"
#include "value_from_text.h"

namespace quiltmark {

namespace {

namespace http = boost::beast::http;

// Sets a Host because an HTTP/1.1 request without one is answered 400 whatever its target, which
// would hide the result a test is after.
THttpRequest Request(http::verb Method, std::string_view Target, unsigned Version = 11) {
  THttpRequest Result;
  Result.method(Method);
  Result.target(Target);
  Result.version(Version);
  Result.set(http::field::host, "quiltmark.test");
  return Result;
}

THttpRequest Get(std::string_view Target) { return Request(http::verb::get, Target); }

// The tags go into one field line. A test that needs several lines inserts them itself, since set
// replaces what is there.
THttpRequest GetIfNoneMatch(std::string_view Target, std::string_view Tags) {
  THttpRequest Result = Get(Target);
  Result.set(http::field::if_none_match, Tags);
  return Result;
}

// Needed to write a script's hash as a Content-Security-Policy does. The 32 bytes of a digest make
// ten full groups and a last one of two bytes, so the text is 43 digits and one '='.
std::string Base64(const TSha256Digest& Bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Text;
  for (std::size_t I = 0; I < Bytes.size(); I += 3) {
    const std::size_t Left = std::min<std::size_t>(3, Bytes.size() - I);
    std::uint32_t Group = 0;
    // Bytes past the end count as zero bits, so that a short last group still fills 24 bits and
    // the shifts below stay the same.
    for (std::size_t J = 0; J < 3; ++J)
      Group = Group << 8 | (J < Left ? Bytes[I + J] : 0);
    // Left bytes need Left + 1 digits and padding takes the other places: with two bytes left, J =
    // 0, 1 and 2 give digits and J = 3 gives '='.
    for (std::size_t J = 0; J < 4; ++J)
      Text += J <= Left ? Digits[Group >> (18 - 6 * J) & 63] : '=';
  }
  return Text;
}

// A field that is not there reads as "", which lets a test expect its absence by comparing with an
// empty string. The value is copied because the view points into Response, often a temporary.
std::string Header(const THttpResponse& Response, http::field Field) {
  return std::string(Response[Field]);
}

class AvatarService : public testing::Test {
protected:
  // GoogleTest makes a new fixture for each test, so no test sees another's service. Memory and
  // compression keep their defaults.
  const TAvatarService Service{TServiceSettings{1024}};
};

}  // namespace

TEST_F(AvatarService, AnswersWithTheBytesOfTheFileInEachFormat) {
  // The rows also cover how a target is read: without ?size= a picture is 256 wide, 0x1F is 31, a
  // text becomes its value through ValueFromText, and .WEBP counts as .webp.
  const struct {
    std::string Target;
    std::int32_t Value;
    int Size;
    TOutputFormat Format;
    std::string Type;
  } Cases[] = {
      {"/42.png?size=64", 42, 64, TOutputFormat::Png, "image/png"},
      {"/-7.svg", -7, 256, TOutputFormat::Svg, "image/svg+xml"},
      {"/0x1F.bmp?size=3", 31, 3, TOutputFormat::Bmp, "image/bmp"},
      {"/text/Ada.png?size=1", ValueFromText("Ada"), 1, TOutputFormat::Png, "image/png"},
      {"/text/Ada.WEBP?size=40", ValueFromText("Ada"), 40, TOutputFormat::Webp, "image/webp"},
  };
  for (const auto& Case : Cases) {
    const THttpResponse Response = Service.Handle(Get(Case.Target));
    EXPECT_EQ(Response.result(), http::status::ok) << Case.Target;
    EXPECT_EQ(Header(Response, http::field::content_type), Case.Type) << Case.Target;
    // Handle draws through a TRenderContext and the expected bytes come from the free function, so
    // this also holds the two ways of drawing to the same bytes.
    EXPECT_EQ(Response.body(), EncodeIdenticon(Case.Value, Case.Size, Case.Format)) << Case.Target;
    EXPECT_EQ(Header(Response, http::field::content_length),
              std::to_string(Response.body().size()));
    EXPECT_EQ(Header(Response, http::field::access_control_allow_origin), "*");
    EXPECT_EQ(std::string(Response["Cross-Origin-Resource-Policy"]), "cross-origin");
    EXPECT_EQ(Header(Response, http::field::cache_control), "public, max-age=31536000, immutable");
    EXPECT_EQ(Header(Response, http::field::etag),
              Service.PictureEtag({Case.Value, Case.Size, Case.Format}));
  }
}

TEST_F(AvatarService, TagsChangeWithThePicturesBytesOnly) {
  const std::string Tag = Service.PictureEtag({42, 64, TOutputFormat::Png});
  // The quotes are part of the tag, and the next check wants no weak mark: equal tags promise
  // equal bytes.
  EXPECT_TRUE(Tag.size() > 2 && Tag.front() == '"' && Tag.back() == '"') << Tag;
  EXPECT_EQ(Tag.find("W/"), std::string::npos);
  // Another value, size or format is another picture.
  EXPECT_NE(Service.PictureEtag({43, 64, TOutputFormat::Png}), Tag);
  EXPECT_NE(Service.PictureEtag({42, 65, TOutputFormat::Png}), Tag);
  EXPECT_NE(Service.PictureEtag({42, 64, TOutputFormat::Svg}), Tag);
  // The value enters the tag as the eight hexadecimal digits of its 32 bits, so the sign counts:
  // 42 gives 0000002a and -42 gives ffffffd6.
  EXPECT_NE(Service.PictureEtag({-42, 64, TOutputFormat::Png}), Tag);
  // The same picture by another route, or from another copy of the service, is not.
  const std::int32_t Value = ValueFromText("Ada");
  // Neither target names a size, so both routes end at the same value, the same default size and
  // the same format, and a cache can use one tag for both.
  EXPECT_EQ(Header(Service.Handle(Get("/text/Ada.png")), http::field::etag),
            Header(Service.Handle(Get("/" + std::to_string(Value) + ".png")), http::field::etag));
  // The largest size is no part of a tag, and PictureEtag does not hold the picture's size against
  // it: a service limited to 16 still names a picture of 64.
  EXPECT_EQ(TAvatarService({16}).PictureEtag({42, 64, TOutputFormat::Png}), Tag);
}

TEST_F(AvatarService, TheCompressionReachesThePngAndTheWebpAndTheirTags) {
  // The settings are filled in the order of their fields, so the memory has to be given to reach
  // the compression.
  const TAvatarService Smallest{{1024, DefaultPictureMemory, TDeflateLevel::Smallest}};
  for (const std::string Target :
       {"/-939469233.png?size=64", "/text/Ada.png", "/-939469233.webp?size=200"}) {
    const THttpResponse Fast = Service.Handle(Get(Target));
    const THttpResponse Small = Smallest.Handle(Get(Target));
    ASSERT_EQ(Small.result(), http::status::ok) << Target;
    // Read with the same limit as the services have, so that the value, size and format are those
    // they drew from this target.
    const TRoute Route = RouteTarget(Target, 1024);
    const TPictureRequest& Picture = Route.Picture;
    EXPECT_EQ(Small.body(),
              EncodeIdenticon(Picture.Value, Picture.Size, Picture.Format, TDeflateLevel::Smallest))
        << Target;
    // Shows that the two levels differ for these pictures. Were the bytes equal, the comparison
    // above would pass even if the service ignored its setting.
    EXPECT_LT(Small.body().size(), Fast.body().size()) << Target;
    // The name of the compression ends the tag of a PNG or WebP. Without it, two services set
    // differently would give one tag to different bytes.
    EXPECT_NE(Header(Small, http::field::etag), Header(Fast, http::field::etag)) << Target;
    EXPECT_EQ(Header(Small, http::field::etag), Smallest.PictureEtag(Picture));
  }
  // Another compression does not change the other formats' bytes, nor so their tags.
  for (const TOutputFormat Format : {TOutputFormat::Svg, TOutputFormat::Bmp})
    EXPECT_EQ(Smallest.PictureEtag({42, 64, Format}), Service.PictureEtag({42, 64, Format}));
}

TEST_F(AvatarService, AnswersAKnownTagWithNotModified) {
  const std::string Tag = Service.PictureEtag({42, 64, TOutputFormat::Png});
  // The header may hold the tag alone, a star, a list with the tag second, or a weak form, with
  // blanks around it or right after a comma.
  for (const std::string& Tags :
       {Tag, std::string("*"), "\"other\", " + Tag, " W/" + Tag + " ", "\"x\",W/" + Tag}) {
    // HEAD has a step of its own that adds a length and clears the body; a 304 must pass it
    // untouched.
    for (http::verb Method : {http::verb::get, http::verb::head}) {
      THttpRequest Conditional = Request(Method, "/42.png?size=64");
      Conditional.set(http::field::if_none_match, Tags);
      const THttpResponse Response = Service.Handle(Conditional);
      EXPECT_EQ(Response.result(), http::status::not_modified) << Tags;
      EXPECT_EQ(Header(Response, http::field::etag), Tag);
      EXPECT_EQ(Header(Response, http::field::cache_control),
                "public, max-age=31536000, immutable");
      EXPECT_TRUE(Response.body().empty());
    }
  }
  // Field lines of one name are one list: the tag on a line of its own is found too.
  for (const std::vector<std::string>& Lines :
       {std::vector<std::string>{"\"x\"", Tag}, {Tag, "\"x\""}, {"", "W/" + Tag}}) {
    // Lines are inserted, not set, so both stay in the request. The row with an empty first line
    // checks that a line without tags does not end the search.
    THttpRequest Conditional = Get("/42.png?size=64");
    for (const std::string& Line : Lines)
      Conditional.insert(http::field::if_none_match, Line);
    EXPECT_EQ(Service.Handle(Conditional).result(), http::status::not_modified) << Lines[0];
  }
  // Near misses must get the full picture: a foreign tag, the tag of a size one larger, the right
  // tag without its quotes, and a header with no tag in it.
  for (const std::string& Tags :
       {std::string("\"other\""), Service.PictureEtag({42, 65, TOutputFormat::Png}),
        Tag.substr(1, Tag.size() - 2), std::string("")})
    EXPECT_EQ(Service.Handle(GetIfNoneMatch("/42.png?size=64", Tags)).result(), http::status::ok)
        << Tags;
}

TEST_F(AvatarService, HeadGetsTheHeadersOfGetWithoutTheBody) {
  // The targets reach both places where a HEAD gets its length: MakePicture for the two pictures,
  // and the end of Answer for the page, the health check, the 404 and the 400.
  for (const char* Target : {"/42.png", "/text/x.svg?size=9", "/", "/healthz", "/nope", "/x.png"}) {
    const THttpResponse Full = Service.Handle(Get(Target));
    const THttpResponse Head = Service.Handle(Request(http::verb::head, Target));
    EXPECT_EQ(Head.result(), Full.result()) << Target;
    EXPECT_TRUE(Head.body().empty()) << Target;
    EXPECT_EQ(Header(Head, http::field::content_length), std::to_string(Full.body().size()))
        << Target;
    // Where GET sends no ETag, as for an error, both sides read as "" and HEAD must not add one.
    for (http::field Field :
         {http::field::content_type, http::field::etag, http::field::cache_control})
      EXPECT_EQ(Header(Head, Field), Header(Full, Field)) << Target;
  }
}

// What the URL alone decides is cached for a moment, so that a cache in front answers a
// flood of one bad URL; nothing else is.
TEST_F(AvatarService, RefusesWithOneLineOfPlainText) {
  const std::string Brief = "public, max-age=60";
  // Some rows would break two rules, and so fix the order of the checks. POST to an unknown path
  // is 404, not 405; OPTIONS on /abc.png is 405, though GET there is 400. The last target is 6 +
  // 8192 + 4 = 8202 characters, over the limit of 8192, and its length is judged before its route.
  const struct {
    http::verb Method;
    std::string Target;
    http::status Status;
    std::string Caching;
  } Cases[] = {
      {http::verb::get, "/abc.png", http::status::bad_request, Brief},
      {http::verb::get, "/1.png?size=2000", http::status::bad_request, Brief},
      {http::verb::get, "/1.gif", http::status::bad_request, Brief},
      {http::verb::head, "/hash/12.png", http::status::bad_request, Brief},
      // Refused by nginx in front, and so here too.
      {http::verb::get, "/text/a%00b.png", http::status::bad_request, Brief},
      {http::verb::get, "/text/..%2F..%2Fx.png", http::status::bad_request, Brief},
      {http::verb::get, "/a/b/c", http::status::not_found, Brief},
      {http::verb::post, "/a/b/c", http::status::not_found, Brief},
      {http::verb::post, "/1.png", http::status::method_not_allowed, "no-store"},
      {http::verb::put, "/", http::status::method_not_allowed, "no-store"},
      {http::verb::delete_, "/healthz", http::status::method_not_allowed, "no-store"},
      {http::verb::options, "/abc.png", http::status::method_not_allowed, "no-store"},
      {http::verb::get, "/text/" + std::string(MaxTargetLength, 'a') + ".png",
       http::status::uri_too_long, "no-store"},
  };
  for (const auto& Case : Cases) {
    const THttpResponse Response = Service.Handle(Request(Case.Method, Case.Target));
    EXPECT_EQ(Response.result(), Case.Status) << Case.Target;
    EXPECT_EQ(Header(Response, http::field::content_type), "text/plain; charset=utf-8");
    EXPECT_EQ(Header(Response, http::field::cache_control), Case.Caching) << Case.Target;
    if (Case.Method != http::verb::head) {
      EXPECT_FALSE(Response.body().empty());
      // The first line end must be the last byte, which makes the body one whole line.
      EXPECT_EQ(Response.body().find('\n'), Response.body().size() - 1) << Response.body();
    }
    // Allow belongs to the 405 alone; for the other statuses the field must be absent.
    EXPECT_EQ(Header(Response, http::field::allow),
              Case.Status == http::status::method_not_allowed ? "GET, HEAD" : "");
  }
  // The text names the limit of this service, 1024, and not a fixed one.
  EXPECT_EQ(Service.Handle(Get("/1.png?size=0")).body(),
            "size must be a whole number from 1 to 1024\n");
}

TEST_F(AvatarService, RefusesFramingThatAProxyCouldReadOtherwiseAndCloses) {
  // Starts from a target that is answered 200, so that a refusal can only come from the framing.
  // The default Host is taken out first, and insert keeps repeated names, so a row holds just the
  // fields it lists, in their order.
  const auto With = [](std::vector<std::pair<http::field, std::string>> Fields,
                       unsigned Version = 11) {
    THttpRequest Result = Get("/1.svg");
    Result.version(Version);
    Result.erase(http::field::host);
    for (const auto& [Field, Value] : Fields)
      Result.insert(Field, Value);
    return Result;
  };
  const std::string Host = "quiltmark.test";
  // The last coding over all the field lines decides: "chunked" followed by a line "gzip" is
  // refused, while "gzip, Chunked" passes, as case does not matter. HTTP/1.0 may leave out the
  // Host but not send two, even if they are equal.
  const struct {
    std::string Name;
    THttpRequest Request;
    bool Refused;
  } Cases[] = {
      {"gzip", With({{http::field::host, Host}, {http::field::transfer_encoding, "gzip"}}), true},
      {"chunked, then gzip",
       With({{http::field::host, Host}, {http::field::transfer_encoding, "chunked, gzip"}}), true},
      {"chunked in the first field only",
       With({{http::field::host, Host},
             {http::field::transfer_encoding, "chunked"},
             {http::field::transfer_encoding, "gzip"}}),
       true},
      {"no Host", With({}), true},
      {"two Hosts", With({{http::field::host, Host}, {http::field::host, "other.test"}}), true},
      {"two Hosts, HTTP/1.0", With({{http::field::host, Host}, {http::field::host, Host}}, 10),
       true},
      {"gzip, then chunked",
       With({{http::field::host, Host}, {http::field::transfer_encoding, "gzip, Chunked"}}), false},
      {"one Host", With({{http::field::host, Host}}), false},
      {"no Host, HTTP/1.0", With({}, 10), false},
      // HTTP/1.0 has no transfer codings: such framing is faulty, whatever the coding.
      {"chunked, HTTP/1.0", With({{http::field::transfer_encoding, "chunked"}}, 10), true},
      {"gzip, then chunked, HTTP/1.0",
       With({{http::field::host, Host}, {http::field::transfer_encoding, "gzip, chunked"}}, 10),
       true},
  };
  for (const auto& Case : Cases) {
    // Answer and not Handle, because Close is lost once only the response is returned. The status
    // is settled here already, before a picture is drawn.
    const TAnswer Answer = Service.Answer(Case.Request, {});
    EXPECT_EQ(Answer.Response.result(), Case.Refused ? http::status::bad_request : http::status::ok)
        << Case.Name << ": " << Answer.Response.body();
    // Close must also stay false for an accepted request, or each such answer would cost its
    // client the connection.
    EXPECT_EQ(Answer.Close, Case.Refused) << Case.Name;
  }
}

TEST_F(AvatarService, RefusesLargePicturesPastItsMemoryButNeverTheSmallAnswers) {
  constexpr std::size_t MiB = std::size_t(1) << 20;
  const TAvatarService Limited(TServiceSettings{4096, 64 * MiB});
  // The size and format that the large rows below ask for, so their limits can be written to the
  // byte. The check that follows expects at least eight bytes for each of the 1024 x 1024 pixels.
  const std::size_t Large = PictureMemory({1, 1024, TOutputFormat::Bmp});
  const std::size_t Small = PictureMemory({1, 64, TOutputFormat::Png});
  EXPECT_GE(Large, std::size_t(8) * MiB);  // the raster and the file
  EXPECT_LT(Small, 64 * 1024u);
  // Of the 64 MiB, large pictures may take 56 together. With 56 MiB - Large in use, one more
  // brings them to exactly 56 and fits; one byte more in use and it is refused. Small pictures
  // count against a large one only past their own 8 MiB, hence the row with 8 MiB + 1, while with
  // no large one in hand they may fill all 64. An SVG weighs as a small picture even at size 4096.
  const struct {
    std::string Target;
    TPictureLoad InUse;  // large, small
    http::status Status;
  } Cases[] = {
      {"/1.bmp?size=1024", {0, 0}, http::status::ok},
      {"/1.bmp?size=1024", {64 * MiB - 8 * MiB - Large, 0}, http::status::ok},
      // An eighth is kept for small pictures.
      {"/1.bmp?size=1024", {64 * MiB - 8 * MiB - Large + 1, 0}, http::status::service_unavailable},
      {"/1.bmp?size=1024", {0, 8 * MiB}, http::status::ok},
      {"/1.bmp?size=1024", {64 * MiB - 8 * MiB - Large, 1}, http::status::ok},
      {"/1.bmp?size=1024",
       {64 * MiB - 8 * MiB - Large, 8 * MiB + 1},
       http::status::service_unavailable},
      {"/1.png?size=64", {0, 8 * MiB - Small}, http::status::ok},
      {"/1.png?size=64", {56 * MiB, 8 * MiB - Small + 1}, http::status::service_unavailable},
      {"/1.png?size=64", {0, 64 * MiB - Small}, http::status::ok},
      {"/1.png?size=64", {0, 64 * MiB - Small + 1}, http::status::service_unavailable},
      // Whatever one large picture holds, small ones keep their eighth.
      {"/1.png?size=64", {128 * MiB, 0}, http::status::ok},
      {"/1.svg?size=4096", {128 * MiB, 8 * MiB - 16 * 1024}, http::status::ok},
      // Larger than all of it: made when no other large one is in hand.
      {"/1.png?size=4096", {0, 0}, http::status::ok},
      {"/1.png?size=4096", {0, 1}, http::status::ok},
      {"/1.png?size=4096", {Large, 0}, http::status::service_unavailable},
      // Nothing else is refused for memory.
      {"/healthz", {64 * MiB, 64 * MiB}, http::status::ok},
      {"/", {64 * MiB, 64 * MiB}, http::status::ok},
      {"/nope", {64 * MiB, 64 * MiB}, http::status::not_found},
      {"/1.png?size=5000", {64 * MiB, 64 * MiB}, http::status::bad_request},
  };
  for (const auto& Case : Cases) {
    // Only decides and renders nothing, so even the 4096 pictures cost no drawing here.
    const TAnswer Answer = Limited.Answer(Get(Case.Target), {Case.InUse});
    EXPECT_EQ(Answer.Response.result(), Case.Status)
        << Case.Target << " beside " << Case.InUse.Large << " + " << Case.InUse.Small;
    // A picture is left to make only for an accepted picture target. The page and the health check
    // are 200 too, but come back whole; their targets have no dot, which is how the rows are told
    // apart.
    EXPECT_EQ(Answer.Picture.has_value(),
              Case.Target.find('.') != std::string::npos && Case.Status == http::status::ok)
        << Case.Target;
    EXPECT_EQ(Header(Answer.Response, http::field::retry_after),
              Case.Status == http::status::service_unavailable ? "1" : "");
  }
  // Nor a picture the client has: 304 before anything is counted.
  const std::string Tag = Limited.PictureEtag({1, 1024, TOutputFormat::Bmp});
  // This load would refuse the picture if it had to be made. The tag is compared before the room
  // is weighed, and an answer without a picture leaves the caller nothing to count.
  const TAnswer Cached = Limited.Answer(GetIfNoneMatch("/1.bmp?size=1024", Tag), {{64 * MiB, 0}});
  EXPECT_EQ(Cached.Response.result(), http::status::not_modified);
  EXPECT_EQ(Cached.Memory, 0u);

  // Made, a picture counts its file only.
  TRenderContext Context;
  TAnswer Made = Limited.Answer(Get("/1.bmp?size=1024"), {});
  // Until the picture is made, Memory is the full cost that the caller has to count while it is
  // drawn.
  EXPECT_EQ(Made.Memory, Large);
  TAvatarService::MakePicture(Made, Context);
  // MakePicture needs a picture to be there and takes it out when done, so a caller can tell a
  // finished answer from one still to make.
  EXPECT_FALSE(Made.Picture);
  EXPECT_EQ(Made.Response.body(), EncodeIdenticon(1, 1024, TOutputFormat::Bmp));
  EXPECT_EQ(Made.Memory, Made.Response.body().size());
  // A HEAD for a picture is drawn as well, since the length of the file is known only then. It
  // uses the context of the picture before, which must not change the result.
  TAnswer Head = Limited.Answer(Request(http::verb::head, "/1.bmp?size=1024"), {});
  TAvatarService::MakePicture(Head, Context);
  EXPECT_EQ(Header(Head.Response, http::field::content_length),
            std::to_string(Made.Response.body().size()));
  // The body is cleared before Memory is taken from its size, so a HEAD answer holds nothing while
  // it is sent.
  EXPECT_EQ(Head.Memory, 0u);
}

TEST_F(AvatarService, ServesThePageAndTheHealthCheck) {
  const THttpResponse Page = Service.Handle(Get("/"));
  EXPECT_EQ(Page.result(), http::status::ok);
  EXPECT_EQ(Header(Page, http::field::content_type), "text/html; charset=utf-8");
  EXPECT_TRUE(Page.body().starts_with("<!doctype html>"));
  // The service's largest size is written into the page, and the next check looks for template
  // marks left unfilled.
  EXPECT_NE(Page.body().find("max=\"1024\""), std::string::npos);
  EXPECT_EQ(Page.body().find("{{"), std::string::npos);
  // Nothing from elsewhere, and a policy that would refuse it anyway.
  EXPECT_EQ(Page.body().find("http:"), std::string::npos);
  EXPECT_EQ(Page.body().find("https:"), std::string::npos);
  EXPECT_TRUE(Page["Content-Security-Policy"].starts_with("default-src 'none'"));
  // The one script runs by its hash, and nothing else would.
  const std::string& Body = Page.body();
  // Skips the eight characters of the opening tag. A browser hashes exactly the text between the
  // tags, blanks and line ends included, so the cut must be exact.
  const std::size_t Start = Body.find("<script>") + 8;
  const std::string Script = Body.substr(Start, Body.find("</script>") - Start);
  // The text looked for runs from the separator before script-src to the one after the hash, so
  // the hash has to be the only source in that directive.
  EXPECT_NE(Page["Content-Security-Policy"].find("; script-src 'sha256-" + Base64(Sha256(Script)) +
                                                 "'; "),
            std::string::npos)
      << Page["Content-Security-Policy"];
  EXPECT_EQ(Page["Content-Security-Policy"].find("unsafe-eval"), std::string::npos);
  // Looks for the whole phrase, so this check says nothing of 'unsafe-inline' under another
  // directive.
  EXPECT_EQ(Page["Content-Security-Policy"].find("script-src 'unsafe-inline'"), std::string::npos);
  const std::string Tag = Header(Page, http::field::etag);
  EXPECT_EQ(Service.Handle(GetIfNoneMatch("/", Tag)).result(), http::status::not_modified);
  // Another largest size makes another page, and the page's tag is made from its text. A browser
  // that asks again with the old tag therefore gets the new page.
  EXPECT_NE(TAvatarService({64}).Handle(Get("/")).body(), Page.body());
  EXPECT_NE(Header(TAvatarService({64}).Handle(Get("/")), http::field::etag), Tag);

  const THttpResponse Health = Service.Handle(Get("/healthz"));
  EXPECT_EQ(Health.result(), http::status::ok);
  EXPECT_EQ(Health.body(), "ok\n");
}

TEST_F(AvatarService, AnswersInTheRequestsVersion) {
  // Responses are built as HTTP/1.1 and given the request's version at the end of Answer, for a
  // picture and an error alike.
  EXPECT_EQ(Service.Handle(Request(http::verb::get, "/1.svg", 10)).version(), 10u);
  EXPECT_EQ(Service.Handle(Request(http::verb::get, "/nope", 10)).version(), 10u);
  EXPECT_EQ(Service.Handle(Request(http::verb::get, "/1.svg", 11)).version(), 11u);
}

TEST(IfNoneMatchNames, ComparesEachTagOfTheListWeakly) {
  // The quotes are part of the tag and case matters in it, so a without quotes and "A" do not
  // match. Only a capital W/ marks a weak tag. Empty list items are passed over, and two tags with
  // no comma between them are read as one that matches nothing.
  const struct {
    std::string Header;
    bool Names;
  } Cases[] = {
      {"\"a\"", true},
      {"W/\"a\"", true},
      {"\"b\", \"a\"", true},
      {"\t\"a\"\t,\"b\"", true},
      {"*", true},
      {" * ", true},
      {"\"b\"", false},
      {"a", false},
      {"\"a", false},
      {"\"A\"", false},
      {"", false},
      {",,", false},
      {"w/\"a\"", false},
      {"\"b\" \"a\"", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IfNoneMatchNames(Case.Header, "\"a\""), Case.Names) << Case.Header;
}

}  // namespace quiltmark
