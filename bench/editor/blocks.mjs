// Deterministic Markdown blocks for the benchmarks' generated notes: headings, paragraphs with
// emphasis, links and code, lists, task lists, small tables, code blocks and quotes. Plain
// JavaScript, so that scripts run by Node and the page's TypeScript benchmarks share it.

/** A seeded generator of numbers in [0, 1). */
export function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const WORDS = (
  'the of and to in is that for it as was with be by on not he this are or his from at which but have an they ' +
  'vault note editor markdown formula citation diagram table column reference export window folder image ' +
  'ürün café naïve résumé 数据 заметка'
).split(' ');

export function sentence(rnd, min, max) {
  const count = min + Math.floor(rnd() * (max - min));
  const words = [];
  for (let i = 0; i < count; i++) {
    let word = WORDS[Math.floor(rnd() * WORDS.length)];
    const r = rnd();
    if (r < 0.04) word = `**${word}**`;
    else if (r < 0.08) word = `*${word}*`;
    else if (r < 0.1) word = `\`${word}()\``;
    else if (r < 0.11) word = `[${word}](https://example.com/${word})`;
    else if (r < 0.115) word = `~~${word}~~`;
    words.push(word);
  }
  const text = words.join(' ');
  return text[0].toUpperCase() + text.slice(1) + '.';
}

export function paragraph(rnd) {
  const parts = [];
  const count = 2 + Math.floor(rnd() * 4);
  for (let i = 0; i < count; i++) parts.push(sentence(rnd, 6, 18));
  return parts.join(' ');
}

/** Block `n` of a note; every twelfth is a heading of level `headingFrom` to 3. */
export function block(rnd, n, headingFrom = 1) {
  const r = rnd();
  if (n % 12 === 0) return `${'#'.repeat(headingFrom + Math.floor(rnd() * (4 - headingFrom)))} ${sentence(rnd, 2, 6).slice(0, -1)}`;
  if (r < 0.55) return paragraph(rnd);
  if (r < 0.67) return Array.from({ length: 3 + Math.floor(rnd() * 4) }, () => `- ${sentence(rnd, 3, 10)}`).join('\n');
  if (r < 0.74) return Array.from({ length: 3 }, (_, i) => `${i + 1}. ${sentence(rnd, 3, 10)}`).join('\n');
  if (r < 0.78) return Array.from({ length: 3 }, (_, i) => `- [${i % 2 ? 'x' : ' '}] ${sentence(rnd, 2, 6)}`).join('\n');
  if (r < 0.85) {
    const row = () => `| ${sentence(rnd, 1, 3)} | ${sentence(rnd, 1, 3)} | ${Math.floor(rnd() * 1000)} |`;
    return ['| Name | Notes | Count |', '|---|---|---|', row(), row(), row()].join('\n');
  }
  if (r < 0.92) return '```js\n' + Array.from({ length: 4 }, (_, i) => `const v${i} = compute(${i}); // ${sentence(rnd, 2, 5)}`).join('\n') + '\n```';
  return `> ${paragraph(rnd)}`;
}
