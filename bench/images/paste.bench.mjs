// Pasting a 10 MB image in the real window: the time from the paste until the image shows, against
// showing the same bytes from a blob address in the same page (no trip through the shell), and
// the peak memory (VmHWM) of the program and of its web process.
//   DRAVO_BINARY=$PWD/build-md/dravo node bench/images/paste.bench.mjs [ROUNDS]
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { deflateSync } from 'node:zlib';
import { Session, scratchHome, stopDisplay } from '../../tests/e2e/harness.mjs';

const rounds = Number(process.argv[2] ?? 3);

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of noise (which does not compress) of about `bytes` bytes. */
function noisePng(bytes) {
  const side = Math.ceil(Math.sqrt(bytes / 3));
  const raw = randomBytes((side * 3 + 1) * side);
  for (let row = 0; row < side; row++) raw[row * (side * 3 + 1)] = 0;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

function peakKiB(pid) {
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

function processes(name) {
  return readdirSync('/proc')
    .filter((p) => /^\d+$/.test(p))
    .filter((p) => {
      try {
        return readFileSync(`/proc/${p}/cmdline`, 'utf8').split('\0')[0].endsWith(name);
      } catch {
        return false;
      }
    })
    .map(Number);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const png = noisePng(10 * 1024 * 1024);
const vault = mkdtempSync(join(tmpdir(), 'dravo-bench-vault-'));
writeFileSync(join(vault, 'note.md'), 'Paste here.\n');
const before = new Set([...processes('dravo'), ...processes('WebKitWebProcess')]);
const s = await Session.start({ args: [join(vault, 'note.md')], env: { HOME: scratchHome() } });
await s.waitFor(`return !!document.querySelector('.editor__content p')`, { timeoutMs: 20000 });
const dravo = processes('dravo').filter((p) => !before.has(p));
const web = processes('WebKitWebProcess').filter((p) => !before.has(p));
await s.exec(`window.__png = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0)); return window.__png.length;`, [png.toString('base64')]);
const startPeak = { dravo: Math.max(...dravo.map(peakKiB)), web: Math.max(...web.map(peakKiB)) };

const timeOf = (kind) =>
  s.execAsync(
    `const [kind, done] = arguments;
     const file = new File([window.__png], 'big.png', { type: 'image/png' });
     const t0 = performance.now();
     const shown = (img) => img.complete && img.naturalWidth > 0;
     if (kind === 'blob') {
       const img = new Image();
       img.onload = () => { done(performance.now() - t0); URL.revokeObjectURL(img.src); };
       img.src = URL.createObjectURL(file);
       document.body.appendChild(img);
       return;
     }
     const known = new Set([...document.querySelectorAll('.editor__content img')].map((i) => i.getAttribute('src')));
     const data = new DataTransfer();
     data.items.add(file);
     document.querySelector('.editor__content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
     const poll = () => {
       const img = [...document.querySelectorAll('.editor__content img')].find((i) => !known.has(i.getAttribute('src')));
       if (img && shown(img)) done(performance.now() - t0);
       else requestAnimationFrame(poll);
     };
     poll();`,
    [kind],
  );

const paste = [];
const blob = [];
for (let i = 0; i < rounds; i++) {
  blob.push(await timeOf('blob'));
  paste.push(await timeOf('paste'));
}
const endPeak = { dravo: Math.max(...dravo.map(peakKiB)), web: Math.max(...web.map(peakKiB)) };
await s.stop();
stopDisplay();
const mb = (kib) => `${(kib / 1024).toFixed(0)} MB`;
console.log(`image ${(png.length / 1048576).toFixed(1)} MB, ${rounds} rounds (alternating)`);
console.log(`paste until shown: median ${median(paste).toFixed(0)} ms (${paste.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`blob address until shown: median ${median(blob).toFixed(0)} ms (${blob.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`ratio paste / blob: ${(median(paste) / median(blob)).toFixed(1)}×`);
console.log(`peak memory (VmHWM): program ${mb(startPeak.dravo)} → ${mb(endPeak.dravo)}, web process ${mb(startPeak.web)} → ${mb(endPeak.web)}`);
