// Speed of the renderer, against clearing the same raster and against Cairo filling
// the same polygons.
//
//   Render/<side>     GenerateIdenticon on a fresh TIdentIcon32, as the window does it
//   Clear/<side>      Clear of the same raster, the least any picture can cost
//   CairoFill/<side>  Cairo clearing an ARGB32 surface and filling the same nine
//                     polygon sets per value, even-odd, anti-aliased, same colours
//   Blend2DFill/<side>  the same with Blend2D, the fastest exact rasteriser we know of:
//                     one context kept between pictures, fill_all with the background,
//                     then one even-odd fill_path per patch. Built only where CMake
//                     found Blend2D.
//
//   EncodePng/<side>  the PNG of each picture already drawn, at the default level;
//   EncodePngSmallest/<side>  at the smallest;  EncodeSvg/<side>  the SVG of each value.
//   EncodePngPerCall/<side>  EncodePng at the default level, as the calls without a render
//                     context make their PNGs.
//   EncodeWebp/<side>  the lossless WebP of each picture already drawn, at the default
//                     level;  EncodeWebpSmallest/<side>  at the smallest.
//                     The "bytes" counter is the average file size.
//
// Render, CairoFill, Blend2DFill and the Encode cases do the eight values of RenderValues
// per iteration; the "values" counter tells the closing table to divide by it.
#include <benchmark/benchmark.h>
#include <cairo.h>
#ifdef QUILTMARK_BLEND2D
#include <blend2d/blend2d.h>
#endif

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "identicon.h"
#include "identicon_svg.h"
#include "png_encoder.h"
#include "value_from_text.h"
#include "webp_encoder.h"

namespace quiltmark {

namespace {

// The values of the texts name0 ... name7, spread over the whole 32-bit range as users'
// texts are (numbers below 65536 are grey, and simple pictures would flatter the figures).
const std::array<std::int32_t, 8> RenderValues = [] {
  std::array<std::int32_t, 8> Values;
  for (std::size_t I = 0; I < Values.size(); ++I)
    Values[I] = ValueFromText("name" + std::to_string(I));
  return Values;
}();

void Sides(benchmark::internal::Benchmark* B) {
  for (int Side : {64, 256, 1024, 4096})
    B->Arg(Side);
  B->Unit(benchmark::kMicrosecond);
}

// A raster whose pages are already touched, so no case pays for the first write.
std::unique_ptr<TBitmap32> Raster(int Side) {
  auto Bitmap = std::make_unique<TBitmap32>();
  Bitmap->SetSize(Side, Side);
  Bitmap->Clear(0);
  return Bitmap;
}

void Render(benchmark::State& State) {
  const auto Bitmap = Raster(int(State.range(0)));
  for (auto _ : State) {
    for (std::int32_t Value : RenderValues) {
      TIdentIcon32 Icon;
      Icon.GenerateIdenticon(*Bitmap, Value);
    }
    benchmark::ClobberMemory();
  }
  State.counters["values"] = double(RenderValues.size());
}
BENCHMARK(Render)->Apply(Sides);

void EncodeSides(benchmark::internal::Benchmark* B) {
  for (int Side : {64, 256, 1024})
    B->Arg(Side);
  B->Unit(benchmark::kMicrosecond);
}

void EncodePngAt(benchmark::State& State, TDeflateLevel Level) {
  std::vector<std::unique_ptr<TBitmap32>> Pictures;
  for (std::int32_t Value : RenderValues) {
    Pictures.push_back(Raster(int(State.range(0))));
    TIdentIcon32().GenerateIdenticon(*Pictures.back(), Value);
  }
  TPngEncoder Encoder(Level);
  std::size_t Bytes = 0;
  for (auto _ : State) {
    Bytes = 0;
    for (const auto& Picture : Pictures)
      Bytes += Encoder.Encode(*Picture).size();
  }
  State.counters["values"] = double(RenderValues.size());
  State.counters["bytes"] = double(Bytes) / double(RenderValues.size());
}

void EncodePng(benchmark::State& State) { EncodePngAt(State, TDeflateLevel::Fastest); }
BENCHMARK(EncodePng)->Apply(EncodeSides);

void EncodePngSmallest(benchmark::State& State) { EncodePngAt(State, TDeflateLevel::Smallest); }
BENCHMARK(EncodePngSmallest)->Apply(EncodeSides);

void EncodeWebpAt(benchmark::State& State, TDeflateLevel Level) {
  std::vector<std::unique_ptr<TBitmap32>> Pictures;
  for (std::int32_t Value : RenderValues) {
    Pictures.push_back(Raster(int(State.range(0))));
    TIdentIcon32().GenerateIdenticon(*Pictures.back(), Value);
  }
  std::size_t Bytes = 0;
  for (auto _ : State) {
    Bytes = 0;
    for (const auto& Picture : Pictures)
      Bytes += quiltmark::EncodeWebp(*Picture, Level).size();
  }
  State.counters["values"] = double(RenderValues.size());
  State.counters["bytes"] = double(Bytes) / double(RenderValues.size());
}

void EncodeWebp(benchmark::State& State) { EncodeWebpAt(State, TDeflateLevel::Fastest); }
BENCHMARK(EncodeWebp)->Apply(EncodeSides);

void EncodeWebpSmallest(benchmark::State& State) { EncodeWebpAt(State, TDeflateLevel::Smallest); }
BENCHMARK(EncodeWebpSmallest)->Apply(EncodeSides);

void EncodePngPerCall(benchmark::State& State) {
  std::vector<std::unique_ptr<TBitmap32>> Pictures;
  for (std::int32_t Value : RenderValues) {
    Pictures.push_back(Raster(int(State.range(0))));
    TIdentIcon32().GenerateIdenticon(*Pictures.back(), Value);
  }
  for (auto _ : State)
    for (const auto& Picture : Pictures)
      benchmark::DoNotOptimize(quiltmark::EncodePng(*Picture));
  State.counters["values"] = double(RenderValues.size());
}
BENCHMARK(EncodePngPerCall)->Apply(EncodeSides);

void EncodeSvg(benchmark::State& State) {
  std::size_t Bytes = 0;
  for (auto _ : State) {
    Bytes = 0;
    for (std::int32_t Value : RenderValues)
      Bytes += IdenticonSvg(Value, int(State.range(0))).size();
  }
  State.counters["values"] = double(RenderValues.size());
  State.counters["bytes"] = double(Bytes) / double(RenderValues.size());
}
BENCHMARK(EncodeSvg)->Apply(EncodeSides);

void Clear(benchmark::State& State) {
  const auto Bitmap = Raster(int(State.range(0)));
  for (auto _ : State) {
    Bitmap->Clear(0xFF123456);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Clear)->Apply(Sides);

struct TFill {
  TColor32 Color;
  TArrayOfArrayOfFloatPoint Polygons;
};

struct TPicture {
  TColor32 Background;
  std::vector<TFill> Fills;
};

// The renderer's own polygons, worked out once: Cairo is timed on filling only.
std::vector<TPicture> Pictures(int Side) {
  const TIdentIcon32 Icon;
  std::vector<TPicture> Result;
  for (std::int32_t Value : RenderValues) {
    const TIdenticonDesign Design = DecodeIdenticon(Value);
    TPicture& Picture = Result.emplace_back(TPicture{Design.Background, {}});
    for (const TIdenticonPatch& P : Design.Patches)
      Picture.Fills.push_back(
          {Design.Foreground,
           Icon.PatchPolygons(Side, Side, P.ShapeIndex, float(P.X), float(P.Y), P.Turn, P.Invert)});
  }
  return Result;
}

void SetSource(cairo_t* Cairo, TColor32 C) {
  cairo_set_source_rgb(Cairo, RedComponent(C) / 255.0, GreenComponent(C) / 255.0,
                       BlueComponent(C) / 255.0);
}

void Draw(cairo_t* Cairo, const TPicture& Picture) {
  cairo_set_operator(Cairo, CAIRO_OPERATOR_SOURCE);  // a clear, not a blend
  SetSource(Cairo, Picture.Background);
  cairo_paint(Cairo);
  cairo_set_operator(Cairo, CAIRO_OPERATOR_OVER);
  for (const TFill& Fill : Picture.Fills) {
    cairo_new_path(Cairo);
    for (const TArrayOfFloatPoint& Polygon : Fill.Polygons) {
      cairo_move_to(Cairo, Polygon[0].X, Polygon[0].Y);
      for (std::size_t I = 1; I < Polygon.size(); ++I)
        cairo_line_to(Cairo, Polygon[I].X, Polygon[I].Y);
      cairo_close_path(Cairo);
    }
    SetSource(Cairo, Fill.Color);
    cairo_fill(Cairo);
  }
}

void CairoFill(benchmark::State& State) {
  const int Side = int(State.range(0));
  const std::vector<TPicture> Drawings = Pictures(Side);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
  cairo_t* Cairo = cairo_create(Surface);
  cairo_set_fill_rule(Cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_antialias(Cairo, CAIRO_ANTIALIAS_DEFAULT);
  Draw(Cairo, Drawings[0]);  // touch the surface's pages before timing
  for (auto _ : State) {
    for (const TPicture& Picture : Drawings)
      Draw(Cairo, Picture);
    cairo_surface_flush(Surface);
    benchmark::ClobberMemory();
  }
  if (cairo_status(Cairo) != CAIRO_STATUS_SUCCESS)
    State.SkipWithError(cairo_status_to_string(cairo_status(Cairo)));
  cairo_destroy(Cairo);
  cairo_surface_destroy(Surface);
  State.counters["values"] = double(RenderValues.size());
}
BENCHMARK(CairoFill)->Apply(Sides);

#ifdef QUILTMARK_BLEND2D
// The path is built anew for each patch, as Cairo's is, into one BLPath that keeps its
// memory.
void Draw(BLContext& Context, BLPath& Path, const TPicture& Picture) {
  Context.set_comp_op(BL_COMP_OP_SRC_COPY);  // a clear, not a blend
  Context.fill_all(BLRgba32(Picture.Background));
  Context.set_comp_op(BL_COMP_OP_SRC_OVER);
  for (const TFill& Fill : Picture.Fills) {
    Path.clear();
    for (const TArrayOfFloatPoint& Polygon : Fill.Polygons) {
      Path.move_to(Polygon[0].X, Polygon[0].Y);
      for (std::size_t I = 1; I < Polygon.size(); ++I)
        Path.line_to(Polygon[I].X, Polygon[I].Y);
      Path.close();
    }
    Context.fill_path(Path, BLRgba32(Fill.Color));
  }
}

void Blend2DFill(benchmark::State& State) {
  const int Side = int(State.range(0));
  const std::vector<TPicture> Drawings = Pictures(Side);
  BLImage Image(Side, Side, BL_FORMAT_PRGB32);
  BLContext Context(Image);  // synchronous: every call is done when it returns
  Context.set_fill_rule(BL_FILL_RULE_EVEN_ODD);
  BLPath Path;
  Draw(Context, Path, Drawings[0]);  // touch the image's pages before timing
  for (auto _ : State) {
    for (const TPicture& Picture : Drawings)
      Draw(Context, Path, Picture);
    Context.flush(BL_CONTEXT_FLUSH_SYNC);
    benchmark::ClobberMemory();
  }
  Context.end();
  State.counters["values"] = double(RenderValues.size());
}
BENCHMARK(Blend2DFill)->Apply(Sides);
#endif

}  // namespace

}  // namespace quiltmark
