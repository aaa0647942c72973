#include "png_file.h"

#include <libdeflate.h>

#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

#include "stream_errors.h"

namespace quiltmark {

namespace {

void PutBigEndian32(std::string& Out, std::uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out += char(Value >> Shift & 0xFF);
}

// One chunk: length, type, data, and the CRC of type and data.
// Precondition: Data.size() < 2^31, the largest length PNG allows.
void AppendChunk(std::string& Png, const char (&Type)[5], std::string_view Data) {
  assert(Data.size() <= 0x7FFFFFFFu);
  PutBigEndian32(Png, std::uint32_t(Data.size()));
  const std::size_t TypeStart = Png.size();
  Png.append(Type, 4);
  Png.append(Data);
  PutBigEndian32(Png, libdeflate_crc32(0, Png.data() + TypeStart, 4 + Data.size()));
}

std::string HeaderData(const TBitmap32& Bitmap, int Depth, int ColourType) {
  std::string Data;
  PutBigEndian32(Data, std::uint32_t(Bitmap.Width()));
  PutBigEndian32(Data, std::uint32_t(Bitmap.Height()));
  Data += char(Depth);       // bits per channel, or per palette index
  Data += char(ColourType);  // 3 palette, 6 red, green, blue, alpha
  Data += char(0);           // deflate
  Data += char(0);           // the five standard row filters
  Data += char(0);           // not interlaced
  return Data;
}

}  // namespace

// The colours of a raster of at most 256 of them, in the order they first appear, and
// each colour's index by an open-addressed table four times the palette's largest size.
class TPalette {
public:
  // False when the raster has more than 256 colours.
  bool Collect(const TBitmap32& Bitmap) {
    FSlots.fill(Slot{0, Empty});
    FCount = 0;
    const TColor32* Pixel = Bitmap.Bits();
    const TColor32* End = Pixel + Bitmap.PixelCount();
    for (TColor32 Last = ~*Pixel; Pixel != End; ++Pixel) {
      if (*Pixel == Last)  // most pixels repeat their left neighbour
        continue;
      Last = *Pixel;
      Slot& S = Find(Last);
      if (S.Index == Empty) {
        if (FCount == 256)
          return false;
        S = {Last, std::int16_t(FCount)};
        FColours[std::size_t(FCount++)] = Last;
      }
    }
    return true;
  }

  int Count() const { return FCount; }
  TColor32 Colour(int Index) const { return FColours[std::size_t(Index)]; }
  // Precondition: Colour is one of the collected ones.
  std::uint8_t IndexOf(TColor32 Colour) const {
    return std::uint8_t(const_cast<TPalette*>(this)->Find(Colour).Index);
  }

private:
  static constexpr std::int16_t Empty = -1;
  struct Slot {
    TColor32 Colour;
    std::int16_t Index;
  };

  Slot& Find(TColor32 Colour) {
    std::uint32_t H = (Colour * 0x9E3779B1u) >> 22;
    while (FSlots[H].Index != Empty && FSlots[H].Colour != Colour)
      H = (H + 1) & 1023;
    return FSlots[H];
  }

  std::array<Slot, 1024> FSlots;
  std::array<TColor32, 256> FColours;
  int FCount = 0;
};

namespace {

int DepthFor(int Colours) { return Colours <= 2 ? 1 : Colours <= 4 ? 2 : Colours <= 16 ? 4 : 8; }

// The palette and, where a colour is not opaque, the alphas up to the last such.
void AppendPaletteChunks(std::string& Png, const TPalette& Palette) {
  std::string Colours, Alphas;
  std::size_t Translucent = 0;
  for (int I = 0; I < Palette.Count(); ++I) {
    const TColor32 C = Palette.Colour(I);
    Colours += char(RedComponent(C));
    Colours += char(GreenComponent(C));
    Colours += char(BlueComponent(C));
    Alphas += char(AlphaComponent(C));
    if (AlphaComponent(C) != 255)
      Translucent = std::size_t(I) + 1;
  }
  AppendChunk(Png, "PLTE", Colours);
  if (Translucent > 0)
    AppendChunk(Png, "tRNS", std::string_view(Alphas).substr(0, Translucent));
}

// Each row: filter 0 (none), then the indices packed from the high bits of each byte.
void AddIndexedRows(TDeflater& Deflater, const TBitmap32& Bitmap, const TPalette& Palette,
                    int Depth) {
  const std::size_t Width = std::size_t(Bitmap.Width());
  const std::size_t RowBytes = 1 + (Width * std::size_t(Depth) + 7) / 8;
  Deflater.Start(RowBytes * std::size_t(Bitmap.Height()));
  std::vector<unsigned char> Row(RowBytes);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    const TColor32* Line = Bitmap.ScanLine(Y);
    unsigned char* Out = Row.data() + 1;
    TColor32 Last = ~Line[0];
    unsigned Index = 0, Bits = 0, Filled = 0;
    for (std::size_t X = 0; X < Width; ++X) {
      if (Line[X] != Last) {
        Last = Line[X];
        Index = Palette.IndexOf(Last);
      }
      Bits = Bits << Depth | Index;
      Filled += unsigned(Depth);
      if (Filled == 8) {
        *Out++ = std::uint8_t(Bits);
        Bits = Filled = 0;
      }
    }
    if (Filled > 0)
      *Out = std::uint8_t(Bits << (8 - Filled));
    Deflater.Add(Row.data(), Row.size());
  }
}

// Each row: filter 2 (up), then every byte minus the byte above it (the row above the
// first counts as zeros): most rows of a picture repeat the row above.
void AddRgbaRows(TDeflater& Deflater, const TBitmap32& Bitmap) {
  const std::size_t Width = std::size_t(Bitmap.Width());
  std::vector<unsigned char> Row(1 + 4 * Width);
  Row[0] = 2;
  Deflater.Start(Row.size() * std::size_t(Bitmap.Height()));
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    const TColor32* Line = Bitmap.ScanLine(Y);
    const TColor32* Above = Y > 0 ? Bitmap.ScanLine(Y - 1) : nullptr;
    unsigned char* Out = Row.data() + 1;
    for (std::size_t X = 0; X < Width; ++X, Out += 4) {
      const TColor32 C = Line[X];
      const TColor32 U = Above ? Above[X] : 0;
      Out[0] = std::uint8_t(RedComponent(C) - RedComponent(U));
      Out[1] = std::uint8_t(GreenComponent(C) - GreenComponent(U));
      Out[2] = std::uint8_t(BlueComponent(C) - BlueComponent(U));
      Out[3] = std::uint8_t(AlphaComponent(C) - AlphaComponent(U));
    }
    Deflater.Add(Row.data(), Row.size());
  }
}

}  // namespace

TPngEncoder::TPngEncoder(TDeflateLevel Level)
    : FDeflater(Level), FPalette(std::make_unique<TPalette>()) {}

TPngEncoder::~TPngEncoder() = default;

std::string TPngEncoder::Encode(const TBitmap32& Bitmap) {
  if (Bitmap.Empty()) {
    const std::string Sides =
        std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height());
    throw EWriteError(
        "Bild mit " + Sides + " Pixeln ist zu klein für eine PNG-Datei (mindestens 1 x 1)", {}, 0,
        "a " + Sides + " picture is too small for a PNG file (at least 1 x 1)");
  }
  std::string Png("\x89PNG\r\n\x1a\n", 8);
  if (FPalette->Collect(Bitmap)) {
    const int Depth = DepthFor(FPalette->Count());
    AppendChunk(Png, "IHDR", HeaderData(Bitmap, Depth, 3));
    AppendPaletteChunks(Png, *FPalette);
    AddIndexedRows(FDeflater, Bitmap, *FPalette, Depth);
  } else {
    AppendChunk(Png, "IHDR", HeaderData(Bitmap, 8, 6));
    AddRgbaRows(FDeflater, Bitmap);
  }
  const std::string Compressed = FDeflater.Finish();
  constexpr std::size_t LargestChunk = 1u << 30;
  for (std::size_t Start = 0; Start < Compressed.size(); Start += LargestChunk)
    AppendChunk(Png, "IDAT", std::string_view(Compressed).substr(Start, LargestChunk));
  AppendChunk(Png, "IEND", {});
  return Png;
}

TPngEncoder& ThreadPngEncoder(TDeflateLevel Level) {
  thread_local TPngEncoder Fastest(TDeflateLevel::Fastest);
  thread_local TPngEncoder Smallest(TDeflateLevel::Smallest);
  return Level == TDeflateLevel::Fastest ? Fastest : Smallest;
}

std::string EncodePng(const TBitmap32& Bitmap, TDeflateLevel Level) {
  return ThreadPngEncoder(Level).Encode(Bitmap);
}

}  // namespace quiltmark
