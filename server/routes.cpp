#include "routes.h"

#include <algorithm>
#include <optional>

#include "ascii_text.h"
#include "integer_text.h"
#include "value_from_text.h"

namespace quiltmark {

namespace {

// Every "%" must be followed by two hexadecimal digits.
std::optional<std::string> PercentDecoded(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '%') {
      Result += Text[I];
      continue;
    }
    if (I + 2 >= Text.size())
      return std::nullopt;
    const int High = HexDigit(Text[I + 1]), Low = HexDigit(Text[I + 2]);
    if (High < 0 || Low < 0)
      return std::nullopt;
    Result += char(High * 16 + Low);
    I += 2;
  }
  return Result;
}

// Why a proxy in front would refuse the path, as nginx does: a "%" that does not read,
// a NUL, or ".." segments of the decoded path (empty segments merged) that climb above
// the root. Answering these alike keeps an answer from depending on the way it came.
std::optional<std::string> ProxyRefusal(std::string_view Path) {
  const std::optional<std::string> Decoded = PercentDecoded(Path);
  if (!Decoded)
    return "bad percent-encoding";
  if (Decoded->find('\0') != std::string::npos)
    return "a NUL in the path";
  int Depth = 0;
  std::string_view Rest = *Decoded;
  while (!Rest.empty()) {
    const std::size_t Slash = Rest.find('/');
    const std::string_view Segment = Rest.substr(0, Slash);
    Rest = Slash == std::string_view::npos ? std::string_view() : Rest.substr(Slash + 1);
    if (Segment == "..") {
      if (--Depth < 0)
        return "the path climbs above the root";
    } else if (!Segment.empty() && Segment != ".") {
      ++Depth;
    }
  }
  return std::nullopt;
}

TRoute NotFound() { return {}; }

TRoute BadRequest(std::string Reason) {
  TRoute Route;
  Route.Kind = TRouteKind::BadRequest;
  Route.Reason = std::move(Reason);
  return Route;
}

// Reads the picture's size from the query into Size, or returns why it cannot.
std::optional<std::string> ReadSize(std::string_view Query, int MaxSize, int& Size) {
  const std::string RangeReason =
      "size must be a whole number from 1 to " + std::to_string(MaxSize);
  bool Seen = false;
  while (!Query.empty()) {
    const std::size_t End = Query.find('&');
    const std::string_view Parameter = Query.substr(0, End);
    Query = End == std::string_view::npos ? std::string_view() : Query.substr(End + 1);

    const std::size_t Equals = Parameter.find('=');
    const std::optional<std::string> Name = PercentDecoded(Parameter.substr(0, Equals));
    if (!Name || *Name != "size")
      continue;
    if (Seen)
      return "size is given more than once";
    Seen = true;
    const std::optional<std::string> Text =
        PercentDecoded(Equals == std::string_view::npos ? "" : Parameter.substr(Equals + 1));
    if (!Text)
      return "bad percent-encoding in the size";
    std::uint32_t Number;
    if (!TryParseDecimal(*Text, Number) || Number < 1 || Number > std::uint32_t(MaxSize))
      return RangeReason;
    Size = int(Number);
  }
  return std::nullopt;
}

// The value that Name (still percent-encoded) stands for, or the reason it has none.
std::optional<std::string> ReadRouteValue(TValueKind Kind, std::string_view Name,
                                          std::int32_t& Value) {
  const std::optional<std::string> Text = PercentDecoded(Name);
  if (!Text)
    return "bad percent-encoding";
  const TValueReading Reading = ReadValue(Kind, *Text);
  if (!Reading.Failure.empty())
    return std::string(Reading.Failure);
  Value = Reading.Value;
  return std::nullopt;
}

// The path of a target in absolute form ("http://host:8080/a?b" gives "/a?b").
std::string_view OriginForm(std::string_view Target) {
  for (std::string_view Scheme : {"http://", "https://"}) {
    if (!EqualIgnoringAsciiCase(Target.substr(0, Scheme.size()), Scheme))
      continue;
    const std::string_view Rest = Target.substr(Scheme.size());
    const std::size_t PathStart = Rest.find_first_of("/?");
    return PathStart == std::string_view::npos ? "/" : Rest.substr(PathStart);
  }
  return Target;
}

}  // namespace

TRoute RouteTarget(std::string_view Target, int MaxSize) {
  Target = OriginForm(Target);
  const std::size_t QueryStart = Target.find('?');
  const std::string_view Path = Target.substr(0, QueryStart);
  const std::string_view Query =
      QueryStart == std::string_view::npos ? std::string_view() : Target.substr(QueryStart + 1);

  if (std::optional<std::string> Reason = ProxyRefusal(Path))
    return BadRequest(std::move(*Reason));
  if (Path == "/") {
    TRoute Route;
    Route.Kind = TRouteKind::Page;
    return Route;
  }
  if (Path == "/healthz") {
    TRoute Route;
    Route.Kind = TRouteKind::Health;
    return Route;
  }
  if (!Path.starts_with('/'))
    return NotFound();

  TValueKind Kind = TValueKind::Number;
  std::string_view Rest = Path.substr(1);
  for (const auto& [Prefix, PrefixKind] :
       {std::pair{std::string_view("text/"), TValueKind::Text},
        std::pair{std::string_view("email/"), TValueKind::Email},
        std::pair{std::string_view("hash/"), TValueKind::Digest}}) {
    if (Rest.starts_with(Prefix)) {
      Kind = PrefixKind;
      Rest.remove_prefix(Prefix.size());
      break;
    }
  }

  TRoute Route;
  Route.Kind = TRouteKind::Picture;
  Route.Picture.Size = std::min(DefaultPictureSize, MaxSize);
  const std::size_t Dot = Rest.rfind('.');
  if (Kind == TValueKind::Number) {
    // A number is one path segment: anything deeper is some other path.
    if (Rest.find('/') != std::string_view::npos)
      return NotFound();
    // Without an extension only a value is worth a word on what is missing.
    if (Dot == std::string_view::npos) {
      if (ReadRouteValue(Kind, Rest, Route.Picture.Value))
        return NotFound();
      return BadRequest(std::string("no extension: add ") + std::string(AcceptedExtensionsText()));
    }
  } else if (Dot == std::string_view::npos) {
    return BadRequest(std::string("no extension: add ") + std::string(AcceptedExtensionsText()));
  }

  const std::optional<TOutputFormat> Format = FormatFromExtension(Rest.substr(Dot + 1));
  if (!Format)
    return BadRequest(std::string("unknown extension: use ") +
                      std::string(AcceptedExtensionsText()));
  Route.Picture.Format = *Format;
  if (std::optional<std::string> Reason =
          ReadRouteValue(Kind, Rest.substr(0, Dot), Route.Picture.Value))
    return BadRequest(std::move(*Reason));
  if (std::optional<std::string> Reason = ReadSize(Query, MaxSize, Route.Picture.Size))
    return BadRequest(std::move(*Reason));
  return Route;
}

}  // namespace quiltmark
