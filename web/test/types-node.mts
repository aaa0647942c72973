// The declarations in a Node.js project, which has no DOM types: web/test.sh checks this
// file with tsc --strict and the ES2022 library alone.
import { drawIcon, toImageData, toPng, valueOf } from 'quiltmark';
import type { IconCanvas, Input, Pixels } from 'quiltmark';

const input: Input = { email: 'jane@example.com' };
const bytes: Uint8Array = toPng(input, 64);
const pixels: Pixels = toImageData(valueOf('jane'), 64);

// A canvas of a library that draws without a browser, as drawIcon uses one.
const canvas: IconCanvas = {
  width: 0,
  height: 0,
  getContext: () => ({ putImageData(image: Pixels, dx: number, dy: number) { void [image, dx, dy]; } }),
};
const side: number = drawIcon(canvas, 'jane', 64);
void [bytes, pixels, side];

// @ts-expect-error: an object gives one input, not two
toPng({ text: 'jane', email: 'jane@example.com' }, 64);
