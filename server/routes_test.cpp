/*
 * Feeds literal request targets to RouteTarget and checks the kind, picture request or reason that
 * comes back, with no server running. The three larger tests walk local tables whose failure
 * messages name the row. Expected values of texts and addresses come from ValueFromText, so those
 * rows pin which decoded string the route stands for, not how a string becomes a number. The tests
 * share just a size limit and a small builder, so they can run in any order.
 */
#include "routes.h"

#include <gtest/gtest.h>

#include <string>

#include "value_from_text.h"

namespace quiltmark {

namespace {

// Above the default of 256, so targets without a size give 256 unclamped. The rows with 1024, 1025
// and "from 1 to 1024" depend on this number and must change with it.
constexpr int MaxSize = 1024;

// The braces fill TPictureRequest in declaration order; swapping its Value and Size would still
// compile and mix them up here.
TPictureRequest Picture(std::int32_t Value, int Size, TOutputFormat Format) {
  return {Value, Size, Format};
}

}  // namespace

// Hexadecimal covers all 32 bits, so 0xFFFFFFFF wraps to -1, while decimal must fit the signed
// range. A digest gives its first eight digits as a signed number: 0xAAAAAAAA is 2863311530, less
// 2^32 is -1431655766. Addresses are trimmed and lowercased before they are valued, texts are not.
TEST(RouteTarget, ReadsEachKindOfValueAsTheCommandDoes) {
  const auto Png = TOutputFormat::Png, Svg = TOutputFormat::Svg, Bmp = TOutputFormat::Bmp;
  // Target owns its characters because the digest rows are concatenated; a view of such a
  // temporary would dangle once the table is built.
  const struct {
    std::string Target;
    TPictureRequest Expected;
  } Cases[] = {
      {"/42.png", Picture(42, 256, Png)},
      {"/-42.png", Picture(-42, 256, Png)},
      {"/+7.png", Picture(7, 256, Png)},
      {"/0x1F.svg", Picture(31, 256, Svg)},
      {"/$1f.bmp", Picture(31, 256, Bmp)},
      {"/%2410.png", Picture(16, 256, Png)},  // "$10", escaped
      {"/-x10.png", Picture(-16, 256, Png)},
      {"/0xFFFFFFFF.png", Picture(-1, 256, Png)},
      {"/-2147483648.png", Picture(INT32_MIN, 256, Png)},
      {"/%20%207.png", Picture(7, 256, Png)},  // leading spaces, as the window allows
      {"/42.PNG", Picture(42, 256, Png)},
      {"/42.Svg?size=64", Picture(42, 64, Svg)},
      {"/text/Ada%20Lovelace.png", Picture(ValueFromText("Ada Lovelace"), 256, Png)},
      {"/text/J%C3%BCrgen.png", Picture(ValueFromText("J\xc3\xbcrgen"), 256, Png)},
      {"/text/J.R.R.png", Picture(ValueFromText("J.R.R"), 256, Png)},  // the last dot counts
      {"/text/a+b.png", Picture(ValueFromText("a+b"), 256, Png)},      // "+" is no blank
      {"/text/a/b.svg", Picture(ValueFromText("a/b"), 256, Svg)},
      {"/text/a%2Fb.svg", Picture(ValueFromText("a/b"), 256, Svg)},
      {"/text/../x.png", Picture(ValueFromText("../x"), 256, Png)},  // stays under the root
      {"/text/%5C..%5C..%5Cx.png", Picture(ValueFromText("\\..\\..\\x"), 256, Png)},
      {"/text/42.png", Picture(ValueFromText("42"), 256, Png)},  // a text, not a number
      {"/text/.png", Picture(ValueFromText(""), 256, Png)},
      {"/email/Jane.Doe@Example.com.png", Picture(ValueFromText("jane.doe@example.com"), 256, Png)},
      {"/email/%20jane%40example.com%0A.svg", Picture(ValueFromText("jane@example.com"), 256, Svg)},
      {"/hash/" + std::string(64, 'A') + ".png", Picture(INT32_C(-1431655766), 256, Png)},
      {"/hash/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.bmp",
       Picture(INT32_C(-474954686), 256, Bmp)},
      {"http://avatars.example:8080/42.png?size=8", Picture(42, 8, Png)},
      {"HTTP://avatars.example/text/x.png", Picture(ValueFromText("x"), 256, Png)},
  };
  for (const auto& Case : Cases) {
    const TRoute Route = RouteTarget(Case.Target, MaxSize);
    EXPECT_EQ(Route.Kind, TRouteKind::Picture) << Case.Target << ": " << Route.Reason;
    EXPECT_EQ(Route.Picture, Case.Expected) << Case.Target;
  }
}

// The query is split at "&" and "=" before anything is decoded, and the decoded name must equal
// "size" exactly, case included. Empty parameters, as in "?&&size=9&", have an empty name and are
// skipped.
TEST(RouteTarget, TakesTheSizeAndIgnoresOtherParameters) {
  const struct {
    std::string Query;
    int Size;
  } Cases[] = {
      {"", 256},
      {"?", 256},
      {"?size=1", 1},
      {"?size=1024", 1024},
      {"?size=0064", 64},
      {"?s%69ze=32", 32},  // the name escaped
      {"?size=%33%32", 32},
      {"?v=3&size=48&x", 48},
      {"?&&size=9&", 9},
      {"?sizes=9&Size=10&size2=11", 256},
      {"?other=%zz", 256},  // a parameter that is ignored is not read either
  };
  for (const auto& Case : Cases) {
    const TRoute Route = RouteTarget("/1.png" + Case.Query, MaxSize);
    EXPECT_EQ(Route.Kind, TRouteKind::Picture) << Case.Query << ": " << Route.Reason;
    EXPECT_EQ(Route.Picture.Size, Case.Size) << Case.Query;
  }
}

// The order of checks decides the reason. Proxy refusals come first, so "/nothing/%zz" is a bad
// request although its path is otherwise unknown. The extension is read before the value, and
// "/42." has an empty one. For "/text/../../x.png" the depth runs 1, 0, -1 and is refused at the
// second "..".
TEST(RouteTarget, RefusesWhatDoesNotReadWithItsReason) {
  const struct {
    std::string Target;
    // A prefix is enough, since some reasons go on with the accepted extensions or the size limit.
    std::string ReasonStart;
  } Cases[] = {
      {"/abc.png", "not a number"},
      {"/.png", "not a number"},
      {"/1.5.png", "not a number"},
      {"/2147483648.png", "not a number"},
      {"/0x100000000.png", "not a number"},
      {"/--1.png", "not a number"},
      {"/%2B%2B1.png", "not a number"},
      {"/42.gif", "unknown extension"},
      {"/42.", "unknown extension"},
      {"/text/abc.jpeg", "unknown extension"},
      {"/42", "no extension"},
      {"/text/abc", "no extension"},
      {"/email/", "no extension"},
      {"/4%2.png", "bad percent-encoding"},
      {"/4%.png", "bad percent-encoding"},
      {"/text/%C3%g1.png", "bad percent-encoding"},
      {"/email/%20%09.png", "the address is blank"},
      {"/hash/abc.png", "a SHA-256 digest is 64 hexadecimal digits"},
      {"/hash/" + std::string(63, 'a') + "g.png", "a SHA-256 digest is 64 hexadecimal digits"},
      {"/hash/" + std::string(65, 'a') + ".png", "a SHA-256 digest is 64 hexadecimal digits"},
      {"/1.png?size=0", "size must be a whole number from 1 to 1024"},
      {"/1.png?size=1025", "size must be"},
      {"/1.png?size=99999999999999999999999", "size must be"},
      {"/1.png?size=-5", "size must be"},
      {"/1.png?size=+5", "size must be"},
      {"/1.png?size=5px", "size must be"},
      {"/1.png?size=", "size must be"},
      {"/1.png?size", "size must be"},
      {"/1.png?size=5&size=6", "size is given more than once"},
      {"/1.png?size=%3", "bad percent-encoding in the size"},
      // What nginx refuses in front of the service, on any path.
      {"/%", "bad percent-encoding"},
      {"/nothing/%zz", "bad percent-encoding"},
      {"/text/a%00b.png", "a NUL in the path"},
      {"/%00", "a NUL in the path"},
      {"/..", "the path climbs above the root"},
      {"//..", "the path climbs above the root"},
      {"/text/../../x.png", "the path climbs above the root"},
      {"/text/a/../../../x.png", "the path climbs above the root"},
      {"/text/%2e%2E/%2e%2e/x.png", "the path climbs above the root"},
      {"/text/..%2F..%2Fx.png", "the path climbs above the root"},
      {"http://example.com/../x.png", "the path climbs above the root"},
  };
  for (const auto& Case : Cases) {
    const TRoute Route = RouteTarget(Case.Target, MaxSize);
    EXPECT_EQ(Route.Kind, TRouteKind::BadRequest) << Case.Target;
    EXPECT_TRUE(Route.Reason.starts_with(Case.ReasonStart)) << Case.Target << ": " << Route.Reason;
    // The reason is promised to be a single line, whatever the target held.
    EXPECT_EQ(Route.Reason.find('\n'), std::string::npos) << Case.Target;
  }
}

TEST(RouteTarget, FindsThePageTheHealthCheckAndNothingElse) {
  EXPECT_EQ(RouteTarget("/", MaxSize).Kind, TRouteKind::Page);
  EXPECT_EQ(RouteTarget("/?value=3", MaxSize).Kind, TRouteKind::Page);
  EXPECT_EQ(RouteTarget("http://example.com", MaxSize).Kind, TRouteKind::Page);
  EXPECT_EQ(RouteTarget("/healthz", MaxSize).Kind, TRouteKind::Health);
  EXPECT_EQ(RouteTarget("/healthz?x=1", MaxSize).Kind, TRouteKind::Health);
  for (const char* Target :
       {"", "*", "42.png", "/favicon", "/index.html/", "/healthz/", "/a/42.png", "/42.png/",
        "/text", "/robots", "//42.png", "/a/..", "/./x", "http://example.com?x"})
    EXPECT_EQ(RouteTarget(Target, MaxSize).Kind, TRouteKind::NotFound) << Target;
}

// The limit is inclusive and comes from the caller, and the reason quotes it.
TEST(RouteTarget, TheLargestSizeIsTheServicesOwn) {
  EXPECT_EQ(RouteTarget("/1.png?size=16", 16).Picture.Size, 16);
  const TRoute Route = RouteTarget("/1.png?size=17", 16);
  EXPECT_EQ(Route.Kind, TRouteKind::BadRequest);
  EXPECT_EQ(Route.Reason, "size must be a whole number from 1 to 16");
  // Without a size, a service whose pictures are smaller than the default gives its largest.
  EXPECT_EQ(RouteTarget("/1.png", 16).Picture.Size, 16);
}

}  // namespace quiltmark
