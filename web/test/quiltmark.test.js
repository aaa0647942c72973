// The package against the command: every file equals quiltmark-render's, bad input is a
// TypeError or RangeError that leaves the module working, and memory stays flat.
// QUILTMARK_RENDER names the command (default build/cli/quiltmark-render);
// QUILTMARK_MODULE the module to test (default the package folder's quiltmark.js), so
// that an installed tarball can be tested the same way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const render = process.env.QUILTMARK_RENDER ?? join(root, 'build/cli/quiltmark-render');
const modulePath = process.env.QUILTMARK_MODULE ?? fileURLToPath(new URL('../quiltmark.js', import.meta.url));
const quiltmark = await import(pathToFileURL(modulePath));
const { valueOf, toPng, toSvg, toBmp, toImageData } = quiltmark;

const sizes = [1, 2, 3, 64, 255, 256, 1024];
const formats = { png: toPng, svg: toSvg, bmp: toBmp };
const values = [0, -1, 1, -42, 65535, 65536, -2147483648, 2147483647, 0x7a3c5e91 | 0, 1234567890];
// Texts as the command reads them, one a line: non-ASCII, number-like, blanks kept.
const texts = ['name0', 'Zoë', '日本語', '😀', '12', '0x1F', ' padded ', '\u00a0', '%zz<&>'];
const emails = ['Jane.Doe@Example.com', ' \tALICE@EXAMPLE.ORG  ', 'bob@example.com'];
const sha256 = (text) => createHash('sha256').update(text).digest('hex');

// The command's files for every size and format: numbers on the command line, texts
// and addresses from standard input, each file named by the value the command found.
const folder = mkdtempSync(join(tmpdir(), 'quiltmark-web-test-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
function commandFile(value, size, format) {
  return readFileSync(join(folder, `${size}-${value}.${format}`));
}
for (const size of sizes) {
  for (const format of Object.keys(formats)) {
    const output = ['-j', '1', '-s', String(size), '-o', join(folder, `${size}-{value}.${format}`)];
    execFileSync(render, [...output, '--', ...values.map(String)]);
    execFileSync(render, [...output, '--text', '-'], { input: texts.join('\n') + '\n' });
    execFileSync(render, [...output, '--email', '-'], { input: emails.join('\n') + '\n' });
  }
}

function sameBytes(actual, expected, what) {
  const bytes = typeof actual === 'string' ? Buffer.from(actual, 'utf8') : Buffer.from(actual);
  assert.ok(bytes.equals(expected), `${what}: ${bytes.length} bytes differ from the command's ${expected.length}`);
}

test('values, texts, addresses and digests give the command\'s files at every size', () => {
  const inputs = [
    ...values.map((value) => [value, value]),
    ...values.map((value) => [{ value }, value]),
    ...texts.map((text) => [text, null]),
    ...texts.map((text) => [{ text }, null]),
    ...emails.map((email) => [{ email }, null]),
    // A digest gives the value of the text it was made from, in either case of digits.
    ...['name0', 'Zoë'].map((text) => [{ hash: sha256(text) }, valueOf(text)]),
    [{ hash: sha256('日本語').toUpperCase() }, valueOf('日本語')],
  ];
  for (const [input, expected] of inputs) {
    const value = valueOf(input);
    if (expected !== null) assert.equal(value, expected);
    for (const size of sizes)
      for (const [format, encode] of Object.entries(formats))
        sameBytes(encode(input, size), commandFile(value, size, format), `${JSON.stringify(input)} ${size} ${format}`);
  }
});

test('the package\'s version is the command\'s, the project\'s; tools find its package.json', () => {
  // By the package's own name, as a tool resolves it: only what "exports" names is found.
  const file = createRequire(modulePath).resolve('quiltmark/package.json');
  assert.equal(file, join(dirname(modulePath), 'package.json'));
  const manifest = JSON.parse(readFileSync(file, 'utf8'));
  const command = execFileSync(render, ['--version'], { encoding: 'utf8' }).trim();
  assert.equal(`quiltmark-render ${manifest.version}`, command);
});

test('a text is UTF-8 as TextEncoder makes it: a lone surrogate is U+FFFD', () => {
  assert.equal(valueOf('a\ud800b'), valueOf('a\ufffdb'));
  assert.equal(valueOf({ text: '\udc00' }), valueOf('\ufffd'));
  assert.notEqual(valueOf('\ud83d\ude00'), valueOf('\ufffd\ufffd'));
  assert.equal(valueOf(''), valueOf({ text: '' }));
});

test('the pixels are the BMP\'s, as red, green, blue, alpha', () => {
  for (const [input, size] of [[-42, 1], ['name0', 64], [2147483647, 255]]) {
    const pixels = toImageData(input, size);
    assert.equal(pixels.width, size);
    assert.equal(pixels.height, size);
    assert.ok(pixels.data instanceof Uint8ClampedArray);
    const bmp = toBmp(input, size).subarray(54);
    const expected = new Uint8ClampedArray(bmp.length);
    for (let i = 0; i < bmp.length; i += 4)
      expected.set([bmp[i + 2], bmp[i + 1], bmp[i], bmp[i + 3]], i);
    assert.deepEqual(pixels.data, expected);
  }
});

test('bad input is a one-line TypeError or RangeError, and the module goes on working', () => {
  const png = toPng(7, 16);
  const cases = [
    [[1.5, 16], RangeError], [[NaN, 16], RangeError], [[Infinity, 16], RangeError],
    [[2147483648, 16], RangeError], [[-2147483649, 16], RangeError], [[2 ** 53, 16], RangeError],
    [[1, 0], RangeError], [[1, 4097], RangeError], [[1, -1], RangeError], [[1, 2.5], RangeError],
    [[1, NaN], RangeError], [[1, '64'], TypeError], [[1], TypeError], [[1, 64n], TypeError],
    [[7n, 16], TypeError], [[null, 16], TypeError], [[undefined, 16], TypeError], [[true, 16], TypeError],
    [[[1], 16], TypeError], [[{}, 16], TypeError], [[{ value: 1, text: 'a' }, 16], TypeError],
    [[{ value: '1' }, 16], TypeError], [[{ value: 0.5 }, 16], RangeError], [[{ text: 5 }, 16], TypeError],
    [[{ email: null }, 16], TypeError], [[{ email: ' \t\r\n' }, 16], RangeError], [[{ email: '' }, 16], RangeError],
    [[{ hash: 'abc' }, 16], RangeError], [[{ hash: 'g'.repeat(64) }, 16], RangeError],
    [[{ hash: sha256('x') + '0' }, 16], RangeError], [[{ hash: ` ${sha256('x').slice(1)}` }, 16], RangeError],
    [[{ hash: 42 }, 16], TypeError],
  ];
  for (const [args, kind] of cases) {
    for (const encode of [toPng, toSvg, toBmp, toImageData]) {
      assert.throws(() => encode(...args), (error) => {
        assert.ok(error instanceof kind, `${String(args[0])}, ${String(args[1])}: ${error}`);
        assert.match(error.message, /^quiltmark: [^\n]+$/);
        return true;
      });
    }
    sameBytes(toPng(7, 16), png, 'after a bad input');
  }
  assert.throws(() => valueOf(Symbol('x')), TypeError);
});

test('a message says what kind of thing it was given, never its source or its line breaks', () => {
  const secret = function secret() {
    return 'source';
  };
  const cases = [
    [() => toPng('a'), 'quiltmark: a size is a number of pixels, not undefined'],
    [() => toPng(secret, 8), 'quiltmark: an input is a number, a string or { value | text | email | hash }, not a function'],
    [() => toSvg(Symbol('a\nb'), 8), 'quiltmark: an input is a number, a string or { value | text | email | hash }, not a symbol'],
    [() => toBmp({ text: Symbol('a\nb') }, 8), 'quiltmark: a text is a string, not a symbol'],
    [() => toBmp({ email: secret }, 8), 'quiltmark: an address is a string, not a function'],
    [() => toPng(1, 10n ** 100n), 'quiltmark: a size is a number of pixels, not a bigint of 101 digits'],
    [() => toPng(1, 64n), 'quiltmark: a size is a number of pixels, not a bigint 64n'],
    [() => toImageData(1, false), 'quiltmark: a size is a number of pixels, not boolean false'],
    [() => valueOf({ value: secret }), 'quiltmark: a value is a number, not a function'],
  ];
  for (const [call, message] of cases) assert.throws(call, { message });
});

test('drawIcon says so of a canvas that gives no 2d context, and leaves it as it was', () => {
  const canvases = [
    { width: 5, height: 5, getContext: () => null },
    { width: 5, height: 5, getContext: () => ({}) },
  ];
  for (const canvas of canvases) {
    assert.throws(() => quiltmark.drawIcon(canvas, 'jane', 8),
                  { name: 'TypeError', message: /^quiltmark: drawIcon draws into a canvas with a 2d context/ });
    assert.deepEqual([canvas.width, canvas.height], [5, 5]);
  }
  const drawn = [];
  const canvas = { width: 0, height: 0, getContext: () => ({ putImageData: (image) => drawn.push(image) }) };
  assert.equal(quiltmark.drawIcon(canvas, 'jane', 8), 8);
  assert.deepEqual(drawn[0].data, toImageData('jane', 8).data);
});

// A Node.js whose WebAssembly may not grow beyond its first 4 MiB: each call is the
// failure or the picture the child gives, the pictures as digests.
test('after the WebAssembly runs out of memory, every call works again', () => {
  const calls = [
    ['toImageData', 'x', 1024], ['toImageData', 'x', 8], ['toImageData', 'y', 64], ['toImageData', 'z', 100],
    ['toPng', 'x', 1024], ['toPng', 'x', 64], ['toBmp', 7, 2048], ['toBmp', 7, 16], ['toSvg', 'x', 8],
    ['valueOf', ['x', 8 << 20]], ['valueOf', 'jane'],
    // Again and again: what a failure leaves behind must not pile up.
    ...Array.from({ length: 40 }, (_, i) => [i % 2 ? 'toPng' : 'toImageData', `n${i}`, 4096]),
    ['toImageData', 'x', 8], ['toPng', 'x', 64],
  ];
  const script = `
    const quiltmark = await import(process.argv[1]);
    const { createHash } = await import('node:crypto');
    const digest = (result) => typeof result === 'number' ? result : createHash('sha256')
      .update(typeof result === 'string' ? result : result.data ?? result).digest('hex');
    const calls = JSON.parse(process.argv[2]);
    const outcomes = calls.map(([name, input, size]) => {
      if (Array.isArray(input)) input = input[0].repeat(input[1]);  // a text too long to pass
      try { return digest(quiltmark[name](input, size)); }
      catch (error) { return \`\${error.name}: \${error.message}\`; }
    });
    console.log(JSON.stringify(outcomes));`;
  const output = execFileSync(process.execPath, ['--wasm-max-mem-pages=64', '--input-type=module', '-e', script,
                                                 pathToFileURL(modulePath).href, JSON.stringify(calls)],
                              { encoding: 'utf8', maxBuffer: 1 << 20 });
  const digest = (result) => typeof result === 'number' ? result
    : createHash('sha256').update(typeof result === 'string' ? result : result.data ?? result).digest('hex');
  JSON.parse(output).forEach((outcome, index) => {
    const [name, input, size] = calls[index];
    const what = `${name}(${String(input).slice(0, 12)}, ${size}), call ${index}`;
    if (size >= 1024 || Array.isArray(input))
      assert.match(outcome, /^RangeError: quiltmark: no memory for (a picture of \d+ pixels|a text of \d+ bytes)$/, what);
    else
      assert.equal(outcome, digest(quiltmark[name](input, size)), what);
  });
});

test('the largest size works in every format', () => {
  assert.equal(toBmp(-1, 4096).length, 54 + 4096 * 4096 * 4);
  assert.equal(toImageData(-1, 4096).data.length, 4096 * 4096 * 4);
  assert.ok(toPng(-1, 4096).length > 0);
  assert.match(toSvg(-1, 4096), /^<svg [^>]*width="4096"/);
});

test('memory stays flat over many PNG files of 256 pixels (QUILTMARK_MEMORY_CALLS, default 20,000)', () => {
  const calls = Number(process.env.QUILTMARK_MEMORY_CALLS ?? 20000);
  const next = (i) => Math.imul(i, 2654435761) | 0;  // values spread over the whole range
  for (let i = 0; i < 1000; ++i) toPng(next(i), 256);
  globalThis.gc?.();
  const before = process.memoryUsage().rss;
  for (let i = 1000; i < calls; ++i) toPng(next(i), 256);
  globalThis.gc?.();
  const grown = process.memoryUsage().rss - before;
  assert.ok(grown < 32 << 20, `memory grew by ${(grown / 1048576).toFixed(1)} MiB`);
});
