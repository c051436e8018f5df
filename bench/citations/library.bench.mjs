// The reference library in the real engine: a vault with a 5,000-entry .bib file, in the program
// itself under Xvfb, driven through WebKitWebDriver.
//
//   DRAVO_BINARY=$PWD/build-NAME/dravo node bench/citations/library.bench.mjs
//   (environment: BENCH_ENTRIES=5000, BENCH_ROUNDS=7 reloads, BENCH_KEYS=15 picker keystrokes)
//
// Load: the file is rewritten on disk (alternately with and without its last entry); from the
// page's receipt of the watcher's `bib-changed` to the first animation frame after the References
// panel shows the new count (reading, parsing, merging, drawing). Anchor: `read_file` of the same
// file alone, timed in the page over the same bridge.
// Picker: from a keystroke's keydown `timeStamp` in the picker's search box to the first animation
// frame after the result list changed (goal: one frame, 16 ms). Anchor: the same measure on a
// bare input whose every keystroke rewrites a text node (WebKit's own floor for a keystroke).
// Also the time to the list's change in the DOM: the page's own work, before the engine's frame.

import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key, Session, stopDisplay } from '../../tests/e2e/harness.mjs';

const ENTRIES = Number(process.env.BENCH_ENTRIES ?? 5000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const KEYS = Number(process.env.BENCH_KEYS ?? 15);
const WORDS = ['theory', 'method', 'network', 'analysis', 'history', 'model', 'system', 'study', 'data', 'design'];
const SURNAMES = ['Smith', 'Doe', 'Garcia', 'Nguyen', 'Müller', 'Rossi', 'Kim', 'Okafor', 'Silva', 'Novak'];

function library(count) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const a = SURNAMES[i % 10];
    const b = SURNAMES[(i * 7 + 3) % 10];
    out.push(
      `@article{${a.toLowerCase()}${1950 + (i % 70)}k${i},\n  author = {${a}, Ann and ${b}, Bo},\n` +
        `  title = {On the ${WORDS[i % 10]} of ${WORDS[(i * 3) % 10]} ${i}},\n  journal = {Journal ${i % 40}},\n` +
        `  year = {${1950 + (i % 70)}},\n  pages = {${i}--${i + 9}}\n}`,
    );
  }
  return `${out.join('\n\n')}\n`;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

const vault = mkdtempSync(join(tmpdir(), 'dravo-bench-refs-'));
const bib = join(vault, 'refs.bib');
const texts = [library(ENTRIES), library(ENTRIES - 1)];
writeFileSync(bib, texts[0]);
writeFileSync(join(vault, 'note.md'), 'A note.\n');

const s = await Session.start({ args: [join(vault, 'note.md')] });
try {
  await s.waitFor(`return document.querySelector('.tabbar__tab--active') !== null`, { timeoutMs: 20000 });
  await s.click('button.sidebar__tab[title="References"]');
  await s.waitFor(`return document.querySelector('.ref-sidebar__count')?.textContent === arguments[0]`, { args: [String(ENTRIES)], timeoutMs: 30000 });

  const loads = [];
  const reads = [];
  for (let round = 1; round <= ROUNDS; round++) {
    const expected = String(round % 2 === 1 ? ENTRIES - 1 : ENTRIES);
    await s.exec(`
      const badge = document.querySelector('.ref-sidebar__count');
      window.__benchShown = null;
      new MutationObserver((_, obs) => {
        if (badge.textContent !== arguments[0]) return;
        obs.disconnect();
        requestAnimationFrame(() => (window.__benchShown = performance.now()));
      }).observe(badge, { childList: true, characterData: true, subtree: true });`, [expected]);
    const before = await s.exec(`return window.__dravoEvents().filter((e) => e.name === 'bib-changed').length`);
    writeFileSync(bib, texts[round % 2]);
    await s.waitFor(`return window.__benchShown !== null`, { timeoutMs: 30000 });
    const ms = await s.exec(`
      const events = window.__dravoEvents().filter((e) => e.name === 'bib-changed');
      return events.length > arguments[0] ? window.__benchShown - events[arguments[0]].at : null;`, [before]);
    if (ms !== null) loads.push(ms);
    await sleep(1200); // the page's re-read of the file settles before the next round
    reads.push(
      await s.execAsync(`
        const done = arguments[arguments.length - 1];
        const t0 = performance.now();
        window.webkit.messageHandlers.dravo.postMessage(JSON.stringify({ cmd: 'read_file', args: { path: arguments[0] } }))
          .then(() => done(performance.now() - t0), () => done(null));`, [bib]),
    );
  }

  // Keystrokes in the picker's search box, and in a bare input.
  const install = `
    window.__benchFrames = [];
    window.__benchChanged = [];
    const target = document.querySelector(arguments[0]);
    const list = document.querySelector(arguments[1]);
    let pressed = null;
    target.addEventListener('keydown', (e) => (pressed = e.timeStamp), true);
    new MutationObserver(() => {
      if (pressed === null) return;
      const at = pressed;
      pressed = null;
      const changed = performance.now() - at;
      requestAnimationFrame(() => {
        window.__benchChanged.push(changed);
        window.__benchFrames.push(performance.now() - at);
      });
    }).observe(list, { childList: true, subtree: true, characterData: true });`;
  // After a first "k" (every key holds one), each of these keys changes the list of matches.
  const BS = '\uE003';
  const SEQUENCE = ['1', '2', '3', '4', BS, BS, BS, BS, '2', '7', '1', BS, BS, BS, '5'];
  const typeAndMeasure = async (focusSelector) => {
    await s.exec(`document.querySelector(arguments[0]).focus()`, [focusSelector]);
    await s.keys('k');
    await sleep(300);
    const frames = [];
    for (const key of SEQUENCE.slice(0, KEYS)) {
      const n = await s.exec(`return window.__benchFrames.length`);
      await s.keys(key);
      await s.waitFor(`return window.__benchFrames.length > arguments[0]`, { args: [n], timeoutMs: 10000 });
      frames.push(await s.exec(`return window.__benchFrames[window.__benchFrames.length - 1]`));
    }
    const changed = await s.exec(`return window.__benchChanged`);
    return { frames, changed };
  };

  await s.click('.editor__content');
  await s.keys([Key.Control, Key.Shift, 'c']);
  await s.waitFor(`return document.activeElement?.classList.contains('citation-picker__search')`);
  await s.exec(install, ['.citation-picker__search', '.citation-picker__results']);
  const { frames: picker, changed: pickerChanged } = await typeAndMeasure('.citation-picker__search');
  await s.keys([Key.Escape]);

  await s.exec(`
    const box = document.createElement('div');
    box.innerHTML = '<input id="bench-bare"><div id="bench-echo"></div>';
    document.body.appendChild(box);
    const echo = box.querySelector('#bench-echo');
    box.querySelector('input').addEventListener('input', (e) => (echo.textContent = e.target.value));`);
  await s.exec(install, ['#bench-bare', '#bench-echo']);
  const { frames: bare, changed: bareChanged } = await typeAndMeasure('#bench-bare');

  const load = median(loads);
  const read = median(reads.filter((r) => r !== null));
  console.log(`\n${ENTRIES} entries, ${(texts[0].length / 1024).toFixed(0)} KB; ${loads.length} reloads, ${KEYS} keystrokes each\n`);
  console.log('| measure | median | max | anchor | anchor median | ratio |');
  console.log('|---|---|---|---|---|---|');
  console.log(`| reload: bib-changed to list drawn | ${fmt(load)} | ${fmt(Math.max(...loads))} | read_file alone | ${fmt(read)} | ${(load / read).toFixed(2)} |`);
  console.log(
    `| picker keystroke to frame | ${fmt(median(picker))} | ${fmt(Math.max(...picker))} | bare input keystroke to frame | ${fmt(median(bare))} | ${(median(picker) / median(bare)).toFixed(2)} |`,
  );
  console.log(
    `| picker keystroke to list changed (script work before the frame) | ${fmt(median(pickerChanged))} | ${fmt(Math.max(...pickerChanged))} | bare input keystroke to text changed | ${fmt(median(bareChanged))} | ${(median(pickerChanged) / Math.max(0.1, median(bareChanged))).toFixed(2)} |`,
  );
} finally {
  await s.stop();
  stopDisplay();
}
