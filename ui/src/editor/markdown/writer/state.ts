import { Mark, type Node as PMNode } from '@tiptap/pm/model';
import { PENDING_BRACKET, settleBrackets } from './brackets';
import { fixDelimiters, type DelimiterSpan } from './emphasis';

export type NodeWriter = (state: MarkdownWriterState, node: PMNode, parent: PMNode, index: number) => void;
export type MarkText = string | ((state: MarkdownWriterState, mark: Mark, parent: PMNode, index: number) => string);

export interface MarkWriter {
  open: MarkText;
  close: MarkText;
  /** Opening and closing order may be swapped with other mixable marks (`**a *b***`). */
  mixable?: boolean;
  /** Leading and trailing white space is written outside the mark. */
  expelEnclosingWhitespace?: boolean;
  /** Content is written raw; such a mark must always be the innermost. */
  escape?: boolean;
}

/** A position in the writer's output (see `checkpoint`). */
export interface OutputPoint {
  chunk: number;
  size: number;
  before: string;
}

const plainMark: MarkWriter = { open: '', close: '', mixable: true };

const WORD = /[\p{L}\p{N}]/u;

/**
 * Output state of the Markdown writer. It follows prosemirror-markdown's
 * serializer state so node and mark writers keep that well-known shape, but
 * the text is kept as a list of chunks and never re-read or sliced as a
 * whole: every operation costs the size of what it writes, which keeps
 * writing linear in the document.
 */
export class MarkdownWriterState {
  delim = '';
  closed: PMNode | null = null;
  inAutolink: boolean | undefined = undefined;
  atBlockStart = false;
  inTightList = false;
  inTable = false;
  /** Inside a link's text, where a "]" would end it. */
  inLinkText = false;
  /** The block being written holds more than one "$": a "$" of its text could pair with another. */
  escapeDollars = false;
  /** How the italic mark open now is delimited ("_" directly inside bold of the same extent). */
  italicDelimiter: '*' | '_' = '*';
  /** The marks already open where the link being written opened: they stand outside its text. */
  marksOutsideLink: readonly Mark[] = [];
  /** The link labels the document defines (reference links are written as such only for these). */
  linkLabels: ReadonlySet<string> = new Set();
  /** The same labels as one string, for the block cache to compare. */
  linkLabelsKey = '';
  /**
   * What a text block's inline content reads as, with the document's definitions; while it is set,
   * the "[" of text in a block are settled when the block is whole (see brackets.ts).
   */
  readInline: ((text: string) => string) | null = null;
  /** Inside a text block whose "[" of text are settled at its end. */
  private settlingBrackets = false;
  /** Placeholders written since the last block was settled. */
  private pendingBrackets = 0;
  /** Per parent, the last list written and how many lists of its family directly precede it. */
  readonly listRuns = new Map<PMNode, { index: number; family: string; run: number }>();

  private chunks: string[] = [];
  private size = 0;
  /** The last two characters written, enough for every look-behind the writers need. */
  private tail = '';

  constructor(
    readonly nodes: Record<string, NodeWriter>,
    readonly marks: Record<string, MarkWriter>,
    readonly options: { hardBreakNodeName: string; fallbackNode: NodeWriter; fallbackMark: (name: string) => MarkWriter },
  ) {}

  /** The whole output. Joining is the only operation that reads it whole; call it once at the end. */
  get out(): string {
    if (this.chunks.length > 1) this.chunks = [this.chunks.join('')];
    return this.chunks[0] ?? '';
  }

  get length(): number {
    return this.size;
  }

  /** The last characters written (at most two). */
  get lastChars(): string {
    return this.tail;
  }

  /**
   * The line ending text is written with. Text kept from the file (writeKept) is pushed as the
   * file has it, so a file with mixed line endings keeps them in its unedited blocks.
   */
  lineEnding: '\n' | '\r\n' = '\n';

  private push(text: string, asWritten = false): void {
    if (!text) return;
    if (this.lineEnding === '\r\n' && !asWritten) text = text.replace(/\r?\n/g, '\r\n');
    this.chunks.push(text);
    this.size += text.length;
    this.tail = text.length >= 2 ? text.slice(-2) : (this.tail + text).slice(-2);
  }

  /** Replaces the last character written. */
  private replaceLastChar(text: string): void {
    const last = this.chunks.length - 1;
    this.chunks[last] = this.chunks[last].slice(0, -1) + text;
    this.size += text.length - 1;
    this.tail = (this.tail.slice(0, -1) + text).slice(-2);
  }

  flushClose(size = 2): void {
    if (!this.closed) return;
    // Blocks that wrote nothing (an empty paragraph) at the start leave no blank lines behind.
    if (this.size === 0) {
      this.closed = null;
      return;
    }
    if (!this.atBlank()) this.push('\n');
    if (size > 1) {
      const delimMin = this.delim.replace(/\s+$/, '');
      for (let i = 1; i < size; i++) this.push(delimMin + '\n');
    }
    this.closed = null;
  }

  getMark(name: string): MarkWriter {
    return this.marks[name] ?? this.options.fallbackMark(name) ?? plainMark;
  }

  /** Renders a block whose every line is prefixed with `delim` (the first with `firstDelim`). */
  wrapBlock(delim: string, firstDelim: string | null, node: PMNode, render: () => void): void {
    const old = this.delim;
    this.write(firstDelim ?? delim);
    this.delim += delim;
    render();
    this.delim = old;
    this.closeBlock(node);
  }

  atBlank(): boolean {
    return this.tail === '' || this.tail.endsWith('\n');
  }

  ensureNewLine(): void {
    if (!this.atBlank()) this.push('\n');
  }

  /** Closes pending blocks, writes the line prefix when at a line start, then `content` unescaped. */
  write(content?: string): void {
    this.flushClose();
    if (this.delim && this.atBlank()) this.push(this.delim);
    if (content) this.push(content);
  }

  /**
   * Writes a block's text as it stood in the file. `separator` is the file's own text between
   * this block and the one written before it; without it blocks are separated as usual.
   */
  writeKept(text: string, separator: string | null, node: PMNode): void {
    if (separator !== null) {
      this.closed = null;
      this.push(separator, true);
    } else {
      this.flushClose();
    }
    this.push(text, true);
    this.closed = node;
  }

  /**
   * Writes lines as they stand, each under the current prefix and `indent`; an empty line gets the
   * prefix alone, without trailing blanks. Starts a new line after closing pending blocks.
   */
  writeIndented(text: string, indent: string): void {
    this.flushClose();
    this.ensureNewLine();
    text.split('\n').forEach((line, i) => {
      if (i) this.push('\n');
      this.push(line ? this.delim + indent + line : this.delim.replace(/\s+$/, ''));
    });
  }

  closeBlock(node: PMNode): void {
    this.closed = node;
  }

  /**
   * Writes text, line by line under the current prefix, escaped unless
   * `escape` is false. Escaped text at a line start loses its leading blanks,
   * which no reader keeps (and four of them would start a code block).
   */
  text(text: string, escape = true): void {
    const lines = text.split('\n');
    for (let i = 0; i < lines.length; i++) {
      this.write();
      let line = lines[i];
      // An exclamation mark directly before a link's "[" would turn it into an image.
      if (!escape && line[0] === '[' && /(^|[^\\])!$/.test(this.tail)) this.replaceLastChar('\\!');
      if (escape) {
        const lineStart = i > 0 || this.atBlockStart;
        // A "]" closes nothing where no "[" is open: only a link's text needs its "]" escaped, and a
        // "[" of text is escaped where it could open something (see brackets.ts). (An escaped
        // "[…\]" line would read as a formula.)
        line = this.esc(lineStart ? line.replace(/^[ \t]+/, '') : line, lineStart, this.inLinkText, this.settlingBrackets && !this.inLinkText);
      }
      this.push(line);
      if (i !== lines.length - 1) this.push('\n');
    }
  }

  render(node: PMNode, parent: PMNode, index: number): void {
    const writer = this.nodes[node.type.name] ?? this.options.fallbackNode;
    writer(this, node, parent, index);
  }

  renderContent(parent: PMNode): void {
    parent.forEach((node, _, i) => this.render(node, parent, i));
  }

  /** Renders inline content; see prosemirror-markdown for the mark ordering rules kept here. */
  renderInline(parent: PMNode, fromBlockStart = true): void {
    new InlineRenderer(this, parent).run(fromBlockStart);
  }

  /** Appends a mark's delimiter and returns its offset in the output. */
  writeMarkString(text: string): number {
    this.text(text, false);
    return this.size - text.length;
  }

  /** Joins everything written since `chunkIndex` and fixes the emphasis delimiters within it. */
  settleInline(chunkIndex: number, offset: number, spans: DelimiterSpan[]): void {
    if (!spans.length && !this.pendingBrackets) return;
    const joined = this.chunks.slice(chunkIndex).join('');
    const local = spans.map((s) => ({ open: s.open - offset, close: s.close - offset, length: s.length }));
    let fixed = spans.length ? fixDelimiters(joined, local) : joined;
    if (this.pendingBrackets && this.readInline) fixed = settleBrackets(fixed, this.readInline);
    this.pendingBrackets = 0;
    this.chunks.length = chunkIndex;
    this.size = offset;
    this.tail = offset > 0 ? this.tailBefore(chunkIndex) : '';
    this.push(fixed);
  }

  private tailBefore(chunkIndex: number): string {
    let tail = '';
    for (let i = chunkIndex - 1; i >= 0 && tail.length < 2; i--) tail = this.chunks[i] + tail;
    return tail.slice(-2);
  }

  /**
   * Starts a text block whose "[" of text are settled at its end; not where a reader is missing or
   * the block's own text holds the placeholder (it would be taken for one).
   */
  beginBrackets(parent: PMNode): void {
    this.settlingBrackets = this.readInline !== null && !holdsPlaceholder(parent);
  }

  endBrackets(): void {
    this.settlingBrackets = false;
  }

  get chunkCount(): number {
    return this.chunks.length;
  }

  /** The present end of the output, to read back later what is written after it. */
  checkpoint(): OutputPoint {
    const chunk = this.chunks.length;
    return { chunk, size: this.size, before: chunk > 0 ? this.chunks[chunk - 1] : '' };
  }

  /** Everything written since `point`, or null when what came before it has been changed since. */
  writtenSince(point: OutputPoint): string | null {
    if (this.chunks.length < point.chunk || (point.chunk > 0 && this.chunks[point.chunk - 1] !== point.before)) return null;
    const text = this.chunks.slice(point.chunk).join('');
    return text.length === this.size - point.size ? text : null;
  }

  /** Appends text as it stands, as the writer once wrote it in the same state. */
  append(text: string): void {
    this.push(text);
  }

  /** Renders a list; `delim` indents continuation lines, `firstDelim` gives each item's marker. */
  renderList(node: PMNode, delim: string, firstDelim: (index: number) => string): void {
    // Adjacent lists differ in their markers (see the list rules), so one blank line keeps them apart.
    if (this.inTightList) this.flushClose(1);
    const isTight = typeof node.attrs.tight !== 'undefined' ? Boolean(node.attrs.tight) : false;
    const prevTight = this.inTightList;
    this.inTightList = isTight;
    node.forEach((child, _, i) => {
      if (i && isTight) this.flushClose(1);
      this.wrapBlock(delim, firstDelim(i), node, () => this.render(child, node, i));
    });
    this.inTightList = prevTight;
  }

  /**
   * Escapes Markdown syntax in `str`; `startOfLine` adds the escapes only needed at a line start.
   * `closing` escapes "]" too: text leaves it plain outside a link's text (see text()).
   * `settleBrackets` leaves each "[" as a placeholder, settled when the block is (see brackets.ts).
   */
  esc(str: string, startOfLine = false, closing = true, settleBrackets = false): string {
    // A run of underscores between two letters or digits can neither open nor close emphasis.
    let out = str.replace(/[`*\\~[\]$]|_+/g, (m, i: number) => {
      if (m === ']' && !closing) return m;
      if (m === '[' && settleBrackets) {
        this.pendingBrackets++;
        return PENDING_BRACKET;
      }
      if (m === '$' && !this.escapeDollars) return m;
      if (m[0] !== '_') return '\\' + m;
      const inWord = i > 0 && i + m.length < str.length && WORD.test(str[i - 1]) && WORD.test(str[i + m.length]);
      return inWord ? m : m.replace(/_/g, '\\_');
    });
    if (this.inTable) out = out.replace(/\|/g, '\\|');
    if (startOfLine) {
      out = out
        .replace(/^(\+(?=[ \t]|$)|[-*>])/, '\\$&')
        .replace(/^(\s*)(#{1,6})(\s|$)/, '$1\\$2$3')
        .replace(/^(\s*\d+)([.)])(?=\s|$)/, '$1\\$2')
        .replace(/^=+\s*$/, '\\$&');
    }
    return out;
  }

  repeat(str: string, n: number): string {
    return str.repeat(Math.max(0, n));
  }

  markString(mark: Mark, open: boolean, parent: PMNode, index: number): string {
    const info = this.getMark(mark.type.name);
    const value = open ? info.open : info.close;
    return typeof value === 'string' ? value : value(this, mark, parent, index);
  }

  isMarkAhead(parent: PMNode, index: number, marks: readonly Mark[]): boolean {
    for (; ; index++) {
      if (index >= parent.childCount) return false;
      const next = parent.child(index);
      if (next.type.name !== this.options.hardBreakNodeName) {
        return next.marks.length >= marks.length && Mark.sameSet(next.marks.slice(0, marks.length), marks);
      }
      index++;
    }
  }
}

/** One pass over a text block's inline content (prosemirror-markdown's algorithm, with delimiter bookkeeping). */
class InlineRenderer {
  private active: Mark[] = [];
  private trailing = '';
  private openDelims: number[] = [];
  private spans: DelimiterSpan[] = [];

  constructor(
    private readonly state: MarkdownWriterState,
    private readonly parent: PMNode,
  ) {}

  run(fromBlockStart: boolean): void {
    const { state, parent } = this;
    const chunkIndex = state.chunkCount;
    const offset = state.length;
    state.atBlockStart = fromBlockStart;
    const escapeDollars = state.escapeDollars;
    state.escapeDollars = dollarCount(parent) > 1;
    state.beginBrackets(parent);
    parent.forEach((node, _, index) => this.progress(node, index));
    this.progress(null, parent.childCount);
    state.escapeDollars = escapeDollars;
    state.endBrackets();
    state.atBlockStart = false;
    state.settleInline(chunkIndex, offset, this.spans);
  }

  /**
   * Of the marks about to open, the one that runs on longest opens first, so that it need not be
   * closed and opened again when a shorter one ends (`***a** b*`, not `***a*** *b*`). Marks that
   * also end together nest as the block's text had them (see asWritten).
   */
  private outermostFirst(marks: readonly Mark[], keep: number, len: number, index: number): readonly Mark[] {
    if (len - keep < 2 || index >= this.parent.childCount) return marks;
    const ends = this.runEnds();
    const end = (mark: Mark) => ends[index].get(mark.type.name) ?? index;
    let opening = marks.slice(keep, len);
    if (opening.every((m) => this.state.getMark(m.type.name).mixable)) opening = [...opening].sort((a, b) => end(b) - end(a));
    return [...marks.slice(0, keep), ...this.asWritten(opening, end), ...marks.slice(len)];
  }

  /** The recorded runs of same-extent marks (see recordMarkOrder), and how many were used. */
  private runsAsRead: string[][] | null = null;
  private runsUsed = 0;

  /**
   * Marks that open together and end together may nest in any order and read back as the same
   * marks. Each run of them, next to each other in `opening`, takes the nesting of the next run the
   * block was read with that holds the same marks ("~~**a**~~" stays so); after an edit that run
   * may be another one of the same marks, which reads back the same too. Marks whose extents
   * differ keep the writer's order.
   */
  private asWritten(opening: Mark[], end: (mark: Mark) => number): Mark[] {
    const order = this.parent.attrs.markOrder;
    if (typeof order !== 'string' || !order) return opening;
    this.runsAsRead ??= order.split(' ').map((run) => run.split('>'));
    const out = [...opening];
    for (let from = 0; from < out.length; ) {
      let to = from + 1;
      while (to < out.length && end(out[to]) === end(out[from])) to++;
      if (to - from > 1) {
        const names = out.slice(from, to).map((m) => m.type.name);
        const at = this.runsAsRead.findIndex((run, i) => i >= this.runsUsed && run.length === names.length && names.every((n) => run.includes(n)));
        if (at >= 0) {
          const run = this.runsAsRead[at];
          this.runsUsed = at + 1;
          const sorted = out.slice(from, to).sort((a, b) => run.indexOf(a.type.name) - run.indexOf(b.type.name));
          out.splice(from, to - from, ...sorted);
        }
      }
      from = to;
    }
    return out;
  }

  private ends: Map<string, number>[] | null = null;

  /** Per child, how far each of its marks runs on unbroken; one backward pass over the block. */
  private runEnds(): Map<string, number>[] {
    if (this.ends) return this.ends;
    const { parent } = this;
    const ends: Map<string, number>[] = new Array(parent.childCount);
    for (let i = parent.childCount - 1; i >= 0; i--) {
      const map = new Map<string, number>();
      const next = ends[i + 1];
      for (const mark of parent.child(i).marks) {
        const nextMark = i + 1 < parent.childCount ? parent.child(i + 1).marks.find((m) => m.eq(mark)) : undefined;
        map.set(mark.type.name, nextMark ? (next.get(mark.type.name) ?? i + 1) : i);
      }
      ends[i] = map;
    }
    this.ends = ends;
    return ends;
  }

  /**
   * Emphasis that was written around a link ("**[text](address)**") opens before it again when it
   * covers just what the link covers, and only where its delimiters can open and close there (else
   * the emphasis goes inside the link's text, which reads back the same).
   */
  private enclosingFirst(marks: readonly Mark[], len: number, index: number): readonly Mark[] {
    const from = this.active.length;
    const at = marks.findIndex((m, i) => i >= from && i < len && typeof m.attrs.within === 'string' && m.attrs.within);
    if (at < 0) return marks;
    const link = marks[at];
    const within = String(link.attrs.within).split(' ');
    const ends = this.runEnds();
    const end = ends[index].get(link.type.name);
    const outside = marks.slice(from, len).filter((m) => m !== link && within.includes(m.type.name) && ends[index].get(m.type.name) === end);
    if (!outside.length || end === undefined || !delimiterMayStandAfter(this.state.lastChars.slice(-1))) return marks;
    const next = end + 1 < this.parent.childCount ? this.parent.child(end + 1) : null;
    if (next?.isText && !delimiterMayStandAfter(next.text![0])) return marks;
    outside.sort((a, b) => within.indexOf(a.type.name) - within.indexOf(b.type.name));
    const rest = marks.slice(from, len).filter((m) => !outside.includes(m));
    return [...marks.slice(0, from), ...outside, ...rest, ...marks.slice(len)];
  }

  /** The character written before the bold mark opened last. */
  private beforeBold = '';

  /**
   * Italic directly inside bold of the same extent is written "**_a_**" ("***a***" reads as bold
   * inside italic), where the two runs of delimiters stand between blanks or punctuation: inside a
   * word a "_" can neither open nor close.
   */
  private underscoreItalic(index: number): boolean {
    const outer = this.active[this.active.length - 1];
    if (outer?.type.name !== 'bold' || this.state.lastChars !== '**' || index >= this.parent.childCount) return false;
    const ends = this.runEnds()[index];
    const end = ends.get('italic');
    if (end === undefined || ends.get('bold') !== end || !delimiterMayStandAfter(this.beforeBold)) return false;
    const next = end + 1 < this.parent.childCount ? this.parent.child(end + 1) : null;
    return !next?.isText || delimiterMayStandAfter(next.text![0]);
  }

  private closeMark(index: number): void {
    const mark = this.active.pop()!;
    const info = this.state.getMark(mark.type.name);
    const text = this.state.markString(mark, false, this.parent, index);
    const at = this.state.writeMarkString(text);
    if (info.expelEnclosingWhitespace && text) {
      const open = this.openDelims.pop();
      if (open !== undefined) this.spans.push({ open, close: at, length: text.length });
    }
  }

  private openMark(mark: Mark, index: number): void {
    const info = this.state.getMark(mark.type.name);
    if (mark.type.name === 'bold') {
      // What stands before the delimiter once the blocks before it are closed (the line's prefix included).
      this.state.write();
      this.beforeBold = this.state.lastChars.slice(-1);
    }
    if (mark.type.name === 'italic') this.state.italicDelimiter = this.underscoreItalic(index) ? '_' : '*';
    if (mark.type.name === 'link') this.state.marksOutsideLink = [...this.active];
    this.active.push(mark);
    const text = this.state.markString(mark, true, this.parent, index);
    const at = this.state.writeMarkString(text);
    if (info.expelEnclosingWhitespace && text) this.openDelims.push(at);
    this.state.atBlockStart = false;
  }

  private progress(node: PMNode | null, index: number): void {
    const { state, parent, active } = this;
    let marks: readonly Mark[] = node ? node.marks : [];

    // Marks on a trailing hard break would close after the newline, which parsers misread.
    if (node && node.type.name === state.options.hardBreakNodeName) {
      marks = marks.filter((m) => {
        if (index + 1 === parent.childCount) return false;
        const next = parent.child(index + 1);
        return m.isInSet(next.marks) && (!next.isText || /\S/.test(next.text!));
      });
    }

    // Raw marks (inline code) are always written innermost: `[`x`](a)`, `**`x`**`.
    if (marks.some((m) => state.getMark(m.type.name).escape === false)) {
      marks = [...marks.filter((m) => state.getMark(m.type.name).escape !== false), ...marks.filter((m) => state.getMark(m.type.name).escape === false)];
    }
    const inner = marks.length ? marks[marks.length - 1] : null;
    const noEsc = inner !== null && state.getMark(inner.type.name).escape === false;
    const len = marks.length - (noEsc ? 1 : 0);
    marks = reorderMixable(state, marks, active, len);

    let keep = 0;
    while (keep < Math.min(active.length, len) && marks[keep].eq(active[keep])) ++keep;
    marks = this.outermostFirst(marks, keep, len, index);

    let leading = this.trailing;
    this.trailing = '';
    if (
      node?.isText &&
      marks.some((mark) => {
        const info = state.getMark(mark.type.name);
        return info.expelEnclosingWhitespace && !active.some((m, i) => i < keep && m.eq(mark));
      })
    ) {
      const [, lead, rest] = /^(\s*)(.*)$/s.exec(node.text!)!;
      if (lead) {
        leading += lead;
        node = rest ? node.type.schema.text(rest, node.marks) : null;
        if (!node) marks = active;
      }
    }
    if (
      node?.isText &&
      marks.some((mark, i) => {
        const info = state.getMark(mark.type.name);
        return info.expelEnclosingWhitespace && !state.isMarkAhead(parent, index + 1, marks.slice(0, i + 1));
      })
    ) {
      const [, rest, trail] = /^(.*?)(\s*)$/s.exec(node.text!)!;
      if (trail) {
        this.trailing = trail;
        node = rest ? node.type.schema.text(rest, node.marks) : null;
        if (!node) marks = active;
      }
    }

    if (node || index === parent.childCount) while (keep < active.length) this.closeMark(index);
    if (leading) state.text(leading);

    if (!node) return;
    marks = this.enclosingFirst(marks, len, index);
    while (active.length < len) this.openMark(marks[active.length], index);
    if (noEsc && node.isText) {
      // Table cells are split at every unescaped pipe, code spans included.
      const text = state.inTable ? node.text!.replace(/\|/g, '\\|') : node.text!;
      state.text(
        state.markString(inner!, true, parent, index) + text + state.markString(inner!, false, parent, index + 1),
        false,
      );
    } else {
      state.render(node, parent, index);
    }
    // After a line break the next text starts a line, where its line-start syntax is escaped.
    state.atBlockStart = (node.type.name === state.options.hardBreakNodeName && state.atBlank()) || (node.type.name === 'softBreak' && parent.type.name !== 'heading' && !state.inTable);
  }
}

/** Whether anything a text block writes as it stands (text, an atom's or a mark's attributes) holds the placeholder. */
function holdsPlaceholder(parent: PMNode): boolean {
  if (parent.textContent.includes(PENDING_BRACKET)) return true;
  let found = false;
  parent.forEach((node) => {
    if (found) return;
    const attrs = [node.isText ? null : node.attrs, ...node.marks.map((m) => m.attrs)];
    found = attrs.some((a) => a !== null && JSON.stringify(a).includes(PENDING_BRACKET));
  });
  return found;
}

/** Emphasis delimiters can open after, and close before, white space and punctuation only. */
function delimiterMayStandAfter(char: string): boolean {
  return !char || /[\s\p{P}]/u.test(char) || /[!-/:-@[-`{-~]/.test(char);
}

/**
 * The dollars a reader of formulas could pair in a text block: in its text (code included, where a
 * formula's scan may end), in link addresses, and two for each inline formula.
 */
function dollarCount(parent: PMNode): number {
  let count = 0;
  parent.forEach((node) => {
    if (node.isText) count += node.text!.split('$').length - 1;
    else if (node.type.name === 'mathInline') count += 2;
    for (const mark of node.marks) if (typeof mark.attrs.href === 'string') count += mark.attrs.href.split('$').length - 1;
  });
  return count;
}

/** Reorders mixable marks so that marks already open stay open (`**a *b***` rather than closing and reopening). */
function reorderMixable(state: MarkdownWriterState, marks: readonly Mark[], active: Mark[], len: number): readonly Mark[] {
  let out = marks;
  outer: for (let i = 0; i < len; i++) {
    const mark = out[i];
    if (!state.getMark(mark.type.name).mixable) break;
    for (let j = 0; j < active.length; j++) {
      const other = active[j];
      if (!state.getMark(other.type.name).mixable) break;
      if (mark.eq(other)) {
        if (i > j) out = out.slice(0, j).concat(mark).concat(out.slice(j, i)).concat(out.slice(i + 1, len));
        else if (j > i) out = out.slice(0, i).concat(out.slice(i + 1, j)).concat(mark).concat(out.slice(j, len));
        continue outer;
      }
    }
  }
  return out;
}
