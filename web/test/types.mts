// The declarations as a TypeScript program meets them: web/test.sh checks this file with
// tsc --strict against the installed package. Every export is used with the types it
// declares, and each line after a @ts-expect-error must be refused.
import { drawIcon, toBmp, toImageData, toPng, toSvg, valueOf } from 'quiltmark';
import type { Input, Pixels } from 'quiltmark';

const inputs: Input[] = [
  -42,
  'jane',
  { value: 2147483647 },
  { text: 'Zoë' },
  { email: 'Jane.Doe@Example.com' },
  { hash: 'b'.repeat(64) },
];
for (const input of inputs) {
  const value: number = valueOf(input);
  const files: [Uint8Array, Uint8Array, string] = [toPng(input, 64), toBmp(input, 64), toSvg(input, 64)];
  const pixels: Pixels = toImageData(input, 64);
  const data: Uint8ClampedArray = pixels.data;
  void [value, files, pixels.width * pixels.height, data];
}

declare const canvas: HTMLCanvasElement;
// An OffscreenCanvas as the DOM types that have one declare it.
declare const offscreen: {
  width: number;
  height: number;
  getContext(contextId: '2d', options?: unknown): CanvasRenderingContext2D | null;
  getContext(contextId: 'webgl', options?: unknown): WebGLRenderingContext | null;
  transferToImageBitmap(): ImageBitmap;
};
const sides: number[] = [drawIcon(canvas, 'jane', 64), drawIcon(offscreen, { value: 7 }, 64)];
void sides;

// @ts-expect-error: every function takes a size
toPng('jane');
// @ts-expect-error: an object gives its input as value, text, email or hash
valueOf({ name: 'jane' });
// @ts-expect-error: a value is a number, not its text
toBmp({ value: '7' }, 64);
// @ts-expect-error: an SVG document is a string
const svgBytes: Uint8Array = toSvg('jane', 64);
void svgBytes;
// @ts-expect-error: the pixels are read only
toImageData('jane', 64).width = 3;
// @ts-expect-error: drawIcon takes the canvas, not its context
drawIcon(canvas.getContext('2d')!, 'jane', 64);
// @ts-expect-error: an object gives one input, not two
valueOf({ text: 'jane', email: 'jane@example.com' });
// @ts-expect-error: not a value and a hash together either
toPng({ value: 7, hash: 'b'.repeat(64) }, 64);
