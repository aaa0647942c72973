/**
 * What a picture is made from: a value (a whole number from -2147483648 to 2147483647),
 * a string (a text such as a user name: the first four bytes of the SHA-256 digest of
 * its UTF-8, as TextEncoder makes it), or an object with exactly one of
 * `value`, `text`, `email` (trimmed of blanks and ASCII capitals made small before the
 * digest) and `hash` (a SHA-256 digest already made, as 64 hexadecimal digits).
 */
export type Input =
  | number
  | string
  | { value: number; text?: undefined; email?: undefined; hash?: undefined }
  | { text: string; value?: undefined; email?: undefined; hash?: undefined }
  | { email: string; value?: undefined; text?: undefined; hash?: undefined }
  | { hash: string; value?: undefined; text?: undefined; email?: undefined };

/** Raw pixels, shaped as the browser's ImageData (and one, where ImageData exists). */
export interface Pixels {
  readonly width: number;
  readonly height: number;
  /** Red, green, blue, alpha for each pixel, top row first. */
  readonly data: Uint8ClampedArray;
}

/** The identicon value of an input. Throws TypeError or RangeError for a bad input. */
export function valueOf(input: Input): number;

/** A PNG file of size x size pixels (size 1 to 4096), the bytes quiltmark-render writes. */
export function toPng(input: Input, size: number): Uint8Array;

/** A 32-bit BMP file, the bytes quiltmark-render writes. */
export function toBmp(input: Input, size: number): Uint8Array;

/** An SVG document, the text quiltmark-render writes. */
export function toSvg(input: Input, size: number): string;

/** The picture's pixels; an ImageData where the platform has it. */
export function toImageData(input: Input, size: number): Pixels;

/**
 * What drawIcon draws into: an HTMLCanvasElement or an OffscreenCanvas, named by what it
 * uses of them, so that the declarations need no DOM types (a Node.js project has none).
 */
export interface IconCanvas {
  width: number;
  height: number;
  getContext(contextId: '2d'): {
    putImageData(image: Pixels, dx: number, dy: number): void;
  } | null;
}

/**
 * Draws into a canvas at size CSS pixels, sharp on the screen: the canvas gets
 * size x devicePixelRatio pixels a side (an OffscreenCanvas size) and its CSS size.
 * Returns the canvas's pixels a side.
 */
export function drawIcon(canvas: IconCanvas, input: Input, size: number): number;
