// Each raster row is drawn in two steps. First every layer that reaches the row works out
// its runs: where it changes the row and with which alphas. Then the row is written:
//
// - A row that every layer draws as the row above (only vertical edges cross it), with
//   no layer starting or ending there, is a copy of the row above.
// - In a raster that fits in the caches, the row is cleared and then painted by each
//   layer in turn, as the layers' own fills would do it.
// - A larger raster has each row written once, from left to right, and nothing of it is
//   read back, so the memory sees each row go by only once. A pixel's colour is then the
//   background blended with each layer's alpha there, in the order of the layers:
//   exactly what clearing the row and painting the layers gives.
//
// For the last, the row is cut into zones by the columns where the layers' bounding boxes
// start and end. Most zones lie under one layer or none: there the layer's runs are
// written over the background directly. Where boxes overlap, the zone is cut further into
// segments over which the set of runs stays the same, and each pixel is blended through
// the layers.
#include "layered_fill.h"

#include <algorithm>
#include <cassert>

#include "blend.h"
#include "scanline_fill.h"

namespace quiltmark {

namespace {

using TRun = TScanlineFill::TRun;

// A layer's place in the row being written: its colour, its columns and the runs not
// passed yet.
struct TCursor {
  TColor32 Color;
  int Left, Right;
  const TRun* Run;
  const TRun* End;
};

// Writes the columns of Run that lie in [First, Last) over the colour Below.
void WriteRun(TColor32* Line, int First, int Last, const TRun& Run, TColor32 Color,
              TColor32 Below) {
  if (Run.Alpha != TRun::Varying) {
    std::fill(Line + First, Line + Last, BlendPixel(Color, std::uint8_t(Run.Alpha), Below));
    return;
  }
  const std::uint8_t* Alphas = Run.Alphas - Run.First;
  for (int X = First; X < Last; ++X)
    Line[X] = BlendPixel(Color, Alphas[X], Below);
}

// Columns [X, End) under one layer only.
void WriteOneLayer(TColor32* Line, int X, int End, TColor32 Background, TCursor& Layer) {
  for (; Layer.Run != Layer.End && Layer.Run->First < End; ++Layer.Run) {
    const int First = std::max(Layer.Run->First, X), Last = std::min(Layer.Run->Last, End);
    if (First >= Last)
      continue;  // passed already
    std::fill(Line + X, Line + First, Background);
    WriteRun(Line, First, Last, *Layer.Run, Layer.Color, Background);
    X = Last;
    if (Layer.Run->Last > End)
      break;  // the run goes on in the next zone
  }
  std::fill(Line + X, Line + End, Background);
}

// The colour of column X: the background blended with every layer whose current run
// lies over X. Precondition: no current run ends at or before X.
TColor32 ColourAt(TColor32 Background, std::span<TCursor* const> Layers, int X) {
  for (const TCursor* Layer : Layers)
    if (Layer->Run != Layer->End && Layer->Run->First <= X) {
      assert(Layer->Run->Last > X);
      Background = BlendPixel(Layer->Color, Layer->Run->AlphaAt(X), Background);
    }
  return Background;
}

// Columns [X, End) under several layers, given in their order: in segments over which no
// run starts or ends.
void WriteLayers(TColor32* Line, int X, int End, TColor32 Background,
                 std::span<TCursor* const> Layers) {
  while (X < End) {
    int Next = End;
    bool Uniform = true;
    for (TCursor* Layer : Layers) {
      while (Layer->Run != Layer->End && Layer->Run->Last <= X)
        ++Layer->Run;
      if (Layer->Run == Layer->End)
        continue;
      const bool Over = Layer->Run->First <= X;
      Next = std::min(Next, Over ? Layer->Run->Last : Layer->Run->First);
      Uniform = Uniform && !(Over && Layer->Run->Alpha == TRun::Varying);
    }
    if (Uniform)
      std::fill(Line + X, Line + Next, ColourAt(Background, Layers, X));
    else
      for (int P = X; P < Next; ++P)
        Line[P] = ColourAt(Background, Layers, P);
    X = Next;
  }
}

// Writes a row of Width pixels from the background and the layers' runs.
void WriteRow(TColor32* Line, int Width, TColor32 Background, std::vector<TCursor>& Layers,
              std::vector<TCursor*>& Here) {
  for (int X = 0; X < Width;) {
    // The zone from X reaches up to the next column where a layer's box starts or ends.
    int End = Width;
    Here.clear();
    for (TCursor& Layer : Layers) {
      if (Layer.Left > X) {
        End = std::min(End, Layer.Left);
      } else if (Layer.Right > X) {
        End = std::min(End, Layer.Right);
        Here.push_back(&Layer);
      }
    }
    if (Here.empty())
      std::fill(Line + X, Line + End, Background);
    else if (Here.size() == 1)
      WriteOneLayer(Line, X, End, Background, *Here[0]);
    else
      WriteLayers(Line, X, End, Background, Here);
    X = End;
  }
}

}  // namespace

void TLayeredFill::Add(TArrayOfArrayOfFloatPoint Polygons, TColor32 Color) {
  FLayers.emplace_back(std::move(Polygons), Color);
}

void TLayeredFill::Draw(TBitmap32& Bitmap) const {
  if (Bitmap.Empty())
    return;
  const int Width = Bitmap.Width();
  std::vector<TScanlineFill> Fills;
  Fills.reserve(FLayers.size());
  for (const auto& [Polygons, Color] : FLayers)
    Fills.emplace_back(Width, Bitmap.Height(), Polygons, Color);

  const bool WriteOnce = Bitmap.PixelCount() > WriteOnceAbove;
  std::vector<TScanlineFill*> Active;
  std::vector<TCursor> Layers;
  std::vector<TCursor*> Here;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    // A row that every layer draws as the row above, and no layer starts or ends at, is
    // a copy of the row above.
    bool Repeats = Y > 0;
    Active.clear();
    for (TScanlineFill& Fill : Fills) {
      const bool Reaches = Y >= Fill.Top() && Y < Fill.Bottom();
      Repeats = Repeats && Reaches == (Y - 1 >= Fill.Top() && Y - 1 < Fill.Bottom());
      if (Reaches) {
        Repeats = !Fill.ScanRow(Y) && Repeats;
        Active.push_back(&Fill);
      }
    }
    TColor32* Line = Bitmap.ScanLine(Y);
    if (Repeats) {
      std::copy(Line - Width, Line, Line);
    } else if (WriteOnce) {
      Layers.clear();
      for (const TScanlineFill* Fill : Active) {
        const std::span<const TRun> Runs = Fill->Runs();
        if (!Runs.empty())  // a layer without runs leaves the row as it is
          Layers.push_back({Fill->Color(), Fill->Left(), Fill->Right(), Runs.data(),
                            Runs.data() + Runs.size()});
      }
      WriteRow(Line, Width, FBackground, Layers, Here);
    } else {
      std::fill(Line, Line + Width, FBackground);
      for (const TScanlineFill* Fill : Active)
        Fill->PaintRow(Line);
    }
  }
  Bitmap.Changed();
}

}  // namespace quiltmark
