/*
 * Keeps both colours beside the table, because Blend reads them at look-up.
 */
#include "blend_table.h"

#include "pixel_loops.h"

namespace quiltmark {

void TBlendTable::Build(TColor32 NewColor, TColor32 NewBackground) {
  Color = NewColor;
  Background = NewBackground;
  BlendSteps(Color, Background, Colors);
}

}  // namespace quiltmark
