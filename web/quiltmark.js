// Quiltmark identicons in the browser and in Node.js: the library's renderer and file
// encoders compiled to WebAssembly, so every picture and file equals quiltmark-render's.
// The module is ready when its import resolves (top-level await).
//
// Every input is checked here before the WebAssembly is called: the compiled code is
// built without exception handling, so nothing it is given may make it throw. What no
// check foresees, a want of memory, stops it; a new instance then takes its place.

const wasmUrl = new URL('./quiltmark.wasm', import.meta.url);
const inNode = typeof process === 'object' && typeof process.versions?.node === 'string';

// A text shown in a message: one line, at most 40 characters, control characters,
// line and paragraph separators, byte-order marks, quotes and backslashes escaped.
function quoted(text) {
  const short = text.length > 40 ? `${text.slice(0, 40).replace(/[\ud800-\udbff]$/, '')}…` : text;
  const escape = (c) => (c === '"' || c === '\\' ? `\\${c}` : `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
  return `"${short.replace(/["\\\0-\x1f\x7f-\x9f\u2028\u2029\ufeff]/g, escape)}"`;
}

// The cause of a failure that is not ours (the platform's, the browser's) in one line.
function cause(error) {
  return quoted(String(error?.message ?? error)).slice(1, -1);
}

// The compiled module, kept so that a new instance can replace one that stopped.
async function wasmModule() {
  let bytes;
  if (inNode && wasmUrl.protocol === 'file:') {
    // Node's fetch does not read file: URLs.
    const { readFile } = await import('node:fs/promises');
    bytes = await readFile(wasmUrl).catch((error) => {
      throw new Error(`quiltmark: cannot read ${wasmUrl}: ${cause(error)}`);
    });
  } else {
    // A Content-Security-Policy refuses the fetch with no word of why but in the console.
    const response = await fetch(wasmUrl).catch((error) => {
      throw new Error(`quiltmark: cannot fetch ${wasmUrl} (${cause(error)}): the network failed, ` +
                      "or the page's Content-Security-Policy leaves it out of connect-src");
    });
    if (!response.ok) throw new Error(`quiltmark: cannot load ${wasmUrl}: HTTP ${response.status}`);
    bytes = await response.arrayBuffer();
  }
  return WebAssembly.compile(bytes).catch((error) => {
    throw new Error(`quiltmark: cannot compile ${wasmUrl} (${cause(error)}): a page's ` +
                    "Content-Security-Policy needs 'wasm-unsafe-eval' in script-src");
  });
}

// The library is compiled without exceptions: where it cannot allocate, it stops through
// proc_exit, in the middle of its work, with its stack and heap beyond repair.
class Stopped extends Error {}
const imports = {
  env: { emscripten_notify_memory_growth() {} },
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Stopped(`quiltmark: the WebAssembly stopped with status ${code}`);
    },
  },
};
const compiled = await wasmModule();

// The C interface's formats and statuses.
const BMP = 0;
const PNG = 1;
const SVG = 2;
const NO_MEMORY = 2;
const UNREADABLE = 3;
const MAX_SIZE = 4096;

const encoder = new TextEncoder();
const decoder = new TextDecoder();
// The instance's exports; two words for the encoder's results (the pointer and the
// length of its buffer); the drawing memory, raster and PNG encoder kept from one
// picture to the next; the renderer's pixel memory.
let wasm;
let outputs;
let context;
let pixels;
let pixelBytes;

function start(instance) {
  wasm = instance.exports;
  wasm._initialize();
  outputs = wasm.malloc(8);
  context = wasm.quiltmark_context_create();
  pixels = 0;
  pixelBytes = 0;
  if (outputs === 0 || context === 0) throw new RangeError('quiltmark: no memory to start the WebAssembly');
}
start(await WebAssembly.instantiate(compiled, imports));

// A new instance in place of one that stopped or may have: at once where the platform
// allows it; a browser that refuses a synchronous start on its main thread keeps the old
// one, which goes on working, until the new one is ready.
let restarting = false;
function restart() {
  try {
    start(new WebAssembly.Instance(compiled, imports));
  } catch {
    if (restarting) return;
    restarting = true;
    WebAssembly.instantiate(compiled, imports).then(start).catch(() => {}).finally(() => {
      restarting = false;
    });
  }
}

// Runs work that calls into the WebAssembly: our own errors pass as they are; a stop or a
// trap of the WebAssembly, or the platform's want of memory, becomes a one-line RangeError
// and a new instance, so that the next call works.
function guarded(what, work) {
  try {
    return work();
  } catch (error) {
    const stopped = error instanceof Stopped;
    if (!stopped && !(error instanceof WebAssembly.RuntimeError) && !(error instanceof RangeError)) throw error;
    if (!stopped && error.message.startsWith('quiltmark:')) throw error;
    restart();
    throw new RangeError(`quiltmark: no memory for ${what}${stopped ? '' : ` (${cause(error)})`}`);
  }
}

function heapBytes(pointer, length) {
  return new Uint8Array(wasm.memory.buffer, pointer, length);
}

function describe(thing) {
  if (thing === null || thing === undefined) return String(thing);
  if (Array.isArray(thing)) return 'an array';
  switch (typeof thing) {
    case 'string':
      return 'a string';
    case 'object':
      return 'an object';
    case 'function':
      return 'a function';
    case 'symbol':
      return 'a symbol';
    case 'bigint':
      return `a bigint ${String(thing).length > 20 ? `of ${String(thing).length} digits` : `${thing}n`}`;
    default:
      return `${typeof thing} ${thing}`;
  }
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
function valueOfBytes(name, text, what) {
  if (typeof text !== 'string') throw new TypeError(`quiltmark: ${what} is a string, not ${describe(text)}`);
  const bytes = encoder.encode(text);
  return guarded(`${what} of ${bytes.length} bytes`, () => {
    const pointer = wasm.malloc(Math.max(bytes.length, 1));
    if (pointer === 0) throw new RangeError(`quiltmark: no memory for ${what} of ${bytes.length} bytes`);
    try {
      heapBytes(pointer, bytes.length).set(bytes);
      const status = wasm[name](pointer, bytes.length, outputs, 0);
      if (status === UNREADABLE) return null;
      if (status !== 0) throw new Error(`quiltmark: the library failed with status ${status}`);
      return new Int32Array(wasm.memory.buffer, outputs, 1)[0];
    } finally {
      wasm.free(pointer);
    }
  });
}

const textValues = {
  text: (text) => valueOfBytes('quiltmark_value_from_text', text, 'a text'),
  email(address) {
    const value = valueOfBytes('quiltmark_value_from_email', address, 'an address');
    if (value === null) throw new RangeError('quiltmark: an address is more than blanks');
    return value;
  },
  hash(digest) {
    const value = valueOfBytes('quiltmark_value_from_digest', digest, 'a hash');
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
  return guarded(`a picture of ${size} pixels`, () => {
    const status = wasm.quiltmark_context_encode(context, value, size, format, outputs, outputs + 4, 0);
    if (status === NO_MEMORY) throw new RangeError(`quiltmark: no memory for a picture of ${size} pixels`);
    if (status !== 0) throw new Error(`quiltmark: the library failed with status ${status}`);
    const [pointer, length] = new Uint32Array(wasm.memory.buffer, outputs, 2);
    try {
      return heapBytes(pointer, length).slice();
    } finally {
      wasm.quiltmark_free(pointer);
    }
  });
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

// The renderer's pixel memory is kept for the next picture up to 1024 x 1024.
const KEPT_BYTES = 4 << 20;

/**
 * The picture's pixels, shaped as ImageData: { width, height, data } with data a
 * Uint8ClampedArray of red, green, blue, alpha. Where ImageData exists (browsers) it is
 * one, ready for a canvas's putImageData.
 */
export function toImageData(input, size) {
  const value = valueOf(input);
  checkedSize(size);
  const bytes = size * size * 4;
  return guarded(`a picture of ${size} pixels`, () => {
    if (bytes > pixelBytes) {
      wasm.free(pixels);
      pixels = 0;
      pixelBytes = 0;
      const pointer = wasm.malloc(bytes);
      if (pointer === 0) throw new RangeError(`quiltmark: no memory for a picture of ${size} pixels`);
      pixels = pointer;
      pixelBytes = bytes;
    }
    try {
      const status = wasm.quiltmark_context_render(context, value, pixels, size, size, size * 4, 0);
      if (status !== 0) throw new Error(`quiltmark: the library failed with status ${status}`);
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
  });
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
  // A canvas that already has another kind of context gives no 2d one.
  const context2d = canvas.getContext('2d');
  if (typeof context2d?.putImageData !== 'function')
    throw new TypeError('quiltmark: drawIcon draws into a canvas with a 2d context, and this one has none');
  const picture = toImageData(input, pixelsWide);
  canvas.width = pixelsWide;
  canvas.height = pixelsWide;
  if (styled) {
    canvas.style.width = `${size}px`;
    canvas.style.height = `${size}px`;
  }
  context2d.putImageData(picture, 0, 0);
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
        // A number as the window, the command and the service read it, by the same code.
        const value = valueOfBytes('quiltmark_parse_value', attribute, 'a value');
        if (value === null)
          throw new RangeError('quiltmark: a value is a whole number, in decimal or in hexadecimal ' +
                               `after $, x or 0x, not ${quoted(attribute)}`);
        return { value };
      }
      return { value: 0 };
    }

    render() {
      const canvas = this.canvas;
      try {
        const size = this.getAttribute('size') ?? '64';
        if (!/^[0-9]{1,4}$/.test(size))
          throw new RangeError(`quiltmark: a size is a whole number from 1 to ${MAX_SIZE}, not ${quoted(size)}`);
        drawIcon(canvas, this.input(), Number(size));
        canvas.setAttribute('aria-label', 'identicon');
      } catch (error) {
        // A bad attribute leaves the element empty, with no box, and says why, as a
        // failed image does.
        canvas.width = 0;
        canvas.height = 0;
        canvas.style.width = canvas.style.height = '';
        canvas.removeAttribute('aria-label');
        console.warn(error.message);
      }
    }
  }
  customElements.define('quiltmark-icon', QuiltmarkIcon);
}
