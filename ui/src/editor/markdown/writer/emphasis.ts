import MarkdownIt from 'markdown-it';
import { PENDING_BRACKET } from './brackets';

// The writer must produce emphasis that markdown-it reads back as emphasis. A
// delimiter that cannot open or close by CommonMark's flanking rules (for
// example a bold run that starts inside a word and begins with a quote) is
// moved inward over the offending characters; a run left empty is dropped.
// The fix works on one text block at a time, in a single pass, so writing
// stays linear however many marks a paragraph holds.

const { isWhiteSpace, isPunctChar, isMdAsciiPunct } = new MarkdownIt().utils;

/** One closed emphasis-like mark, as offsets into the text block's output. */
export interface DelimiterSpan {
  open: number;
  close: number;
  length: number;
}

type CharAt = (index: number) => string;

const SPACE = 0x20;

function codeAt(at: CharAt, index: number, size: number, forward: boolean): number {
  const step = forward ? 1 : -1;
  let i = index;
  while (i >= 0 && i < size && at(i) === '') i += step;
  if (i < 0 || i >= size) return SPACE;
  const unit = at(i).charCodeAt(0);
  if (!forward && (unit & 0xfc00) === 0xdc00 && i > 0) return at(i - 1).codePointAt(0) ?? unit;
  if (forward && (unit & 0xfc00) === 0xd800) return (at(i) + (at(i + 1) ?? '')).codePointAt(0) ?? unit;
  return unit;
}

/** A "[" of text not yet settled as "[" or "\[" (see brackets.ts): punctuation either way. */
const PENDING_BRACKET_CODE = PENDING_BRACKET.charCodeAt(0);

function isPunct(code: number): boolean {
  return code === PENDING_BRACKET_CODE || isMdAsciiPunct(code) || isPunctChar(String.fromCodePoint(code));
}

/** Left- and right-flanking of the delimiter run that starts at `pos`, as markdown-it decides it. */
export function flanking(at: CharAt, pos: number, size: number): { canOpen: boolean; canClose: boolean } {
  const marker = at(pos);
  const last = codeAt(at, pos - 1, size, false);
  let end = pos;
  while (end < size && (at(end) === marker || at(end) === '')) end++;
  const next = codeAt(at, end, size, true);
  const lastSpace = isWhiteSpace(last);
  const nextSpace = isWhiteSpace(next);
  const lastPunct = isPunct(last);
  const nextPunct = isPunct(next);
  return {
    canOpen: !nextSpace && (!nextPunct || lastSpace || lastPunct),
    canClose: !lastSpace && (!lastPunct || nextSpace || nextPunct),
  };
}

/** Moves the content unit at `from` to `to` (from > to or from < to), shifting the cells between. */
function moveCell(cells: string[], from: number, to: number): void {
  const moved = cells[from];
  if (from > to) for (let i = from; i > to; i--) cells[i] = cells[i - 1];
  else for (let i = from; i < to; i++) cells[i] = cells[i + 1];
  cells[to] = moved;
}

function unitWidth(cells: string[], index: number, forward: boolean): number {
  const unit = cells[index]?.charCodeAt(0) ?? 0;
  if (forward && (unit & 0xfc00) === 0xd800 && (cells[index + 1]?.charCodeAt(0) ?? 0) >> 10 === 0x37) return 2;
  if (!forward && (unit & 0xfc00) === 0xdc00 && (cells[index - 1]?.charCodeAt(0) ?? 0) >> 10 === 0x36) return 2;
  return 1;
}

function hasContent(cells: string[], from: number, to: number): boolean {
  for (let i = from; i < to; i++) if (cells[i] !== '') return true;
  return false;
}

function fixSpan(cells: string[], span: DelimiterSpan): void {
  const at: CharAt = (i) => cells[i] ?? '';
  const size = cells.length;
  const { length } = span;
  let { open, close } = span;
  while (open + length < close && !flanking(at, open, size).canOpen) {
    const width = unitWidth(cells, open + length, true);
    for (let k = 0; k < width; k++) moveCell(cells, open + length + k, open + k);
    open += width;
  }
  while (close > open + length && !flanking(at, close, size).canClose) {
    const width = unitWidth(cells, close - 1, false);
    for (let k = 0; k < width; k++) moveCell(cells, close - 1 - k, close + length - 1 - k);
    close -= width;
  }
  if (!hasContent(cells, open + length, close)) {
    for (let i = 0; i < length; i++) cells[open + i] = cells[close + i] = '';
  }
}

/**
 * Returns `text` with every span's delimiters able to open and close. Spans are
 * given innermost first (the order in which marks close) with offsets into `text`.
 */
export function fixDelimiters(text: string, spans: DelimiterSpan[]): string {
  const at: CharAt = (i) => text[i] ?? '';
  const size = text.length;
  const sound = spans.every(
    (s) => s.close > s.open + s.length && flanking(at, s.open, size).canOpen && flanking(at, s.close, size).canClose,
  );
  if (sound) return text;
  const cells = text.split('');
  for (const span of spans) fixSpan(cells, span);
  return cells.join('');
}
