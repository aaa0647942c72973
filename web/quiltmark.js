// Quiltmark identicons in the browser and in Node.js: the library's renderer and file
// encoders compiled to WebAssembly, so every picture and file equals quiltmark-render's.
// The module is ready when its import resolves (top-level await).
//
// Every input is checked here before the WebAssembly is called: the compiled code is
// built without exception handling, so nothing it is given may make it throw.

const wasmUrl = new URL('./quiltmark.wasm', import.meta.url);
const inNode = typeof process === 'object' && typeof process.versions?.node === 'string';

async function wasmBytes() {
  // Node's fetch does not read file: URLs.
  if (inNode && wasmUrl.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(wasmUrl);
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`quiltmark: cannot load ${wasmUrl}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

const { instance } = await WebAssembly.instantiate(await wasmBytes(), {
  env: { emscripten_notify_memory_growth() {} },
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`quiltmark: the WebAssembly stopped with status ${code}`);
    },
  },
});
const wasm = instance.exports;
wasm._initialize();

// The C interface's formats and the one status the checks here leave possible.
const BMP = 0;
const PNG = 1;
const SVG = 2;
const UNREADABLE = 3;
const MAX_SIZE = 4096;

const encoder = new TextEncoder();
const decoder = new TextDecoder();
// Two words for the encoder's results: the pointer and the length of its buffer.
const outputs = wasm.malloc(8);
// The drawing memory, raster and PNG encoder kept from one picture to the next.
const context = wasm.quiltmark_context_create();

function heapBytes(pointer, length) {
  return new Uint8Array(wasm.memory.buffer, pointer, length);
}

function describe(thing) {
  if (typeof thing === 'string') return 'a string';
  if (thing === null) return 'null';
  if (Array.isArray(thing)) return 'an array';
  return typeof thing === 'object' ? 'an object' : `${typeof thing} ${String(thing)}`;
}

function checkedValue(value) {
  if (typeof value !== 'number')
    throw new TypeError(`quiltmark: a value is a number, not ${describe(value)}`);
  if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647)
    throw new RangeError(
      `quiltmark: a value is a whole number from -2147483648 to 2147483647, not ${value}`);
  return value;
}

function checkedSize(size) {
  if (typeof size !== 'number')
    throw new TypeError(`quiltmark: a size is a number of pixels, not ${describe(size)}`);
  if (!Number.isInteger(size) || size < 1 || size > MAX_SIZE)
    throw new RangeError(`quiltmark: a size is a whole number from 1 to ${MAX_SIZE}, not ${size}`);
  return size;
}

// Calls a value function of the C interface on a text as UTF-8 (TextEncoder's: a lone
// surrogate becomes U+FFFD); null when the text gives no value.
function valueOfBytes(function_, text, what) {
  if (typeof text !== 'string') throw new TypeError(`quiltmark: ${what} is a string, not ${describe(text)}`);
  const bytes = encoder.encode(text);
  const pointer = wasm.malloc(Math.max(bytes.length, 1));
  try {
    heapBytes(pointer, bytes.length).set(bytes);
    const status = function_(pointer, bytes.length, outputs, 0);
    if (status === UNREADABLE) return null;
    if (status !== 0) throw new Error(`quiltmark: failure ${status}`);
    return new Int32Array(wasm.memory.buffer, outputs, 1)[0];
  } finally {
    wasm.free(pointer);
  }
}

const textValues = {
  text: (text) => valueOfBytes(wasm.quiltmark_value_from_text, text, 'a text'),
  email(address) {
    const value = valueOfBytes(wasm.quiltmark_value_from_email, address, 'an address');
    if (value === null) throw new RangeError('quiltmark: an address is more than blanks');
    return value;
  },
  hash(digest) {
    const value = valueOfBytes(wasm.quiltmark_value_from_digest, digest, 'a hash');
    if (value === null)
      throw new RangeError('quiltmark: a hash is a SHA-256 digest in 64 hexadecimal digits');
    return value;
  },
};

/**
 * The identicon value of an input: a number (a signed 32-bit value), a string (a text,
 * such as a user name), or one of { value }, { text }, { email }, { hash }.
 */
export function valueOf(input) {
  if (typeof input === 'number') return checkedValue(input);
  if (typeof input === 'string') return textValues.text(input);
  if (input !== null && typeof input === 'object') {
    const keys = ['value', 'text', 'email', 'hash'].filter((key) => input[key] !== undefined);
    if (keys.length !== 1)
      throw new TypeError('quiltmark: an input object has exactly one of value, text, email or hash');
    return keys[0] === 'value' ? checkedValue(input.value) : textValues[keys[0]](input[keys[0]]);
  }
  throw new TypeError(
    `quiltmark: an input is a number, a string or { value | text | email | hash }, not ${describe(input)}`);
}

function encoded(input, size, format) {
  const value = valueOf(input);
  checkedSize(size);
  const status = wasm.quiltmark_context_encode(context, value, size, format, outputs, outputs + 4, 0);
  if (status !== 0) throw new Error(`quiltmark: failure ${status}`);
  const [pointer, length] = new Uint32Array(wasm.memory.buffer, outputs, 2);
  try {
    return heapBytes(pointer, length).slice();
  } finally {
    wasm.quiltmark_free(pointer);
  }
}

/** The picture as a PNG file's bytes, equal to quiltmark-render's. */
export function toPng(input, size) {
  return encoded(input, size, PNG);
}

/** The picture as a BMP file's bytes (32-bit, top row first), equal to quiltmark-render's. */
export function toBmp(input, size) {
  return encoded(input, size, BMP);
}

/** The picture as an SVG document, equal to quiltmark-render's file. */
export function toSvg(input, size) {
  return decoder.decode(encoded(input, size, SVG));
}

// The renderer's pixel memory, kept for the next picture up to 1024 x 1024.
const KEPT_BYTES = 4 << 20;
let pixels = 0;
let pixelBytes = 0;

/**
 * The picture's pixels, shaped as ImageData: { width, height, data } with data a
 * Uint8ClampedArray of red, green, blue, alpha. Where ImageData exists (browsers) it is
 * one, ready for a canvas's putImageData.
 */
export function toImageData(input, size) {
  const value = valueOf(input);
  checkedSize(size);
  const bytes = size * size * 4;
  if (bytes > pixelBytes) {
    wasm.free(pixels);
    pixels = wasm.malloc(bytes);
    pixelBytes = bytes;
    if (pixels === 0) throw new RangeError(`quiltmark: no memory for a picture of ${size} pixels`);
  }
  try {
    const status = wasm.quiltmark_context_render(context, value, pixels, size, size, size * 4, 0);
    if (status !== 0) throw new Error(`quiltmark: failure ${status}`);
    // The renderer's words are 0xAARRGGBB; ImageData's bytes run red, green, blue, alpha.
    const words = new Uint32Array(wasm.memory.buffer, pixels, size * size);
    const rgba = new Uint32Array(size * size);
    for (let i = 0; i < rgba.length; ++i) {
      const word = words[i];
      rgba[i] = (word & 0xff00ff00) | ((word >>> 16) & 0xff) | ((word & 0xff) << 16);
    }
    const data = new Uint8ClampedArray(rgba.buffer);
    return typeof ImageData === 'function'
      ? new ImageData(data, size, size)
      : { width: size, height: size, data, colorSpace: 'srgb' };
  } finally {
    if (pixelBytes > KEPT_BYTES) {
      wasm.free(pixels);
      pixels = 0;
      pixelBytes = 0;
    }
  }
}

function deviceRatio() {
  const ratio = globalThis.devicePixelRatio;
  return typeof ratio === 'number' && ratio > 0 ? ratio : 1;
}

/**
 * Draws the picture into a canvas so that it is size CSS pixels wide and sharp on the
 * screen: the canvas gets size x devicePixelRatio pixels (rounded, at most 4096) and the
 * picture is rendered at that many, not scaled. An OffscreenCanvas gets size pixels.
 * Returns the number of canvas pixels a side.
 */
export function drawIcon(canvas, input, size) {
  if (canvas === null || typeof canvas !== 'object' || typeof canvas.getContext !== 'function')
    throw new TypeError(`quiltmark: drawIcon draws into a canvas, not ${describe(canvas)}`);
  checkedSize(size);
  const styled = typeof canvas.style === 'object' && canvas.style !== null;
  const pixelsWide = styled ? Math.min(MAX_SIZE, Math.max(1, Math.round(size * deviceRatio()))) : size;
  const picture = toImageData(input, pixelsWide);
  canvas.width = pixelsWide;
  canvas.height = pixelsWide;
  if (styled) {
    canvas.style.width = `${size}px`;
    canvas.style.height = `${size}px`;
  }
  canvas.getContext('2d').putImageData(picture, 0, 0);
  return pixelsWide;
}

// <quiltmark-icon value="…" | text="…" | email="…" | hash="…" size="64">: a canvas
// that follows its attributes and the screen's pixel ratio. Defined only where custom
// elements exist, so that importing in Node.js touches no browser globals.
if (typeof customElements === 'object' && typeof HTMLElement === 'function' &&
    !customElements.get('quiltmark-icon')) {
  const inputAttributes = ['value', 'text', 'email', 'hash'];
  class QuiltmarkIcon extends HTMLElement {
    static observedAttributes = [...inputAttributes, 'size'];

    constructor() {
      super();
      const root = this.attachShadow({ mode: 'open' });
      root.innerHTML = '<style>:host{display:inline-block;line-height:0}</style><canvas part="canvas"></canvas>';
      this.canvas = root.querySelector('canvas');
      this.canvas.setAttribute('role', 'img');
    }

    connectedCallback() {
      this.render();
      this.watchRatio();
    }

    disconnectedCallback() {
      this.ratioQuery?.removeEventListener('change', this.ratioChanged);
      this.ratioQuery = null;
    }

    attributeChangedCallback() {
      if (this.isConnected) this.render();
    }

    // A move to another screen or a zoom changes the ratio: draw again at the new one.
    watchRatio() {
      if (typeof matchMedia !== 'function') return;
      this.ratioChanged ??= () => {
        this.render();
        this.watchRatio();
      };
      this.ratioQuery?.removeEventListener('change', this.ratioChanged);
      this.ratioQuery = matchMedia(`(resolution: ${deviceRatio()}dppx)`);
      this.ratioQuery.addEventListener('change', this.ratioChanged);
    }

    input() {
      for (const name of inputAttributes) {
        const attribute = this.getAttribute(name);
        if (attribute === null) continue;
        if (name !== 'value') return { [name]: attribute };
        const number = attribute.trim() === '' ? NaN : Number(attribute);
        return { value: number };
      }
      return { value: 0 };
    }

    render() {
      const sizeAttribute = this.getAttribute('size');
      const size = sizeAttribute === null ? 64 : Number(sizeAttribute);
      try {
        drawIcon(this.canvas, this.input(), size);
        this.canvas.setAttribute('aria-label', 'identicon');
      } catch (error) {
        // A bad attribute leaves the element empty and says why, as a failed image does.
        this.canvas.width = 0;
        this.canvas.height = 0;
        console.warn(`<quiltmark-icon>: ${error.message}`);
      }
    }
  }
  customElements.define('quiltmark-icon', QuiltmarkIcon);
}
