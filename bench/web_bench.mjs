// The npm package against the npm package jdenticon in one Node.js run: PNG files at 64
// and 256 pixels, SVG, and quiltmark's raw pixels (jdenticon has none in Node.js without
// a canvas library: its PNG is its nearest), every call another name; then the download
// a browser makes of each (gzip -9).
// Usage: node web_bench.mjs   (from a folder where quiltmark and jdenticon are installed;
// bench/web_bench.sh makes one). COUNT scales the number of calls (default 1).
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';

const require = createRequire(join(process.cwd(), 'x.js'));
const quiltmark = await import(join(process.cwd(), 'node_modules/quiltmark/quiltmark.js'));
const jdenticon = require('jdenticon');
const scale = Number(process.env.COUNT ?? 1);

// Texts name0, name1, ... : values spread over the whole 32-bit range for both. The two
// take turns in five rounds, and each one's median round counts, so that a machine
// shared with other work slows both alike.
let next = 0;
function roundRate(run, count) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; ++i) run(`name${next++}`);
  return count / (Number(process.hrtime.bigint() - start) / 1e9);
}
const median = (rates) => rates.sort((a, b) => a - b)[rates.length >> 1];

function compare(what, count, ours, theirs) {
  for (let i = 0; i < 200; ++i) ours(`warm${i}`), theirs(`warm${i}`);
  const q = [], j = [];
  for (let round = 0; round < 5; ++round) {
    q.push(roundRate(ours, count / 5));
    j.push(roundRate(theirs, count / 5));
  }
  const [qm, jm] = [median(q), median(j)];
  console.log(`${what.padEnd(34)} quiltmark ${qm.toFixed(0).padStart(7)}/s  jdenticon ${jm.toFixed(0).padStart(6)}/s  ratio ${(qm / jm).toFixed(2)}`);
}

const version = JSON.parse(readFileSync('node_modules/jdenticon/package.json', 'utf8')).version;
console.log(`Node.js ${process.version}, jdenticon ${version}, calls per second (more is better)`);
for (const size of [64, 256]) {
  const count = Math.round((size === 64 ? 20000 : 4000) * scale);
  compare(`toPng ${size} px`, count, (t) => quiltmark.toPng(t, size), (t) => jdenticon.toPng(t, size));
  compare(`pixels ${size} px (jdenticon: toPng)`, count, (t) => quiltmark.toImageData(t, size),
          (t) => jdenticon.toPng(t, size));
  compare(`toSvg ${size} px`, count, (t) => quiltmark.toSvg(t, size), (t) => jdenticon.toSvg(t, size));
}

// What a page downloads: the module and its WebAssembly; jdenticon's browser bundle.
const gzipped = (file) => gzipSync(readFileSync(file), { level: 9 }).length;
const ours = join(process.cwd(), 'node_modules/quiltmark');
const js = gzipped(join(ours, 'quiltmark.js'));
const wasm = gzipped(join(ours, 'quiltmark.wasm'));
const theirs = join(process.cwd(), 'node_modules/jdenticon/dist/jdenticon.min.js');
console.log(`download, gzip -9: quiltmark ${((js + wasm) / 1024).toFixed(1)} KB ` +
            `(JavaScript ${(js / 1024).toFixed(1)} KB, WebAssembly ${(wasm / 1024).toFixed(1)} KB; ` +
            `goal at most 48 KB), jdenticon ${(gzipped(theirs) / 1024).toFixed(1)} KB (${theirs.split('/').pop()})`);
