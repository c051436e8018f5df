// @vitest-environment jsdom
// The page is converted and sanitised in chunks: the chunks must make the very page that the
// whole would, also where the note's own HTML spans several blocks.
import { describe, expect, it } from 'vitest';
import { convertMarkdownChunks } from './htmlConvert';
import { sanitizeHtml } from './sanitize';

const NOTES: Record<string, string> = {
  'a div opened in one block and closed three blocks later': 'Intro.\n\n<div class="box">\n\nInside *one*.\n\nInside two.\n\n</div>\n\nAfter.\n',
  'bold opened inline and never closed': 'Start <b>bold from here.\n\nStill bold?\n\nAnd here.\n',
  'a comment left open': 'Shown.\n\n<!-- hidden\n\nHidden too.\n',
  'a colour span closed in its paragraph': 'Some <span style="color:#f00">red</span> words.\n\nNext.\n\nLast.\n',
  'plain blocks, formulas and a table': '# Title\n\nText $x^2$.\n\n$$\na = b\n$$\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- item\n- item\n',
};

describe('the page in chunks', () => {
  it.each(Object.entries(NOTES))('sanitised chunk by chunk equals the whole sanitised: %s', async (_, note) => {
    // No cut: the whole note converted in one pass of marked's parser.
    const whole = (await convertMarkdownChunks(note, new Map(), Infinity)).join('');
    // One block per chunk wherever a cut is allowed.
    const chunks = await convertMarkdownChunks(note, new Map(), 1);
    expect(chunks.join('')).toBe(whole);
    expect(chunks.map((c) => sanitizeHtml(c)).join('')).toBe(sanitizeHtml(whole));
  });

  it('cuts a long plain note into many chunks', async () => {
    const note = Array.from({ length: 200 }, (_, i) => `Paragraph ${i}.`).join('\n\n');
    expect((await convertMarkdownChunks(note, new Map(), 100)).length).toBeGreaterThan(20);
  });

  it('measures chunks by their HTML: short Markdown that makes big pictures is cut between them', async () => {
    const picture = `<svg viewBox="0 0 10 10"><text>${'label '.repeat(4000)}</text></svg>`;
    const note = ['# Pictures', ...['A', 'B', 'C'].map((k) => '```mermaid\n' + k + '\n```'), 'End.'].join('\n\n');
    const pictures = new Map(['A', 'B', 'C'].map((k) => [k, picture.replace('<text>', `<text id="${k}">`)]));
    const chunks = await convertMarkdownChunks(note, pictures);
    expect(chunks.join('')).toBe((await convertMarkdownChunks(note, pictures, Infinity)).join(''));
    // Each picture in a chunk of its own: one chunk is sanitised between two frames.
    expect(chunks.filter((c) => c.includes('<svg'))).toHaveLength(3);
    for (const c of chunks) expect(c.match(/<svg/g)?.length ?? 0).toBeLessThanOrEqual(1);
  });
});
